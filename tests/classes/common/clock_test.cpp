/*
 * Checks the text Clock makes of a date and time, and where its readings come from. The formatters
 * get a fixed QDateTime, so the results don't depend on when the test runs.
 */
#include <gtest/gtest.h>

#include "classes/common/clock.h"

namespace ordavo {
namespace {

TEST(Clock, TwelveHourTimesAreUnpaddedWithoutAMarker) {
  struct Case {
    QTime time;
    const char* dashes;
    const char* colons;
  };
  // Hours 0 and 12 both read 12, and 21 reads 9, so a morning and an evening time can give the
  // same text.
  const Case cases[] = {
      {QTime(9, 5, 3), "9-5-3", "9:5:3"},       {QTime(21, 40, 0), "9-40-0", "9:40:0"},
      {QTime(0, 15, 0), "12-15-0", "12:15:0"},  {QTime(12, 0, 59), "12-0-59", "12:0:59"},
      {QTime(15, 5, 7), "3-5-7", "3:5:7"},      {QTime(23, 59, 59), "11-59-59", "11:59:59"},
  };
  for (const auto& c : cases) {
    const QDateTime t(QDate(2026, 3, 4), c.time);
    EXPECT_EQ(Clock::timeDashes(t).toStdString(), c.dashes);
    EXPECT_EQ(Clock::timeColons(t).toStdString(), c.colons);
  }
}

TEST(Clock, DatesArePaddedInBothOrders) {
  const QDateTime t(QDate(2026, 3, 4), QTime(1, 2, 3));
  EXPECT_EQ(Clock::dayMonthYear(t).toStdString(), "04-03-2026");
  EXPECT_EQ(Clock::yearMonthDay(t).toStdString(), "2026-03-04");
}

TEST(Clock, AFixedClockAlwaysReadsItsTime) {
  const QDateTime t(QDate(2026, 12, 15), QTime(9, 5, 3));
  Clock c = Clock::fixedAt(t);
  EXPECT_EQ(c.now(), t);
  EXPECT_EQ(c.now(), t);
  int calls = 0;
  // The lambda counts its calls, so readings of one second, then two, show that each now() asks
  // the source exactly once.
  Clock ticking = Clock::from([&] { return t.addSecs(++calls); });
  EXPECT_EQ(ticking.now(), t.addSecs(1));
  EXPECT_EQ(ticking.now(), t.addSecs(2));
}

}  // namespace
}  // namespace ordavo
