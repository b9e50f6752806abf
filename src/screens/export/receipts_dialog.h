// Today's receipts, newest first, each to be printed again as a copy; the
// last print's failure in red.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace ordavo {

class ReceiptsDialog : public QDialog {
 public:
  explicit ReceiptsDialog(QWidget* parent);

 private:
  void showReceipts();
  void reprint();

  QListWidget* list_;
  QPushButton* reprint_;
  QLabel* status_;
};

}  // namespace ordavo
