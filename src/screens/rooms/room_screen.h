// The room screen: one running session over the main screen. Its totals and
// counts per note (RoomTotals), the search that attends a student to this
// room or gives an attendance back, the table of attendances, the marks
// screen, and attendance rows taken from a workbook dropped on it.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "adapters/records.h"
#include "classes/rooms/attendance.h"

class QLabel;
class QLineEdit;

namespace ordavo {

class AppWindow;
class AttendDialog;
class RoomTotals;
class SessionTable;
class StudentResultList;
struct DeskState;

class RoomScreen : public QWidget {
  Q_OBJECT
 public:
  RoomScreen(AppWindow& window, DeskState& state, const Room& room, Attendance attendance = Attendance(),
             QWidget* parent = nullptr);

  const Room& room() const { return room_; }
  bool dragging() const { return dragging_; }
  const QStringList& droppedNames() const { return dropped_; }

  // Takes attendance rows from the workbook at `path`, as a drop does.
  void importWorkbook(const QString& path);

  // The back control: clears the drop flag and closes the screen.
  void goBack();

 signals:
  void closed();

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reload();  // the room from the box, then the walk and the view
  void walkAndShow();
  void search(const QString& q);
  void showResults();
  void enterPressed();
  void pickResult(int row);
  void attendOrGiveBack(const Student& student);
  void openAttendDialog();
  void submitFee(AttendDialog* dialog);
  void addSpecial(AttendDialog* dialog);
  void giveBack(const Student& student);
  // Runs one attendance action on this room: a refusal or a failed write
  // shows in red and nothing changes; else `dialog` (if any) closes. The
  // room is drawn anew when the service tells it stored the room.
  void act(AttendDialog* dialog, const std::function<void()>& action);
  void readyForNextStudent();
  void openMarks();
  void setDragging(bool on);

  AppWindow& window_;
  DeskState& state_;
  Room room_;
  Attendance attendance_;
  bool dragging_ = false;
  QStringList dropped_;

  RoomTotals* totals_;
  QLabel* stageLine_;
  QLineEdit* field_;
  QLabel* startSearching_;
  StudentResultList* results_;
  SessionTable* table_;
};

// Opens the room screen for the room stored as `roomName` over the main
// screen; nothing when the room is gone.
RoomScreen* openRoomScreen(AppWindow& window, DeskState& state, const std::string& roomName);

}  // namespace ordavo
