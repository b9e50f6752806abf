// The messages waiting for the gateway, as the Export Data page shows them:
// a count that follows the outbox, and a list with "Resend now" and, for the
// chosen message, "Discard" after asking.
#pragma once

#include <QDialog>
#include <QFrame>

class QLabel;
class QPushButton;
class QTableWidget;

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

class OutboxDialog : public QDialog {
  Q_OBJECT
 public:
  OutboxDialog(Outbox& outbox, QWidget* parent = nullptr);

 private:
  void refresh();
  void discardChosen();
  Outbox& outbox_;
  QTableWidget* table_;
  QPushButton* discard_;
};

}  // namespace ordavo
