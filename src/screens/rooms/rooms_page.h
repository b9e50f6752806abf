// The Rooms page: the student search with its result list
// (StudentResultList), the room picker a found student opens (RoomPicker),
// and the grid of room tiles.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screens/app/page.h"
#include "screens/rooms/room_picker.h"
#include "screens/rooms/student_result_list.h"

class QLabel;
class QLineEdit;

namespace ordavo {

class DeskAttendance;
class RoomCard;
struct SearchState;
struct StartChoices;
class TileGrid;

// Runs the student search for `q` into `state`: the results replace the last
// ones and no student is selected any more.
void runStudentSearch(SearchState& state, const QString& q);

class RoomsPage : public Page {
  Q_OBJECT
 public:
  RoomsPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  void showAgain() override;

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
  // A card for `room`, its buttons wired to the page.
  RoomCard* cardFor(const Room& room);
  void addRoom();
  void openRoomScreen(const QString& roomName);
  void openStartDialog(const QString& roomName);
  void endSession(const QString& roomName);
  void removeRoom(const QString& roomName);

  QLineEdit* field_;
  QLabel* startSearching_;
  QWidget* resultsArea_;
  StudentResultList* results_;
  TileGrid* grid_;
  std::vector<RoomCard*> cards_;  // the grid's room tiles, in natural order of names
  // Each tile's start dialog as it was left, for as long as the tile.
  std::map<std::string, std::shared_ptr<StartChoices>> startChoices_;
  DeskAttendance* desk_;
};

}  // namespace ordavo
