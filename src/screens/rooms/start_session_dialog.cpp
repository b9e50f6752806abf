/*
 * Builds and opens the start dialog of one room, working on two shared objects: a copy of the
 * stored room, which the storing functions receive, and the caller's choices, which fill the
 * fields and outlast the dialog. Each edit goes first into the choices and then, through one
 * helper that reports exceptions, to the function that stores it. Start reads the choices rather
 * than the widgets, so every handler has to keep them current. The dialog opens without blocking,
 * so its handlers run after the opening function has returned.
 */
#include "screens/rooms/start_session_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "classes/registry/management.h"
#include "classes/rooms/attendance.h"
#include "classes/rooms/rooms.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screens/app/app_window.h"
#include "widgets/card_dialog.h"
#include "widgets/palette.h"
#include "widgets/room_card.h"
#include "widgets/ui_text.h"

namespace ordavo {

StartChoices StartChoices::of(const Room& room) {
  // Only an empty share gets a default: a centerPercentage of "" opens as "0" and "30" stays "30",
  // while an empty price stays an empty field.
  return {room.teacher.name, room.stage, qs(room.price),
          room.centerPercentage.empty() ? QStringLiteral("0") : qs(room.centerPercentage)};
}

QDialog* openStartSessionDialog(AppWindow& window, const std::string& roomName,
                                std::shared_ptr<StartChoices> choices) {
  const S s = S::current();
  // The room as stored now; the dialog's changes go into it.
  auto room = std::make_shared<Room>();
  if (std::optional<Room> stored = storedRoom(roomName)) {
    *room = std::move(*stored);
  } else {
    window.showFailure(qs(roomName) + QStringLiteral(" is gone"));
    return nullptr;
  }
  auto* dialog = new CardDialog(QStringLiteral("Start Session in ") + qs(roomName),
                                QStringLiteral("startSessionDialog"), kBrand, &window);
  QVBoxLayout* body = dialog->body();
  // Every change is stored with the room at once, Start or not; a failed
  // write is shown and the room stays as stored.
  auto store = [&window](auto change) {
    // The handlers run from Qt's event loop, which exceptions must not pass through, so a failed
    // write ends here as a message. The choice was assigned before this call and therefore keeps
    // the new value.
    try {
      change();
    } catch (const std::exception& e) {
      window.showFailure(QString::fromUtf8(e.what()));
    }
  };

  auto* lists = new QHBoxLayout;
  auto* teacher = new QComboBox(dialog);
  teacher->setObjectName(QStringLiteral("sessionTeacher"));
  teacher->setAccessibleName(qs(s.selectTeacher()));
  // The placeholder carries an empty string as data, so picking it clears the teacher.
  teacher->addItem(QStringLiteral("Select Teacher"), QString());
  // The teachers as stored now: one added since the grid was drawn is
  // offered, one deleted is not.
  for (const std::string& name : teacherNames()) teacher->addItem(qs(name), qs(name));
  // A kept teacher who is no longer in the list is cleared, so Start can't use a name the box
  // doesn't show. findData then gives -1 or the placeholder's row, and qMax turns -1 into row 0.
  if (teacher->findData(qs(choices->teacher)) < 0) choices->teacher.clear();
  teacher->setCurrentIndex(qMax(0, teacher->findData(qs(choices->teacher))));
  auto* stage = new QComboBox(dialog);
  stage->setObjectName(QStringLiteral("sessionStage"));
  stage->setAccessibleName(QStringLiteral("Grade"));
  stage->addItem(QStringLiteral("Select Grade"), QString());
  // The text shown is text(), but displayText is what gets matched, kept and stored.
  for (const Stage& st : kStages) stage->addItem(qs(st.text()), qs(st.displayText));
  stage->setCurrentIndex(qMax(0, stage->findData(qs(choices->stage))));
  for (QComboBox* list : {teacher, stage}) {
    list->setMinimumHeight(44);
    list->setMinimumWidth(240);
    list->setStyleSheet(QStringLiteral("QComboBox { font-size: 18px; padding: 4px 10px; }"));
    lists->addWidget(list, 1);
  }
  body->addLayout(lists);
  auto* amounts = new QHBoxLayout;
  QLineEdit* fee = outlinedField(amounts, qs(s.price()), QStringLiteral("sessionFee"), dialog);
  QLineEdit* share = outlinedField(amounts, qs(s.centerPercentage()), QStringLiteral("sessionShare"), dialog);
  fee->setText(choices->fee);
  share->setText(choices->share);
  body->addLayout(amounts);
  auto* start = new QPushButton(QStringLiteral("Start"), dialog);
  start->setObjectName(QStringLiteral("startSessionButton"));
  start->setAccessibleName(start->text());
  start->setCursor(Qt::PointingHandCursor);
  start->setStyleSheet(roomButtonCss(kBlue, 20));
  start->setAutoDefault(false);  // Enter in a field starts once, through the field
  body->addWidget(start, 0, Qt::AlignRight);

  // activated fires only on the user's choice, so the setCurrentIndex calls above store nothing.
  QObject::connect(teacher, &QComboBox::activated, dialog, [teacher, store, room, choices] {
    choices->teacher = teacher->currentData().toString().toStdString();
    store([&] { chooseTeacher(*room, choices->teacher); });
  });
  QObject::connect(stage, &QComboBox::activated, dialog, [stage, store, room, choices] {
    choices->stage = stage->currentData().toString().toStdString();
    store([&] { chooseStage(*room, choices->stage); });
  });
  // textEdited skips setText but fires on each keystroke: typing 150 stores "1", "15" and "150".
  // The text goes on unchecked here; a bad number is reported at Start.
  QObject::connect(fee, &QLineEdit::textEdited, dialog, [store, room, choices](const QString& text) {
    choices->fee = text;
    store([&] { setRoomPrice(*room, choices->fee.toStdString()); });
  });
  QObject::connect(share, &QLineEdit::textEdited, dialog, [store, room, choices](const QString& text) {
    choices->share = text;
    store([&] { setRoomShare(*room, choices->share.toStdString()); });
  });
  auto pressStart = [&window, dialog, room, choices] {
    StartOutcome outcome;
    try {
      outcome = startSession(*room, choices->teacher, choices->stage, choices->fee.toStdString(),
                             choices->share.toStdString());
    } catch (const std::exception& e) {
      window.showFailure(QString::fromUtf8(e.what()));
      return;
    }
    if (outcome == StartOutcome::NotANumber) {
      window.showFailure(QString::fromLatin1(kEnterValidNumber));  // the dialog stays for a correction
      return;
    }
    // Unlike a bad number, this outcome shows its message and still closes the dialog.
    if (outcome == StartOutcome::CheckDetails) window.showFailure(QStringLiteral("Check Room Details"));
    dialog->accept();
  };
  QObject::connect(start, &QPushButton::clicked, dialog, pressStart);
  QObject::connect(fee, &QLineEdit::returnPressed, dialog, pressStart);
  QObject::connect(share, &QLineEdit::returnPressed, dialog, pressStart);
  dialog->resize(600, dialog->sizeHint().height());
  dialog->open();
  teacher->setFocus();
  return dialog;
}

}  // namespace ordavo
