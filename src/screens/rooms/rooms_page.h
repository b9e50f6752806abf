// The Rooms page: the student search with its result list, the room picker
// a found student opens, and the grid of room tiles.
#pragma once

#include <QDialog>
#include <QListView>
#include <functional>
#include <vector>

#include "classes/registry/student_search.h"
#include "screens/app/page.h"
#include "widgets/accessibility.h"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace ordavo {

class DeskAttendance;
class RoomCard;
struct SearchState;
class TileGrid;

// Room names in the order people count them: a run of digits compares by
// its value, so "Room 2" comes before "Room 10"; the rest compares as text,
// letters without regard to case. Names that differ only in how they are
// written ("Room 02", "room 2") still have a fixed order between them.
bool naturalLess(const QString& a, const QString& b);

// Runs the student search for `q` into `state`: the results replace the last
// ones and no student is selected any more.
void runStudentSearch(SearchState& state, const QString& q);

// The found students as a list of name buttons, each with the student's card
// id (or phone) under the name. It draws only the rows in view, so a search
// that finds thousands of students stays quick. Each result is pressed like
// a button, also through accessibility.
class StudentResultList : public QListView, public PressableItems {
  Q_OBJECT
 public:
  explicit StudentResultList(QWidget* parent = nullptr);

  // Shows `results`, which must outlive the list; call again after they
  // changed.
  void setResults(const std::vector<StudentRef>* results);
  // The height of one result.
  int rowHeight() const;

  // Down in the search field above the list moves the keys to its first
  // result; true when `event` was that and has been handled.
  bool takeDownFrom(QObject* watched, QWidget* field, QEvent* event);

  bool isPressable(const QModelIndex& index) const override;
  void pressItem(const QModelIndex& index) override;

 signals:
  // A result was clicked, or chosen with Enter or Space.
  void picked(int row);
  // Up was pressed on the first row.
  void leftAtTop();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  class Model;
  Model* model_;
};

// The list of rooms for the selected student: one line per room of the rooms
// box, in the natural order of their names (as the grid shows them). Pressing a line closes the picker and hands the line over.
class RoomPicker : public QDialog {
  Q_OBJECT
 public:
  RoomPicker(std::vector<PickerLine> lines, PickerForm form, std::function<void(const PickerLine&)> onPressed,
             QWidget* parent);

  PickerForm form() const { return form_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* makeLine(std::size_t index, QWidget* parent);

  std::vector<PickerLine> lines_;
  PickerForm form_;
  std::function<void(const PickerLine&)> onPressed_;
  QScrollArea* scroll_;
  std::vector<QWidget*> buttons_;  // the pressable lines, in order
};

class RoomsPage : public Page {
  Q_OBJECT
 public:
  RoomsPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  void refresh() override;

  // Searches for `q` and shows what was found.
  void search(const QString& q);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  void showResults();
  void pickResult(int row);
  void enterPressed();
  void openPicker(PickerForm form);
  void pressRoom(const PickerLine& line);
  void readyForNextStudent();
  void focusSearch();
  void drawRooms();
  void addRoom();
  void openRoomScreen(const QString& roomName);

  QLineEdit* field_;
  QLabel* startSearching_;
  QWidget* resultsArea_;
  StudentResultList* results_;
  TileGrid* grid_;
  std::vector<RoomCard*> cards_;  // the grid's room tiles, in natural order of names
  DeskAttendance* desk_;
};

}  // namespace ordavo
