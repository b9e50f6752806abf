// The tile of one room in the Rooms page's grid: its name and delete button,
// the running session's teacher, fee and center share, the number of
// students with the button that opens the room screen, and "End Session";
// or, while the room is free, "Start Session" with its dialog.
//
// The card stores every change through the room services at once and then
// reports it; the page redraws the grid from the boxes.
#pragma once

#include <QFrame>
#include <QString>
#include <string>

#include "adapters/records.h"

class QDialog;
class QLabel;

namespace ordavo {

class RoomCard : public QFrame {
  Q_OBJECT
 public:
  explicit RoomCard(const Room& room, QWidget* parent = nullptr);

  const std::string& roomName() const { return name_; }

  // Shows the room's details as they are now. False when the card cannot
  // show them in place (another room, or the session started or ended), so
  // it must be made again.
  bool showRoom(const Room& room);

  // Opens the start dialog (as "Start Session" does) and returns it. Its
  // teacher list is the teachers stored when it opens.
  QDialog* openStartDialog();

 signals:
  // The room was stored changed or deleted: the grid should be drawn again.
  void changed();
  // A message for the desk's message bar.
  void failed(const QString& text);
  void done(const QString& text);
  // The open button: show the room screen for this room.
  void openTable(const QString& roomName);

 private:
  void build();
  void endSession();
  void remove();

  std::string name_;
  bool started_;
  // The start dialog's choices, kept while the card is shown.
  std::string chosenTeacher_;
  std::string chosenStage_;
  QString fee_;
  QString share_;
  // What a running room's card shows.
  QLabel* teacher_ = nullptr;
  QLabel* price_ = nullptr;
  QLabel* shareLine_ = nullptr;
  QLabel* students_ = nullptr;
};

}  // namespace ordavo
