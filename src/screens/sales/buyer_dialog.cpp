/*
 * Builds and runs the dialog that picks a buyer and hands it to the caller's `act`. Text typed in
 * either field goes into the one shared string, a lookup refills the list of students found, and
 * the buttons are drawn again from both. A result button, the walk-in button or Enter in a field
 * leads to `sellTo`, which records the buyer and closes the dialog when `act` returns true. The
 * dialog works through the pointers of `BuyerPick`, so the state behind them has to outlive it.
 */
#include "screens/sales/buyer_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/sales/sale_dialog_parts.h"
#include "widgets/outlined_box.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

BuyerDialogTexts BuyerDialogTexts::catalogue() {
  const S s = S::current();
  // The values fill the struct in the order its members are declared, so a member added there
  // needs its text at the same place here and in `literal()`.
  return {qs(s.studentData()),  qs(s.studentCategory()) + QStringLiteral(" :"), qs(s.studentId_Phone()),
          qs(s.search()),       qs(s.startSearching()),
          qs(s.studentPhone()), qs(s.studentPhone())};
}

BuyerDialogTexts BuyerDialogTexts::literal() {
  return {QStringLiteral("Student Data"),  QStringLiteral("Student category :"), QStringLiteral("Student id/phone"),
          QStringLiteral("Search"),        QStringLiteral("Start Searching"),    QStringLiteral("Student phone"),
          QStringLiteral("Student Phone")};
}

namespace {

constexpr int kRadius = 18;
constexpr int kFieldWidth = 350;

// The dialog, its widgets and what they do.
class BuyerDialog : public CardDialog {
 public:
  // The base class is initialised first and reads the title and object name from `setup`; only
  // afterwards is `setup` moved into `setup_`, which `build` then uses.
  BuyerDialog(AppWindow& window, BuyerDialogSetup setup)
      : CardDialog(setup.texts.title, setup.objectName, kIndigo, &window, saleCardLook(25, 2, 8)),
        window_(window),
        setup_(std::move(setup)) {
    resize(window.width() * 4 / 5, window.height() * 4 / 5);
    build(body());
  }

