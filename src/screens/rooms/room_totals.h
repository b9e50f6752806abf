// The row at the top of the room screen: the Marks Screen button, the
// number of attendances with the count per special note, and the session's
// totals of fees, the teacher's share and the center's share.
#pragma once

#include <QWidget>

#include "adapters/records.h"
#include "classes/rooms/session_entries.h"

class QLabel;

namespace ordavo {

class RoomTotals : public QWidget {
  Q_OBJECT
 public:
  explicit RoomTotals(QWidget* parent);

  // Shows the counts and totals of `room`, whose attendances `walk` went
  // through.
  void showSession(const Room& room, const SessionWalk& walk);

 signals:
  void marksPressed();

 private:
  QLabel* count_;
  QLabel* noteCounts_[5];
  QLabel* feeTotal_;
  QLabel* mrTotal_;
  QLabel* centerTotal_;
};

}  // namespace ordavo
