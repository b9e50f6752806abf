// The Export Data page's card for the saved history of one day: a month to
// pick the day in, the day picked, and the button that writes its history.
// Picking a day changes only this card.
#pragma once

#include <functional>

#include "screens/export/export_card.h"

class QCalendarWidget;
class QLabel;

namespace ordavo {

class BusyButton;
struct ExportState;

class DateCard : public ExportCard {
 public:
  // `download` writes the picked day's history: the button, or Enter or a
  // double click on a day.
  DateCard(ExportState& state, std::function<void()> download, QWidget* parent);

  // Shows the picked day and the month in view as the state holds them.
  void showDay();
  BusyButton* downloadButton() const { return download_; }

 private:
  ExportState& state_;
  QCalendarWidget* calendar_;
  QLabel* pickedDay_;
  BusyButton* download_;
};

}  // namespace ordavo
