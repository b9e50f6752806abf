// The order of the day's ledger entries: keys on the 12-hour clock without
// AM/PM and unpadded ("9-5-3", "10-1-2", a sale "9:5:3") sort as text in the
// box, yet every report lists the entries in the order they happened.
#include "classes/day/ledger_order.h"

#include <gtest/gtest.h>

#include "classes/day/history_workbook.h"
#include "classes/day/saved_history.h"
#include "classes/files/workbook.h"
#include "read_back.h"
#include "report_fixture.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

// Noon and midnight both count as the start: 12 is hour 0, so 12-59-59 gives 3599 and 1-0-0 gives
// 3600. A date before a slash and a " (2)" at the end do not change the result. Hours outside 1 to
// 12, minute 60, a missing part, mixed separators or trailing text give no time.
TEST(LedgerTime, SecondsPastNoonOrMidnight) {
  struct Case {
    const char* text;
    std::optional<int> seconds;
  };
  const Case cases[] = {
      {"12-0-0", 0},
      {"12-59-59", 59 * 60 + 59},
      {"1-0-0", 3600},
      {"9-5-3", 9 * 3600 + 5 * 60 + 3},
      {"9:5:3", 9 * 3600 + 5 * 60 + 3},          // a book sale's key
      {"9-5-3 (2)", 9 * 3600 + 5 * 60 + 3},      // the second entry of a second
      {"10-01-02", 10 * 3600 + 62},
      {"05-03-2025/11:30:0", 11 * 3600 + 1800},  // a session stamp
      {"05-03-2025/1:10:0 (3)", 3600 + 600},
      {"", std::nullopt},
      {"0-0-0", std::nullopt},
      {"13-0-0", std::nullopt},
      {"9-60-0", std::nullopt},
      {"9-5", std::nullopt},
      {"9-5:3", std::nullopt},
      {"9-5-3x", std::nullopt},
      {"Other earnings", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(secondsPastHalfDay(c.text), c.seconds) << c.text;
}

// With Written the given order of times stands, so a second 8-0-0 after 1-0-0 is the evening one.
// With Saved a list may lie in the text order of its keys: 1, 10, 11, 12, 2, 8, 9 becomes a day
// that starts at 8, while 1, 5, 9 stays as it is.
TEST(LedgerOrder, TimesAreOrderedByTheTimeOfDay) {
  struct Case {
    const char* what;
    GivenOrder given;
    std::vector<std::string> times;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a desk from 8 AM to 10 PM, as written", GivenOrder::Written,
       {"8-0-0", "9-5-3", "10-1-2", "11-59-59", "12-0-0", "1-0-0", "8-0-0", "9-5-3", "10-0-0"},
       {"8-0-0", "9-5-3", "10-1-2", "11-59-59", "12-0-0", "1-0-0", "8-0-0", "9-5-3", "10-0-0"}},
      {"an afternoon that reads in text order", GivenOrder::Saved,
       {"1-0-0", "5-0-0", "9-0-0"},
       {"1-0-0", "5-0-0", "9-0-0"}},
      {"a whole day saved in the text order of its keys", GivenOrder::Saved,
       {"1-0-0", "10-0-0", "11-0-0", "12-0-0", "2-0-0", "8-0-0", "9-0-0"},
       {"8-0-0", "9-0-0", "10-0-0", "11-0-0", "12-0-0", "1-0-0", "2-0-0"}},
      {"a sale's colons in a saved list in key order", GivenOrder::Saved,
       {"1-0-0", "10-0-5", "10:0:0", "8-0-0"},
       {"8-0-0", "10:0:0", "10-0-5", "1-0-0"}},
      {"a saved day in the order written", GivenOrder::Saved,
       {"9-0-0", "10:0:0", "10-0-5", "12-30-0", "1-0-0", "9-0-0"},
       {"9-0-0", "10:0:0", "10-0-5", "12-30-0", "1-0-0", "9-0-0"}},
      {"one second twice", GivenOrder::Written,
       {"9-5-3", "9-5-3 (2)", "9-5-3 (3)"},
       {"9-5-3", "9-5-3 (2)", "9-5-3 (3)"}},
      {"what is not a time goes last", GivenOrder::Written,
       {"kept", "9-0-0", "other", "10-0-0"},
       {"9-0-0", "10-0-0", "kept", "other"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // The function returns positions and not times, so they are looked up in the input to get the
    // ordered list.
    for (std::size_t i : orderByTimeOfDay(c.times, c.given)) got.push_back(c.times[i]);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

class LedgerOrderTest : public testing::ReportTest {
 protected:
  // timesOf uses these values as indexes into its list of category names, so a new kind has to be
  // added at the same place in both.
  enum Kind { Attend, SellBook, ReturnBook, SellCode };

  // One desk operation at a time of day (24-hour clock).
  struct Step {
    int h, m, s;
    Kind kind;
  };

  void perform(const Step& step) {
    // Sets the clock to an absolute time, so a step does not depend on the one before it and two
    // steps may share a second.
    at(2025, 3, 5, step.h, step.m, step.s);
    const Student omar = student("7", "Omar", "Third Prep");
    const Book algebra = book("Algebra", "Mr. A", "Third Prep", "60", "20");
    Ledger l = ledger();
    switch (step.kind) {
      case Attend: l.attendToRoom(omar, room("Room 1", "Mr. A"), "20"); break;
      case SellBook: l.sellBook(omar, algebra); break;
      case ReturnBook: l.returnBook(omar, algebra); break;
      case SellCode: l.sellCode(omar, code("Physics", "Mr. B", "Third Prep", "90")); break;
    }
  }

  static std::vector<std::string> timesOf(const std::vector<HistoryPack>& entries) {
    std::vector<std::string> out;
    for (const HistoryPack& h : entries) out.push_back(h.category + " " + h.time);
    return out;
  }
  static std::vector<std::string> timesOf(const std::vector<Step>& steps) {
    static const char* names[] = {"Attend To Room", "Sell Book", "Return Book", "Sell Code"};
    std::vector<std::string> out;
    for (const Step& s : steps) {
      // From the 24-hour to the 12-hour clock: 0 and 12 both give 12, 13 gives 1 and 21 gives 9.
      // Dashes are used for sales too, because the time field has them even where the sale's key
      // has colons.
      const int h = s.h % 12 == 0 ? 12 : s.h % 12;
      out.push_back(std::string(names[s.kind]) + " " + std::to_string(h) + "-" + std::to_string(s.m) +
                    "-" + std::to_string(s.s));
    }
    return out;
  }
};

// Each day's operations, in the order they were made; today's ledger, the
// day saved by Save & Clear and the student's history all list them so.
TEST_F(LedgerOrderTest, EveryReaderListsADayInTheOrderItHappened) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In "one second twice" the keys are 9-5-3, 9-5-3 (2), 9-5-30 and, in the evening, 9-5-3 (3).
  // Text order would put that last one ahead of the morning's 9-5-30.
  const Case cases[] = {
      {"morning into afternoon, 12 to 1",
       {{11, 59, 59, Attend}, {12, 0, 0, Attend}, {12, 59, 59, SellCode}, {13, 0, 0, Attend}}},
      {"a desk from 8 AM to 10 PM",
       {{8, 0, 0, Attend}, {9, 5, 3, Attend}, {10, 1, 2, SellCode}, {20, 0, 0, Attend},
        {21, 5, 3, Attend}, {22, 0, 0, Attend}}},
      {"one second twice, and once more later",
       {{9, 5, 3, Attend}, {9, 5, 3, Attend}, {9, 5, 30, Attend}, {21, 5, 3, Attend}}},
      {"a sale's h:m:s before its return's h-m-s",
       {{10, 0, 0, SellBook}, {10, 0, 5, ReturnBook}, {10, 0, 10, Attend}}},
      {"a return after later attendances",
       {{9, 0, 0, Attend}, {9, 30, 0, ReturnBook}, {10, 0, 0, Attend}, {15, 0, 0, Attend}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variables v;
    // The cases share one date, and a second save puts its entries in front of the list already
    // there, so both boxes are emptied before a case begins.
    v.todayhistory.clear();
    v.allhistory.clear();
    for (const Step& s : c.steps) perform(s);
    const std::vector<std::string> expected = timesOf(c.steps);
    EXPECT_EQ(timesOf(entriesInTimeOrder(v.todayhistory)), expected);

    saveDay();
    EXPECT_EQ(timesOf(*SavedHistory().entriesOfDate("2025-03-05")), expected);
    EXPECT_EQ(timesOf(SavedHistory().entriesOfStudent("7")), expected);
  }
}

// A day saved before saved lists kept the order written lies in the text
// order of its keys; each hour then finds its place on a desk's day.
TEST_F(LedgerOrderTest, ADaySavedInKeyOrderIsPutInTheOrderOfTheDay) {
  const std::vector<Step> day = {{8, 30, 0, Attend},  {10, 0, 0, SellBook}, {10, 0, 5, ReturnBook},
                                 {11, 0, 0, Attend},  {12, 15, 0, Attend},  {13, 0, 0, SellCode},
                                 {14, 0, 0, Attend}};
  for (const Step& s : day) perform(s);
  Variables v;
  // Walks the box in key order, which is 1-0-0, 10-0-5, 10:0:0, 11-0-0, 12-15-0, 2-0-0, 8-30-0,
  // and stores that list directly, since saveDay would keep the order written.
  store::List byKey;
  for (const auto& [key, entry] : v.todayhistory.entries()) byKey.push_back(entry.value);
  v.allhistory.put(Key("2025-03-05"), Value(std::move(byKey)));
  EXPECT_EQ(timesOf(*SavedHistory().entriesOfDate("2025-03-05")), timesOf(day));
}

// The day's summary workbook, read back with openpyxl: a book's sale comes
// before its return although the return's key sorts first.
TEST_F(LedgerOrderTest, TheDaysSummaryListsASaleBeforeItsReturn) {
  // Checked here and not in a SetUp, because the other tests of this fixture run without Python.
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
  for (const Step& s : std::vector<Step>{{10, 0, 0, SellBook}, {10, 0, 5, ReturnBook},
                                         {12, 59, 0, Attend}, {13, 0, 0, Attend}}) {
    perform(s);
  }
  const auto book =
      testing::readWorkbook(writeWorkbook(HistoryReports(clock()).summaryOfTheDay(), workDir()));
  // A header and two rows; the ASSERT guards the indexing below. A dash sorts before a colon, so
  // by key the return's 10-0-5 would stand ahead of the sale's 10:0:0.
  ASSERT_EQ(book["Books"].size(), 3u);
  EXPECT_EQ(book["Books"][1][0], "Sell Book");
  EXPECT_EQ(book["Books"][1][7], "10-0-0");
  EXPECT_EQ(book["Books"][2][0], "Return Book");
  EXPECT_EQ(book["Books"][2][7], "10-0-5");
  ASSERT_EQ(book["Attendance"].size(), 3u);
  // As text 1-0-0 comes before 12-59-0, so this order shows that 12 is taken as the hour before 1.
  EXPECT_EQ(book["Attendance"][1][7], "12-59-0");
  EXPECT_EQ(book["Attendance"][2][7], "1-0-0");
}

}  // namespace
}  // namespace ordavo
