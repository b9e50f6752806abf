// The list of the messages waiting for the gateway, opened from the Export
// Data page's outbox panel: each message with its last answer, next try and
// state (waiting, failed, held after a restore); "Resend" and "Discard"
// (after asking) for the chosen message, "Resend now" for every waiting one,
// and, while messages are held, "Send held" and "Discard held" (after
// asking) for all of them.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ordavo {

class Outbox;

class OutboxDialog : public QDialog {
  Q_OBJECT
 public:
  OutboxDialog(Outbox& outbox, QWidget* parent = nullptr);

 private:
  // Shows the messages; again each time the outbox tells of a change.
  void showMessages();
  void discardChosen();
  // Asks `question` first; `action` runs on "Discard".
  void confirm(const QString& question, const std::function<void()>& action);
  Outbox& outbox_;
  QLabel* notice_;
  QTableWidget* table_;
  QPushButton* resend_;
  QPushButton* discard_;
  QPushButton* sendHeld_;
  QPushButton* discardHeld_;
};

// A button of the outbox's panel and dialog, read by its text.
QPushButton* outboxButton(const QString& text, const QString& objectName, QWidget* parent);
// A list of rows under `headings`, one row chosen at a time, nothing edited
// in place: the outbox's messages, the students owing.
QTableWidget* outboxTable(const QString& objectName, const QString& accessibleName, const QStringList& headings,
                          QWidget* parent);

}  // namespace ordavo
