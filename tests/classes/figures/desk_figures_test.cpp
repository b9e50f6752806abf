#include "classes/figures/desk_figures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "data_folder_fixture.h"
#include "generated/l10n.h"

namespace ordavo {
namespace {

using store::Key;
using store::Map;
using store::Value;

const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 20, 0));

class FiguresTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    S::load(kAppLocale);
  }

  Figures figures() const { return Figures(Clock::fixedAt(kNow)); }

  static void putReport(const std::string& stamp, const std::string& teacher, const std::string& total,
                        const std::string& stage = "Third Prep") {
    Variables().report.put(Key(stamp), Value(Map{{Value("Teacher Name"), Value(teacher)},
                                                 {Value("Stage"), Value(stage)},
                                                 {Value("Students Count"), Value(std::int64_t{3})},
                                                 {Value("Total"), Value(total)}}));
  }

  // A book whose sale brings the center 20 of its 120.
  static Book putBook() {
    Book book;
    book.name = "Algebra/Mr. A/First Secondry";
    book.stage = "First Secondry";
    book.teacher.name = "Mr. A";
    book.price = "120";
    book.centerPercentage = "20";
    Variables().books.put(Key(book.name), Value::of(book));
    return book;
  }

  static HistoryPack entry(const std::string& category, const std::string& time, const std::string& price,
                           const std::string& date = "14-03-2026") {
    HistoryPack h;
    h.category = category;
    h.studentId = "1007";
    h.teacher.name = "Mr. A";
    h.price = price;
    h.bookTitle = "Algebra";
    h.bookStage = "First Secondry";
    h.date = date;
    h.time = time;
    return h;
  }

  static void putToday(const std::string& key, const HistoryPack& h) {
    Variables().todayhistory.put(Key(key), Value::of(h));
  }

  static Student owing(const std::string& phone, const std::string& stage, std::optional<std::string> amount) {
    Student s;
    s.name = "Student " + phone;
    s.phone = phone;
    s.stage = stage;
    s.cardId = phone;
    s.delayed = amount.has_value();
    s.delayedAmount = amount;
    Variables().students.put(Key(phone), Value::of(s));
    return s;
  }

  static std::map<int, double> hours(const std::vector<EarnedHour>& list) {
    std::map<int, double> out;
    for (const EarnedHour& h : list) out[h.hour] = h.earned;
    return out;
  }
};

// Each amount lands in its own hour: the 12-hour stamps and ledger times are
// placed on the day by the order they were written, a return counts minus
// the book's share, attendances and other days count nothing.
TEST_F(FiguresTest, TodaysEarningsFallInTheirHours) {
  putBook();
  putReport("14-03-2026/9:10:0", "Mr. A", "100");
  putReport("14-03-2026/11:30:0", "Ms. B", "40.5");
  putReport("14-03-2026/2:5:0", "Mr. A", "60");        // past noon: 14:05
  putReport("14-03-2026/3:0:0", "Mr. D", "", "");      // a private lesson without money
  putReport("13-03-2026/4:0:0", "Mr. C", "30");         // yesterday
  putToday("10:1:0", entry("Sell Book", "10-1-0", "20"));
  putToday("11-40-0", entry("Attend To Room", "11-40-0", "50"));
  putToday("1-2-3", entry("Return Book", "1-2-3", "120"));  // past noon: 13:02
  putToday("9:0:0 (2)", entry("Sell Book", "9-0-0", "999", "13-03-2026"));
  Variables().allhistory.put(Key("2026-03-14"), Value(store::List{Value::of(entry("Sell Book", "8-30-0", "15"))}));

  const std::vector<EarnedHour> byHour = figures().todayByHour();
  ASSERT_EQ(byHour.size(), 12u);
  EXPECT_EQ(byHour.front().hour, 8);
  EXPECT_EQ(byHour.back().hour, 19);
  const std::map<int, double> expected = {{8, 15},  {9, 100}, {10, 20}, {11, 40.5}, {12, 0}, {13, -20},
                                          {14, 60}, {15, 0},  {16, 0},  {17, 0},    {18, 0}, {19, 0}};
  EXPECT_EQ(hours(byHour), expected);
}

// An hour outside the desk's day widens the chart to it.
TEST_F(FiguresTest, AnHourPastTheDeskDayWidensTheHours) {
  putReport("14-03-2026/5:0:0", "Mr. A", "10");
  putReport("14-03-2026/9:15:0", "Mr. A", "25");  // after 5 PM: 21:15
  const std::vector<EarnedHour> byHour = figures().todayByHour();
  ASSERT_EQ(byHour.size(), 14u);
  EXPECT_EQ(byHour.back().hour, 21);
  EXPECT_EQ(hours(byHour)[21], 25);
  EXPECT_EQ(hours(byHour)[17], 10);
  EXPECT_EQ(hours(byHour)[9], 0);
}

