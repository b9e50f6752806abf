/*
 * Collects a fee and, for a special attendance, a note and two shares, writing each change
 * straight through the pointers in Fields into strings the owner keeps. The constructor fills the
 * widgets from those strings, connects them, and then calls setSpecial to show or hide the lower
 * form. Submitting just emits a signal. The owner can then pass the dialog to roomFeeTyped, which
 * either returns the fee or reacts in its place, and may open the special form.
 */
#include "screens/rooms/attend_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "classes/rooms/attendance.h"
#include "classes/rooms/session_entries.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// A white card with the fee fields' blue border.
QFrame* card(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("attendCard"));
  // The rule names the card by its object name, because a plain QFrame rule would also put the
  // border on the labels inside, which are frames too.
  frame->setStyleSheet(QStringLiteral("#attendCard { background: white; border: 2px solid %1; border-radius: 10px; }")
                           .arg(kAccent.name()));
  return frame;
}

// Adds one captioned share row to `into` and returns its edit, which the caller fills and
// connects.
QLineEdit* shareField(const QString& label, const QString& objectName, QVBoxLayout* into, QWidget* parent) {
  auto* frame = card(parent);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(12, 4, 12, 4);
  auto* caption = new QLabel(label, frame);
  caption->setStyleSheet(QStringLiteral("color: #616161; font-size: 17px; border: none;"));
  auto* edit = new QLineEdit(frame);
  edit->setObjectName(objectName);
  edit->setAccessibleName(label);
  edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 20px; }"));
  caption->setBuddy(edit);
  row->addWidget(caption);
  row->addWidget(edit, 1);
  into->addWidget(frame);
  return edit;
}

}  // namespace

