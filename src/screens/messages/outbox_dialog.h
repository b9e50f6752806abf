// The list of the messages waiting for the gateway, opened from the Export
// Data page's outbox panel: each message with its last answer and next try,
// "Resend now", and "Discard" for the chosen message after asking.
#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace ordavo {

class Outbox;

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

// A button of the outbox's panel and dialog, read by its text.
QPushButton* outboxButton(const QString& text, const QString& objectName, QWidget* parent);

}  // namespace ordavo