 private:
  // Reads the pick's category, text, found and selected pointers without a check, so none of them
  // may be null; only `index` may be.
  void build(QVBoxLayout* column) {
    const BuyerDialogTexts& t = setup_.texts;
    QWidget* parent = column->parentWidget();
    if (!setup_.item.isEmpty()) {
      auto* item = saleText(setup_.item, 20, true, kIndigo, parent);
      item->setObjectName(QStringLiteral("saleItem"));
      item->setWordWrap(true);
      // The label's own direction picks the side, and `AlignAbsolute` stops Qt from mirroring that
      // choice again in a right-to-left layout.
      item->setAlignment(Qt::AlignAbsolute | (item->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
      column->addWidget(item);
    }

    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(saleText(t.category, 20, false, Qt::black, parent));
    // These values are compared as plain strings in `centerChosen`, so a changed spelling here
    // must be changed there too.
    const Choices categories = {{QStringLiteral("Center Student"), QStringLiteral("Center Student")},
                                {QStringLiteral("Not Center Student"), QStringLiteral("Not Center Student")}};
    category_ = choiceList(QStringLiteral("buyerCategory"), t.category, categories, setup_.pick.category, parent);
    categoryRow->addWidget(category_);
    categoryRow->addStretch(1);
    column->addLayout(categoryRow);

    // `showForm` picks a page by number: the registered student's form must be added first (0) and
    // the walk-in form second (1).
    forms_ = new QStackedWidget(parent);
    forms_->addWidget(centerForm(forms_));
    forms_->addWidget(walkInForm(forms_));
    column->addWidget(forms_, 1);
    // `activated` comes from the user's choice, not from code that sets the index. `showForm`
    // reads the category from the pick, so it counts on the list having stored the new value by
    // then.
    QObject::connect(category_, &QComboBox::activated, this, [this] { showForm(); });

    // Opened again, the field shows what was left in it, selected, so a
    // card scanned next replaces it; the lookup runs again on the records
    // as they are now.
    if (!setup_.pick.text->isEmpty()) lookUp();
    // Comes last because it fills widgets of both forms, which must exist by now.
    showForm();
  }

  bool centerChosen() const { return *setup_.pick.category == QStringLiteral("Center Student"); }

  // Makes one outlined field that starts with the shared text, adds its box to `into` and returns
  // the bare edit, which the caller keeps for focus and Enter.
  QLineEdit* field(const QString& label, const QString& objectName, QWidget* parent, QBoxLayout* into) {
    auto* box = new OutlinedBox(label, parent);
    box->setFixedWidth(kFieldWidth);
    box->frame()->setStyleSheet(QStringLiteral("#outline { background: white; border: 2px solid %1; "
                                               "border-radius: %2px; }")
                                    .arg(kDarkBlue.name())
                                    .arg(kRadius));
    QHBoxLayout* row = box->row();  // kept below the label on the border
    auto* edit = new QLineEdit(*setup_.pick.text, box->frame());
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 22px; }"));
    row->addWidget(edit);
    into->addWidget(box, 0, Qt::AlignTop);
    // `textEdited` fires for the user's edits but not for `setText`, so copying the text to the
    // other field in `typed` doesn't call `typed` again.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
    return edit;
  }

  QWidget* centerForm(QWidget* parent) {
    auto* form = new QWidget(parent);
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    auto* label = saleText(setup_.texts.idPhone, 20, false, Qt::black, form);
    row->addWidget(label, 0, Qt::AlignTop);
    search_ = field(setup_.texts.search, QStringLiteral("buyerSearch"), form, row);
    label->setBuddy(search_);
    QObject::connect(search_, &QLineEdit::returnPressed, this, [this] { enterInSearch(); });

    results_ = new QWidget(form);
    results_->setObjectName(QStringLiteral("buyerResults"));
    // Same width as the field, so the row doesn't shift as results come and go.
    results_->setFixedWidth(kFieldWidth);
    resultsColumn_ = new QVBoxLayout(results_);
    resultsColumn_->setContentsMargins(0, 8, 0, 0);
    row->addWidget(results_, 0, Qt::AlignTop);
    row->addStretch(1);
    return form;
  }

  QWidget* walkInForm(QWidget* parent) {
    auto* form = new QWidget(parent);
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    auto* label = saleText(setup_.texts.phoneLabel, 20, false, Qt::black, form);
    row->addWidget(label, 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    phone_ = field(setup_.texts.phoneField, QStringLiteral("buyerPhone"), form, stack);
    label->setBuddy(phone_);
    walkIn_ = new QPushButton(form);
    walkIn_->setObjectName(QStringLiteral("walkInBuyer"));
    walkIn_->setCursor(Qt::PointingHandCursor);
    // Enter in the phone field already sells through `returnPressed`. As an auto-default button
    // this one could be pressed by the same Enter, and the sale would run twice.
    walkIn_->setAutoDefault(false);
    walkIn_->setStyleSheet(saleButtonCss(kIndigo, 25) +
                           QStringLiteral("QPushButton:disabled { color: #9e9e9e; border-color: #9e9e9e; }"));
    walkIn_->setMinimumWidth(kFieldWidth);
    stack->addWidget(walkIn_, 0, Qt::AlignLeft);
    stack->addStretch(1);
    row->addLayout(stack);
    row->addStretch(1);
    QObject::connect(walkIn_, &QPushButton::clicked, this, [this] { sellToWalkIn(); });
    QObject::connect(phone_, &QLineEdit::returnPressed, this, [this] { sellToWalkIn(); });
    return form;
  }

  // Shows the form of the stored category and draws both forms' results again, then selects the
  // whole text so that the next typing or scan replaces it.
  void showForm() {
    const bool center = centerChosen();
    forms_->setCurrentIndex(center ? 0 : 1);
    showResults();
    QLineEdit* edit = center ? search_ : phone_;
    edit->setFocus();
    edit->selectAll();
  }

  // Every change of the text: nobody found and nobody selected, then the
  // exact lookup for a registered student.
  void typed(const QString& text) {
    *setup_.pick.text = text;
    // The field being typed in already holds this text and is skipped; setting it again would
    // throw its cursor to the end.
    for (QLineEdit* other : {search_, phone_}) {
      if (other->text() != text) other->setText(text);
    }
    lookUp();
    showResults();
  }

  // Leaves at most one student in `found`, and none for a walk-in buyer. The earlier selection is
  // dropped first, so it can't outlive the text it came from.
  void lookUp() {
    setup_.pick.found->clear();
    *setup_.pick.selected = emptyStudent();
    if (!centerChosen()) return;
    const std::string q = u8(*setup_.pick.text);
    // Without an index, the lookup falls back to the free function `findStudentExactly`.
    StudentRef s = setup_.pick.index ? setup_.pick.index->findExactly(q) : findStudentExactly(q);
    if (s) setup_.pick.found->push_back(std::move(s));
  }

  // Empties the results column and builds it anew from the text and `found`, so `lookUp` has to
  // run before it. With text but nobody found, the column stays blank.
  void showResults() {
    while (QLayoutItem* item = resultsColumn_->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // Out of the dialog now; deleted once the event that got here ends.
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
      }
      // `takeAt` hands the layout item over to the caller, so it is deleted here; the stretch at
      // the end is an item without a widget.
      delete item;
    }
    const QString& text = *setup_.pick.text;
    if (text.isEmpty()) {
      auto* start = saleText(setup_.texts.startSearching, 22, false, kIndigo, results_);
      start->setObjectName(QStringLiteral("startSearching"));
      resultsColumn_->addWidget(start, 0, Qt::AlignHCenter);
    } else {
      for (const StudentRef& s : *setup_.pick.found) {
        auto* button = new QPushButton(qs(s->name), results_);
        button->setObjectName(QStringLiteral("buyerResult"));
        button->setAccessibleName(qs(s->name));
        button->setAccessibleDescription(qs(s->cardId));
        button->setCursor(Qt::PointingHandCursor);
        // Keeps Enter in the search field to `enterInSearch` alone, as with the walk-in button.
        button->setAutoDefault(false);
        button->setStyleSheet(saleButtonCss(kIndigo, 25));
        // The handler keeps its own reference, since the next lookup clears the vector `s` points
        // into.
        StudentRef buyer = s;
        QObject::connect(button, &QPushButton::clicked, this, [this, buyer] { sellTo(*buyer); });
        resultsColumn_->addWidget(button);
      }
    }
    resultsColumn_->addStretch(1);
    // Text of spaces only counts as empty: "   " gives a blank, disabled button, while " 012 " is
    // shown as typed, spaces included.
    const QString shown = text.trimmed().isEmpty() ? QString() : text;
    walkIn_->setText(shown);
    walkIn_->setAccessibleName(setup_.texts.phoneField + QStringLiteral(" ") + shown);
    walkIn_->setEnabled(!shown.isEmpty());
  }

  // Sells to the first student found. Otherwise "123" gives "123 Not Activated!" when
  // `refuseUnknown` is set, and nothing happens when it isn't.
  void enterInSearch() {
    if (!setup_.pick.found->empty()) {
      // A copy, so the buyer stays valid even if `act` changes the list of students found.
      const Student buyer = *setup_.pick.found->front();
      sellTo(buyer);
    } else if (setup_.refuseUnknown) {
      window_.showFailure(*setup_.pick.text + QStringLiteral(" Not Activated!"));
    }
  }

  // Enter in the phone field gets here even while the button is disabled, so the text is checked
  // again.
  void sellToWalkIn() {
    // A walk-in buyer is known only by the number typed: none, no sale.
    if (setup_.pick.text->trimmed().isEmpty()) {
      window_.showFailure(QStringLiteral("Please enter the buyer's phone"));
      return;
    }
    sellTo(walkInBuyer(u8(*setup_.pick.text)));
  }

  // The selection is stored before `act` runs, so `act` can already read it from the state. When
  // `act` returns false, the dialog stays open with its text for another try.
  void sellTo(const Student& buyer) {
    *setup_.pick.selected = buyer;
    if (setup_.act && setup_.act(buyer)) accept();
  }

  AppWindow& window_;
  // Owns the texts and `act`, but only points to the pick's state.
  BuyerDialogSetup setup_;
  QComboBox* category_ = nullptr;
  QStackedWidget* forms_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QWidget* results_ = nullptr;
  QVBoxLayout* resultsColumn_ = nullptr;
  QPushButton* walkIn_ = nullptr;
};

}  // namespace

// Returns as soon as the dialog is shown; the result arrives later through `act`.
QDialog* openBuyerDialog(AppWindow& window, BuyerDialogSetup setup) {
  auto* dialog = new BuyerDialog(window, std::move(setup));
  dialog->open();
  // Opening moved the focus to the dialog: back to the field.
  if (QWidget* edit = dialog->findChild<QStackedWidget*>()->currentWidget()->findChild<QLineEdit*>())
    edit->setFocus();
  return dialog;
}

}  // namespace ordavo
