// The Rooms page's work on running rooms for the selected student: the
// attend dialog a room line opens, giving an attendance back, and the
// private/American dialog. Failures show in red and store nothing; the
// page draws what was stored when the service tells it (DeskChanges), and
// the parent's message goes out afterwards.
#pragma once

#include <QObject>
#include <string>

#include "classes/rooms/attendance.h"

class QDialog;

namespace ordavo {

class AppWindow;
class AttendDialog;
struct DeskState;

class DeskAttendance : public QObject {
  Q_OBJECT
 public:
  DeskAttendance(AppWindow& window, DeskState& state, QObject* parent, Attendance attendance = Attendance());

  // Opens the attend dialog for the room stored as `roomName`, its fee field
  // holding the room's fee. Nothing opens when the room is gone.
  AttendDialog* openAttendDialog(const std::string& roomName);

  // Takes the selected student's attendance in `roomName` back.
  bool giveBack(const std::string& roomName);

  QDialog* openPrivateLesson();

 private:
  void submitFee(AttendDialog* dialog, const std::string& roomName);
  void add(AttendDialog* dialog, const std::string& roomName);
  template <class F>
  void attend(AttendDialog* dialog, F operation);

  AppWindow& window_;
  DeskState& state_;
  Attendance attendance_;
};

}  // namespace ordavo
