// The Owing list, opened from the Export Data page: every student who owes
// for deferred sessions, largest total first, with the oldest date owed and
// the parent's phone; "Remind" queues the reminder to the chosen student's
// parent (at most once a week), "Download" writes the list's workbook.
#pragma once

#include <QDialog>
#include <vector>

#include "classes/common/clock.h"
#include "classes/rooms/owing.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace ordavo {

class OwingDialog : public QDialog {
 public:
  explicit OwingDialog(QWidget* parent = nullptr, Clock clock = Clock());

 private:
  // Shows the list; again each time the debts or the students change.
  void showList();
  void remindChosen();
  void download();

  Clock clock_;
  std::vector<OwingRow> rows_;
  QLabel* summary_;
  QTableWidget* table_;
  QPushButton* remind_;
};

}  // namespace ordavo
