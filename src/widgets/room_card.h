// The tile of one room in the Rooms page's grid: its name and delete button,
// the running session's teacher, fee and center share, the number of
// students with the button that opens the room screen, and "End Session";
// or, while the room is free, "Start Session".
//
// The card only shows the room and says which button was pressed; the page
// does the work.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <string>

#include "adapters/records.h"

class QLabel;

namespace ordavo {

// The style of the card's buttons (and of its start dialog's): white bold
// text of `pixels` on `color`, darker under the pointer, the keys and a press.
QString roomButtonCss(const QColor& color, int pixels);

class RoomCard : public QFrame {
  Q_OBJECT
 public:
  explicit RoomCard(const Room& room, QWidget* parent = nullptr);

  const std::string& roomName() const { return name_; }

  // Shows the room's details as they are now. False when the card cannot
  // show them in place (another room, or the session started or ended), so
  // it must be made again.
  bool showRoom(const Room& room);

 signals:
  void deletePressed(const QString& roomName);
  void startPressed(const QString& roomName);
  void endPressed(const QString& roomName);
  // The open button: show the room screen for this room.
  void openTable(const QString& roomName);

 private:
  void build();

  std::string name_;
  bool started_;
  // What a running room's card shows.
  QLabel* teacher_ = nullptr;
  QLabel* price_ = nullptr;
  QLabel* shareLine_ = nullptr;
  QLabel* students_ = nullptr;
};

}  // namespace ordavo
