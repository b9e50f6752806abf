/*
 * Runs the desk's dialogs for attending the selected student and for entering a private lesson,
 * and takes an attendance back. The attend dialog gets pointers into the shared AttendState, and
 * its signals lead through submitFee or add into attend, which closes it only after the service
 * call returned without throwing. Each step looks the room up again by name, so the service works
 * on the room as stored then, not as it was when the dialog opened. A std::exception becomes a
 * failure message and leaves an open dialog open.
 */
#include "screens/rooms/desk_attendance.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "classes/rooms/rooms.h"
#include "classes/rooms/session_entries.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "screens/rooms/attend_dialog.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

std::vector<QString> noteTexts() {
  std::vector<QString> out;
  for (std::string_view note : specialNotes()) out.push_back(qs(note));
  return out;
}
}  // namespace

// The window and the state are held by reference and must outlive this object, since the dialogs'
// handlers go on using them.
DeskAttendance::DeskAttendance(AppWindow& window, DeskState& state, QObject* parent, Attendance attendance)
    : QObject(parent), window_(window), state_(state), attendance_(std::move(attendance)) {}

AttendDialog* DeskAttendance::openAttendDialog(const std::string& roomName) {
  const std::optional<Room> room = storedRoom(roomName);
  if (!room) return nullptr;
  AttendState& a = state_.attend;
  // The fee and the special flag start afresh from the room, before the dialog receives pointers
  // to them. attendNote is not reset here, and the two share pointers stay null, so the dialog
  // uses its own.
  a.fee = qs(room->price);
  a.specialAttend = false;
  const Student& student = state_.search.selectedStudent;
  auto* dialog = new AttendDialog(qs(student.name) + QStringLiteral(" - ") + qs(room->name),
                                  {&a.fee, &a.specialAttend, &a.attendNote}, noteTexts(),
                                  qs(delayedLine(student)), &window_);
  // roomName is captured by copy: the caller's string may be gone when the signal comes.
  connect(dialog, &AttendDialog::feeSubmitted, this, [this, dialog, roomName] { submitFee(dialog, roomName); });
  connect(dialog, &AttendDialog::addPressed, this, [this, dialog, roomName] { add(dialog, roomName); });
  dialog->open();
  return dialog;
}

// The shared ending of submitFee and add. The operation has to run inside the try, so both pass it
// as a lambda instead of calling the service first.
template <class F>
void DeskAttendance::attend(AttendDialog* dialog, F operation) {
  ParentMessage message;
  try {
    message = operation();
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  dialog->accept();
}

void DeskAttendance::submitFee(AttendDialog* dialog, const std::string& roomName) {
  std::optional<Room> room = storedRoom(roomName);
  if (!room) {
    window_.showFailure(qs(roomName) + QStringLiteral(" is gone"));
    return;
  }
  // No fee means roomFeeTyped has already answered in the dialog. With a room fee of 50 and 30
  // typed, the special form opens and nothing is stored; the attendance then goes on through add.
  const std::optional<std::string> fee = roomFeeTyped(*dialog, *room, window_);
  if (!fee) return;
  attend(dialog, [&] {
    return attendance_.attendAtRoomFee(*room, state_.search.selectedStudent, *fee, AttendPlace::RoomsPage);
  });
}

void DeskAttendance::add(AttendDialog* dialog, const std::string& roomName) {
  std::optional<Room> room = storedRoom(roomName);
  if (!room) {
    window_.showFailure(qs(roomName) + QStringLiteral(" is gone"));
    return;
  }
  attend(dialog, [&] {
    return attendance_.attendSpecial(*room, state_.search.selectedStudent, u8(dialog->fee()), u8(dialog->note()),
                                     u8(dialog->mrShare()), u8(dialog->centerShare()), AttendPlace::RoomsPage);
  });
}

bool DeskAttendance::giveBack(const std::string& roomName) {
  std::optional<Room> room = storedRoom(roomName);
  ParentMessage message;
  try {
    // Thrown inside the try so that a missing room takes the same way out as a refusal by the
    // service: message shown, false returned.
    if (!room) throw DeskError(roomName + " is gone");
    message = attendance_.giveBack(*room, state_.search.selectedStudent, AttendPlace::RoomsPage);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

QDialog* DeskAttendance::openPrivateLesson() {
  const S s = S::current();
  AttendState& a = state_.attend;
  auto* dialog = new CardDialog(qs(s.privateRoom()), QStringLiteral("privateLessonDialog"), kIndigo, &window_);
  QVBoxLayout* body = dialog->body();
  QLineEdit* count = outlinedField(body, qs(s.studentsCount()), QStringLiteral("privateCount"), dialog);
  QLineEdit* money = outlinedField(body, qs(s.total()), QStringLiteral("privateMoney"), dialog);
  count->setText(a.count);
  money->setText(a.money);
  auto* teacher = new QComboBox(dialog);
  teacher->setObjectName(QStringLiteral("privateTeacher"));
  teacher->setAccessibleName(qs(s.selectTeacher()));
  teacher->setMinimumHeight(44);
  teacher->setStyleSheet(QStringLiteral("QComboBox { font-size: 18px; padding: 4px 10px; }"));
  teacher->addItem(QStringLiteral("Select Teacher"), QString());
  for (const std::string& name : teacherNames()) teacher->addItem(qs(name), qs(name));
  // findData gives -1 for a teacher no longer in the list; qMax turns that into 0, the "Select
  // Teacher" entry.
  teacher->setCurrentIndex(qMax(0, teacher->findData(a.privateTeacher)));
  body->addWidget(teacher);
  auto* go = new QPushButton(QStringLiteral("Go"), dialog);
  go->setObjectName(QStringLiteral("privateGo"));
  go->setAccessibleName(go->text());
  // Enter in a dialog's field also presses an auto-default button. The money field's returnPressed
  // already runs pressGo, so one Enter could enter the lesson twice.
  go->setAutoDefault(false);
  go->setCursor(Qt::PointingHandCursor);
  go->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 20px; font-weight: bold; "
                                   "border: none; border-radius: 10px; padding: 8px 28px; }"
                                   "QPushButton:hover, QPushButton:focus { background: %2; }")
                        .arg(kIndigo.name(), kIndigo.darker(125).name()));
  body->addWidget(go, 0, Qt::AlignRight);

  // The handlers refer to state_.attend itself, not to a local, so they stay valid after this
  // method returns. What was typed is there again at the next opening.
  connect(count, &QLineEdit::textChanged, this, [&a](const QString& t) { a.count = t; });
  connect(money, &QLineEdit::textChanged, this, [&a](const QString& t) { a.money = t; });
  connect(teacher, &QComboBox::currentIndexChanged, this,
          [&a, teacher] { a.privateTeacher = teacher->currentData().toString(); });
  auto pressGo = [this, dialog, count, money] {
    AttendState& st = state_.attend;
    try {
      attendance_.privateLesson(u8(st.privateTeacher), u8(st.count), u8(st.money));
    } catch (const std::exception& e) {
      window_.showFailure(QString::fromUtf8(e.what()));
      return;
    }
    // Clearing also empties the stored count and money through textChanged; the chosen teacher
    // stays. After a failure none of this is reached, so the input can be corrected.
    count->clear();
    money->clear();
    dialog->accept();
    window_.showDone(QStringLiteral("Done"));
  };
  connect(go, &QPushButton::clicked, this, pressGo);
  connect(money, &QLineEdit::returnPressed, this, pressGo);
  dialog->resize(460, dialog->sizeHint().height());
  dialog->open();
  count->setFocus();
  return dialog;
}

}  // namespace ordavo
