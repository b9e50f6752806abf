// The cash count Save & Clear asks for first. The desk types the cash in the
// drawer without seeing what it should hold; Enter then shows the expected
// figure (today's earnings), the count and the difference, and Enter again
// closes the day with that count. "Skip" closes without a count; "Back"
// types it again; Escape closes nothing. A count that is not a number is
// refused in red.
#pragma once

#include <QDialog>
#include <optional>

#include "classes/day_close/cash_count.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace ordavo {

class CashCountDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CashCountDialog(QWidget* parent, Clock clock = Clock());
  // Once accepted: the count to store, counted or not.
  const CashCount& count() const { return *count_; }

 private:
  void typed();
  void skip();
  void retype();

  Clock clock_;
  std::optional<CashCount> count_;
  QStackedWidget* steps_;
  QLineEdit* field_;
  QLabel* refused_;
  QLabel* expected_;
  QLabel* counted_;
  QLabel* difference_;
  QPushButton* confirm_;
  QPushButton* next_;
};

}  // namespace ordavo