// `fee`, `special` and `note` are read without a check and must not be null. The strings and the
// flag behind them have to outlive the dialog, since it writes to them while it is open.
AttendDialog::AttendDialog(const QString& title, Fields fields, const std::vector<QString>& notes,
                           const QString& delayedLine, QWidget* parent)
    : CardDialog(title, QStringLiteral("attendDialog"), kBrand, parent), fields_(fields) {
  // Pointing a missing share at the dialog's own string lets the accessors and the connections
  // below use both shares without asking whether the owner gave one.
  if (!fields_.mrShare) fields_.mrShare = &ownMr_;
  if (!fields_.centerShare) fields_.centerShare = &ownCenter_;
  const S s = S::current();
  QVBoxLayout* body = this->body();

  auto* feeCard = card(this);
  feeCard->setFixedWidth(300);
  auto* feeRow = new QHBoxLayout(feeCard);
  feeRow->setContentsMargins(6, 4, 6, 4);
  fee_ = new QLineEdit(*fields_.fee, feeCard);
  fee_->setObjectName(QStringLiteral("attendFee"));
  fee_->setAccessibleName(qs(s.price()));
  fee_->setAlignment(Qt::AlignCenter);
  fee_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; "
                                     "font-size: 24px; font-weight: bold; }")
                          .arg(kBrand.name()));
  feeRow->addWidget(fee_);
  body->addWidget(feeCard, 0, Qt::AlignHCenter);

  // An empty line means nothing is owed, and no label is made, so no gap is left.
  if (!delayedLine.isEmpty()) {
    auto* owing = new QLabel(delayedLine, this);
    owing->setObjectName(QStringLiteral("delayedLine"));
    owing->setAccessibleName(delayedLine);
    owing->setAlignment(Qt::AlignCenter);
    owing->setWordWrap(true);
    owing->setStyleSheet(QStringLiteral("color: #c62828; font-size: 18px; font-weight: bold;"));
    body->addWidget(owing);
  }

  specialForm_ = new QWidget(this);
  specialForm_->setObjectName(QStringLiteral("specialForm"));
  auto* special = new QVBoxLayout(specialForm_);
  special->setContentsMargins(0, 0, 0, 0);
  special->setSpacing(8);
  auto* noteCard = card(specialForm_);
  auto* noteRow = new QHBoxLayout(noteCard);
  noteRow->setContentsMargins(6, 4, 6, 4);
  notes_ = new QComboBox(noteCard);
  notes_->setObjectName(QStringLiteral("attendNote"));
  notes_->setAccessibleName(qs(s.note()));
  for (const QString& note : notes) notes_->addItem(note);
  // findText gives -1 for a note that is not in the list, and qMax turns that into 0, the first
  // entry. The note shown is then stored by hand, because currentTextChanged is not connected yet.
  notes_->setCurrentIndex(qMax(0, notes_->findText(*fields_.note)));
  *fields_.note = notes_->currentText();
  notes_->setStyleSheet(QStringLiteral("QComboBox { border: none; font-size: 20px; padding: 4px 8px; }"));
  noteRow->addWidget(notes_);
  special->addWidget(noteCard);
  QLineEdit* mr = shareField(qs(s.mr()), QStringLiteral("attendMrShare"), special, specialForm_);
  QLineEdit* center = shareField(qs(s.centerPercentage()), QStringLiteral("attendCenterShare"), special, specialForm_);
  mr->setText(*fields_.mrShare);
  center->setText(*fields_.centerShare);
  auto* add = new QPushButton(qs(s.add()), specialForm_);
  add->setObjectName(QStringLiteral("attendAdd"));
  add->setAccessibleName(add->text());
  add->setCursor(Qt::PointingHandCursor);
  // In a dialog, Enter also clicks an auto-default button. Left on, Enter in a text field could
  // press Add besides sending that field's own signal.
  add->setAutoDefault(false);
  add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 20px; font-weight: bold; "
                                    "border: none; border-radius: 10px; padding: 8px 24px; }"
                                    "QPushButton:hover, QPushButton:focus { background: %2; }")
                         .arg(kIndigo.name(), kIndigo.darker(125).name()));
  special->addWidget(add, 0, Qt::AlignRight);
  body->addWidget(specialForm_);

  connect(fee_, &QLineEdit::textChanged, this, [this](const QString& t) { *fields_.fee = t; });
  connect(notes_, &QComboBox::currentTextChanged, this, [this](const QString& t) { *fields_.note = t; });
  connect(mr, &QLineEdit::textChanged, this, [this](const QString& t) { *fields_.mrShare = t; });
  connect(center, &QLineEdit::textChanged, this, [this](const QString& t) { *fields_.centerShare = t; });
  // Enter in the fee field submits the fee even while the special form shows, so the owner judges
  // it anew; Enter in a share field counts as Add.
  connect(fee_, &QLineEdit::returnPressed, this, &AttendDialog::feeSubmitted);
  connect(mr, &QLineEdit::returnPressed, this, &AttendDialog::addPressed);
  connect(center, &QLineEdit::returnPressed, this, &AttendDialog::addPressed);
  connect(add, &QPushButton::clicked, this, &AttendDialog::addPressed);

  setMinimumWidth(380);
  // With the flag already set this moves the focus to the notes, so the two fee calls come after
  // it: the dialog starts on the fee, selected and ready to be typed over.
  setSpecial(*fields_.special);
  fee_->selectAll();
  fee_->setFocus();
}

// The owner's flag follows the form's visibility. adjustSize must come after setVisible, as a
// hidden form takes no room in the layout and the dialog would otherwise keep its old height.
void AttendDialog::setSpecial(bool on) {
  *fields_.special = on;
  specialForm_->setVisible(on);
  adjustSize();
  if (on) notes_->setFocus();
}

QString AttendDialog::fee() const { return fee_->text(); }

// Say the room's fee is 50: "abc" shows the failure and returns nothing, "40" opens the special
// form and returns nothing, and "50" comes back as typed. An empty result therefore means the desk
// has already been answered, and the caller just stops.
std::optional<std::string> roomFeeTyped(AttendDialog& dialog, const Room& room, AppWindow& window) {
  const std::string fee = u8(dialog.fee());
  switch (judgeFee(room, fee)) {
    case FeeKind::NotANumber:
      window.showFailure(QString::fromLatin1(kEnterValidNumber));
      return std::nullopt;
    case FeeKind::OtherFee:
      dialog.setSpecial(true);
      return std::nullopt;
    case FeeKind::RoomFee:
      break;
  }
  return fee;
}

}  // namespace ordavo
