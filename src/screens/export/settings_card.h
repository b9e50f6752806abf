// The Export Data page's Settings card: the new admin password with its Save,
// the stage move (from one stage to another) with its own, and the receipt
// printer with today's receipts.
#pragma once

#include <QStringList>

#include <functional>

#include "screens/export/export_card.h"

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace ordavo {

struct ExportState;

class SettingsCard : public ExportCard {
 public:
  // `savePassword` and `saveMove` do what the two Save buttons say; the
  // fields write what is typed and chosen into `state` as it changes.
  SettingsCard(ExportState& state, std::function<void()> savePassword, std::function<void()> saveMove,
               QWidget* parent);

  // Shows the password typed and the stages chosen as the state holds them.
  void showChoices();
  QLineEdit* passwordField() const { return password_; }

 private:
  ExportState& state_;
  QLineEdit* password_;
  QComboBox* moveFrom_;
  QComboBox* moveTo_;
  QComboBox* printer_ = nullptr;
  QComboBox* paper_ = nullptr;

  void addReceiptPrinter(QVBoxLayout* column);
  // Shows the printer and paper chosen; the queues CUPS offers join the
  // printer's list when it opens (showQueues).
  void showPrinter();
  void showQueues(QStringList queues);
};

}  // namespace ordavo
