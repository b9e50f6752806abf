// The owner's figures at a glance, read from the boxes the desk already
// holds, cheap enough to read each time the charts show:
// - today's earnings by hour: the sessions and private lessons ended today
//   (`report`, "Total") and the books sold and taken back today (today's
//   ledger and a list saved today, a return counting minus the share its
//   sale brought), so the hours add up to today's `total`;
// - the earnings of each of the last days, from `total`;
// - this month's sessions and center share per teacher, from `report`;
// - what students owe, per stage: the sum of their `delayedAmount`.
// Times on the 12-hour clock are placed on the day as the reports place them
// (ledger_order.h). Amounts that are not numbers count as nothing. Nothing is
// written.
#pragma once

#include <QDate>
#include <cstddef>
#include <string>
#include <vector>

#include "classes/common/clock.h"

namespace ordavo {

struct EarnedHour {
  int hour = 0;  // 0 to 23
  double earned = 0;
};

struct EarnedDay {
  QDate day;
  double earned = 0;
};

struct TeacherMonth {
  std::string name;
  int sessions = 0;
  double centerShare = 0;
};

struct TeachersMonth {
  std::vector<TeacherMonth> top;  // most center share first
  // The teachers past the top ones, added up (name ""), and how many.
  TeacherMonth others;
  int otherCount = 0;
};

struct StageOwed {
  // The stage's English display text, or the text stored when it is no
  // stage (a stage kept as a catalogue text is named by its display text).
  std::string stage;
  double owed = 0;
  int students = 0;  // owing more than nothing
};

struct OwedFigures {
  std::vector<StageOwed> stages;  // stages with a debt, in school order, others after
  double total = 0;
  int students = 0;
};

struct DeskFigures {
  std::vector<EarnedHour> todayByHour;
  std::vector<EarnedDay> lastDays;
  TeachersMonth teachers;
  OwedFigures owed;
};

class Figures {
 public:
  static constexpr int kDays = 30;
  static constexpr std::size_t kTopTeachers = 8;
  // The desk's day: these hours always show, and any other hour that earned.
  static constexpr int kFirstHour = 8;
  static constexpr int kLastHour = 19;

  explicit Figures(Clock clock = Clock());

  // Every hour from kFirstHour to kLastHour, widened to the first and last
  // hour that earned, in order.
  std::vector<EarnedHour> todayByHour() const;
  // The `days` days up to today, oldest first; a day without a total earned 0.
  std::vector<EarnedDay> lastDays(int days = kDays) const;
  // The `report` records of this month up to today: sessions counted and
  // their "Total" added per "Teacher Name".
  TeachersMonth teachersThisMonth(std::size_t top = kTopTeachers) const;
  OwedFigures owed() const;

  DeskFigures all() const;

 private:
  Clock clock_;
};

}  // namespace ordavo
