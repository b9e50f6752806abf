// The messages waiting for the gateway, as the Export Data page shows them:
// a count that follows the outbox, and a button that opens their list
// (outbox_dialog.h).
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace ordavo {

class Outbox;

class OutboxPanel : public QFrame {
  Q_OBJECT
 public:
  OutboxPanel(Outbox& outbox, QWidget* parent = nullptr);

 private:
  void refresh();
  Outbox& outbox_;
  QLabel* count_;
  QPushButton* show_;
};

}  // namespace ordavo
