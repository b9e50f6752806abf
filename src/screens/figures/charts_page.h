// The Charts page: the owner's figures at a glance, four charts on one
// screen: today's earnings by hour, the last 30 days' earnings, this month's
// sessions and center share per teacher, and what students owe per stage.
// Drawn from the figures service (classes/figures) each time the page shows
// and whenever the day or the students change while it shows.
#pragma once

#include "screens/app/page.h"

namespace ordavo {

class BarChart;
struct DeskFigures;

class ChartsPage : public Page {
  Q_OBJECT
 public:
  ChartsPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);
  void showAgain() override;

 private:
  void draw(const DeskFigures& figures);

  BarChart* byHour_;
  BarChart* lastDays_;
  BarChart* teachers_;
  BarChart* owed_;
};

}  // namespace ordavo
