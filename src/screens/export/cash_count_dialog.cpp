/*
 * Runs the count as two steps in one stacked widget: typing it blind, then checking it. typed
 * turns the text into a CashCount, and only text that countCash takes opens the second step.
 * count_ carries the result between the methods: typed and skip fill it, a refusal and retype
 * empty it, and both ways to accept come after it is filled. count() relies on that, as it
 * dereferences without a test. After a reject count_ may be empty, so the caller must not read it
 * then.
 */
#include "screens/export/cash_count_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "classes/common/decimal_text.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// %1 is the border colour, filled in at each use: blue while the count may be typed, red after a
// refusal.
const QString kFieldCss = QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 10px; "
                                         "font-size: 22px; padding: 6px 10px; }");

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAccessibleName(text);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the field would
  // then press one of them, such as Skip. With this off, Enter there reaches typed through
  // returnPressed alone.
  b->setAutoDefault(false);
  b->setStyleSheet(QStringLiteral("QPushButton { font-size: 18px; padding: 6px 18px; }"));
  return b;
}

QLabel* line(const QString& name, QWidget* parent, int px = 20) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700; color: #212121;").arg(px));
  return l;
}

// The accessible name is set along with the text, so a screen reader never reads out an earlier
// figure.
void showText(QLabel* l, const QString& text) {
  l->setText(text);
  l->setAccessibleName(text);
}

}  // namespace

CashCountDialog::CashCountDialog(QWidget* parent, Clock clock) : QDialog(parent), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("cashCountDialog"));
  const QString title = QStringLiteral("Cash count");
  setWindowTitle(title);
  setAccessibleName(title);
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 18, 24, 18);
  column->setSpacing(12);
  auto* heading = new QLabel(title, this);
  heading->setStyleSheet(QStringLiteral("color: %1; font-size: 24px; font-weight: 700;").arg(kBrand.name()));
  column->addWidget(heading);
  steps_ = new QStackedWidget(this);
  column->addWidget(steps_);

  // Step one: the count, blind.
  auto* ask = new QWidget(steps_);
  auto* askColumn = new QVBoxLayout(ask);
  askColumn->setContentsMargins(0, 0, 0, 0);
  auto* prompt = new QLabel(QStringLiteral("Cash counted in the drawer (EGP):"), ask);
  prompt->setStyleSheet(QStringLiteral("font-size: 18px;"));
  askColumn->addWidget(prompt);
  field_ = new QLineEdit(ask);
  field_->setObjectName(QStringLiteral("cashCounted"));
  field_->setAccessibleName(QStringLiteral("Cash counted"));
  field_->setMinimumWidth(320);
  field_->setStyleSheet(kFieldCss.arg(QStringLiteral("#12b4ff")));
  prompt->setBuddy(field_);
  askColumn->addWidget(field_);
  refused_ = line(QStringLiteral("cashCountRefused"), ask, 17);
  refused_->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(kRed.name()));
  askColumn->addWidget(refused_);
  auto* askButtons = new QHBoxLayout;
  auto* skip = button(QStringLiteral("skipCashCount"), QStringLiteral("Skip"), ask);
  auto* cancel = button(QStringLiteral("cancelCashCount"), QStringLiteral("Cancel"), ask);
  next_ = button(QStringLiteral("countCash"), QStringLiteral("Next"), ask);
  askButtons->addWidget(skip);
  askButtons->addStretch(1);
  askButtons->addWidget(cancel);
  askButtons->addWidget(next_);
  askColumn->addLayout(askButtons);
  // Added first, so this step has index 0 and shows when the dialog opens; the check step below
  // gets index 1. typed and retype switch by these numbers.
  steps_->addWidget(ask);

  // Step two: what the drawer should hold, what it holds, the difference.
  auto* check = new QWidget(steps_);
  auto* checkColumn = new QVBoxLayout(check);
  checkColumn->setContentsMargins(0, 0, 0, 0);
  expected_ = line(QStringLiteral("cashExpected"), check);
  counted_ = line(QStringLiteral("cashCountedShown"), check);
  difference_ = line(QStringLiteral("cashDifference"), check, 22);
  for (QLabel* l : {expected_, counted_, difference_}) checkColumn->addWidget(l);
  auto* checkButtons = new QHBoxLayout;
  auto* back = button(QStringLiteral("retypeCashCount"), QStringLiteral("Back"), check);
  confirm_ = button(QStringLiteral("confirmCashCount"), QStringLiteral("Close the day"), check);
  checkButtons->addWidget(back);
  checkButtons->addStretch(1);
  checkButtons->addWidget(confirm_);
  checkColumn->addLayout(checkButtons);
  steps_->addWidget(check);

  // Queued: the Enter that typed the count must not also close the day.
  connect(field_, &QLineEdit::returnPressed, this, &CashCountDialog::typed, Qt::QueuedConnection);
  // textEdited fires for the user's typing only, so the refusal stays in view until the desk
  // starts to correct the count.
  connect(field_, &QLineEdit::textEdited, this, [this] {
    showText(refused_, QString());
    field_->setStyleSheet(kFieldCss.arg(QStringLiteral("#12b4ff")));
  });
  connect(next_, &QPushButton::clicked, this, &CashCountDialog::typed);
  connect(skip, &QPushButton::clicked, this, &CashCountDialog::skip);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(back, &QPushButton::clicked, this, &CashCountDialog::retype);
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
  field_->setFocus();
}

void CashCountDialog::typed() {
  // A blank field still goes to countCash as text; only skip passes nullopt, which stands for no
  // count.
  const std::string text = u8(field_->text().trimmed());
  try {
    count_ = countCash(text, clock_);
  } catch (const std::exception&) {
    // The failed call assigned nothing, so a count from before could still be held; it must not
    // outlive a refusal.
    count_.reset();
    showText(refused_, QStringLiteral("Enter Valid Number"));
    field_->setStyleSheet(kFieldCss.arg(kRed.name()));
    field_->selectAll();
    field_->setFocus();
    return;
  }
  showText(expected_, QStringLiteral("Expected (today's earnings): ") + qs(count_->expected) + QStringLiteral(" EGP"));
  showText(counted_, QStringLiteral("Counted: ") + qs(count_->amount) + QStringLiteral(" EGP"));
  // The number serves only to choose the colour. A difference of -5 shows in red, 0 or 5 in green;
  // text that does not parse counts as 0 and is green too.
  const double d = parseDecimal(count_->difference).value_or(0);
  showText(difference_, QStringLiteral("Difference: ") + qs(count_->difference) + QStringLiteral(" EGP — ") +
                        qs(cashVerdict(*count_)));
  difference_->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;")
                                 .arg(d < 0 ? kRed.name() : kDeepGreen.name()));
  steps_->setCurrentIndex(1);
  // The button was made without auto-default, so it must be the default for Enter to press it.
  confirm_->setDefault(true);
  confirm_->setFocus();
}

void CashCountDialog::skip() {
  count_ = countCash(std::nullopt, clock_);
  accept();
}

void CashCountDialog::retype() {
  // Back drops the count, so the dialog holds none until typed takes the text again.
  count_.reset();
  confirm_->setDefault(false);
  steps_->setCurrentIndex(0);
  field_->selectAll();
  field_->setFocus();
}

}  // namespace ordavo
