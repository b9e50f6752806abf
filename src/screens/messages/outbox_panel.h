// The messages waiting for the gateway, as the Export Data page shows them:
// a count that follows the outbox, in red how many failed and how many are
// held since a restore, and a button that opens their list
// (outbox_dialog.h).
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace ordavo {

class Outbox;

// How many messages are held since a restore and how many failed, a line
// each; "" when none is.
QString outboxNotice(const Outbox& outbox);

class OutboxPanel : public QFrame {
  Q_OBJECT
 public:
  OutboxPanel(Outbox& outbox, QWidget* parent = nullptr);

 private:
  // Shows the counts; again each time the outbox tells of a change.
  void showCounts();
  Outbox& outbox_;
  QLabel* count_;
  QLabel* notice_;
  QPushButton* show_;
};

}  // namespace ordavo