// The hours add up to today's total as the desk's own operations move it.
TEST_F(FiguresTest, TheHoursAddUpToTodaysTotal) {
  QDateTime now(QDate(2026, 3, 14), QTime(9, 5, 0));
  Ledger ledger(Clock::from([&now] { return now; }));
  Teacher teacher;
  teacher.name = "Mr. A";
  const Book book = putBook();
  Student student;
  student.cardId = "1007";
  Room room;
  room.name = "Room 1";
  room.teacher = teacher;
  room.centerTotal = "75.5";

  ledger.sellBook(student, book);
  now = now.addSecs(3600);
  ledger.recordSessionEnd(room);
  now = now.addSecs(3 * 3600);
  ledger.returnBook(student, book);
  ledger.attendPrivateLesson(teacher, "40");
  ledger.recordPrivateLessonReport("Mr. A", "4", "40");

  const std::vector<EarnedHour> byHour = figures().todayByHour();
  const double sum = std::accumulate(byHour.begin(), byHour.end(), 0.0,
                                     [](double s, const EarnedHour& h) { return s + h.earned; });
  EXPECT_EQ(sum, std::stod(ledger.todaysEarnings()));
  EXPECT_EQ(hours(byHour)[9], 20);
  EXPECT_EQ(hours(byHour)[10], 75.5);
  EXPECT_EQ(hours(byHour)[13], 20);  // 40 of the lesson, 20 given back
}

// The thirty days up to today, oldest first, each from its own total.
TEST_F(FiguresTest, TheLastDaysComeFromTheirTotals) {
  Variables v;
  v.total.put(Key("12-02-2026"), Value("999"));  // thirty-one days back
  v.total.put(Key("13-02-2026"), Value("5"));
  v.total.put(Key("01-03-2026"), Value("not a number"));
  v.total.put(Key("13-03-2026"), Value("70.5"));
  v.total.put(Key("14-03-2026"), Value("-10.0"));
  v.total.put(Key("14-03-2025"), Value("444"));  // a year before

  const std::vector<EarnedDay> days = figures().lastDays();
  ASSERT_EQ(days.size(), 30u);
  EXPECT_EQ(days.front().day, QDate(2026, 2, 13));
  EXPECT_EQ(days.back().day, QDate(2026, 3, 14));
  double sum = 0;
  for (const EarnedDay& d : days) sum += d.earned;
  EXPECT_EQ(sum, 5 + 70.5 - 10);
  EXPECT_EQ(days.front().earned, 5);
  EXPECT_EQ(days[28].earned, 70.5);
  EXPECT_EQ(days[29].earned, -10);
}

// This month's sessions per teacher, most share first; the rest added up.
TEST_F(FiguresTest, TeachersOfThisMonthOnly) {
  putReport("01-03-2026/9:10:0", "Mr. A", "100");
  putReport("14-03-2026/2:5:0", "Mr. A", "60");
  putReport("10-03-2026/11:30:0", "Ms. B", "40.5");
  putReport("13-03-2026/4:0:0", "Mr. C", "30");
  putReport("14-03-2026/3:0:0", "Mr. D", "", "");
  putReport("28-02-2026/4:0:0", "Mr. C", "500");  // last month
  putReport("14-03-2025/4:0:0", "Mr. C", "500");  // a year before
  putReport("15-03-2026/4:0:0", "Mr. C", "500");  // tomorrow's, from a clock set ahead

  const TeachersMonth month = figures().teachersThisMonth(2);
  ASSERT_EQ(month.top.size(), 2u);
  EXPECT_EQ(month.top[0].name, "Mr. A");
  EXPECT_EQ(month.top[0].sessions, 2);
  EXPECT_EQ(month.top[0].centerShare, 160);
  EXPECT_EQ(month.top[1].name, "Ms. B");
  EXPECT_EQ(month.top[1].sessions, 1);
  EXPECT_EQ(month.top[1].centerShare, 40.5);
  EXPECT_EQ(month.otherCount, 2);
  EXPECT_EQ(month.others.sessions, 2);
  EXPECT_EQ(month.others.centerShare, 30);
}

// What students owe, per stage in school order: stages kept as display or
// catalogue texts meet, unknown stages come last, nothing owed is left out.
TEST_F(FiguresTest, OwedPerStage) {
  owing("1", "Third Secondry", "30");
  owing("2", "First Prep", "100");
  owing("3", "First Prep", "50.5");
  owing("4", std::string(S::catalogueText(Language::Arabic, S::Key::SecondPrimary)), "20");
  owing("5", "Grade X", "10");
  owing("6", "First Prep", "0");
  owing("7", "First Prep", "abc");
  owing("8", "Third Secondry", std::nullopt);

  const OwedFigures owed = figures().owed();
  EXPECT_EQ(owed.total, 210.5);
  EXPECT_EQ(owed.students, 5);
  ASSERT_EQ(owed.stages.size(), 4u);
  EXPECT_EQ(owed.stages[0].stage, "Second Primary");
  EXPECT_EQ(owed.stages[0].owed, 20);
  EXPECT_EQ(owed.stages[1].stage, "First Prep");
  EXPECT_EQ(owed.stages[1].owed, 150.5);
  EXPECT_EQ(owed.stages[1].students, 2);
  EXPECT_EQ(owed.stages[2].stage, "Third Secondry");
  EXPECT_EQ(owed.stages[2].owed, 30);
  EXPECT_EQ(owed.stages[3].stage, "Grade X");
  EXPECT_EQ(owed.stages[3].owed, 10);
}

}  // namespace
}  // namespace ordavo
