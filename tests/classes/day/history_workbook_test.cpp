// The history workbooks (of a student, of a saved day, of today), read back
// with openpyxl, over entries written through the ledger and saved by the
// day's move.
#include "classes/day/history_workbook.h"

#include <gtest/gtest.h>

#include "classes/day/saved_history.h"
#include "classes/files/workbook.h"
#include "read_back.h"
#include "report_fixture.h"

namespace ordavo {
namespace {

using testing::Rows;
using testing::trimmed;

// Rows are read by position further down: 0 is the category, 5 the student ID, 6 the date and 7
// the time.
const std::vector<std::string> kBooksHeader = {"Category",     "Book Title", "Book Price", "Book Stage",
                                               "Book Teacher", "Student ID", "Date",       "Time"};
const std::vector<std::string> kCodesHeader = {"Category",     "Code Title", "Code Price", "Code Stage",
                                               "Code Teacher", "Student ID", "Date",       "Time"};
const std::vector<std::string> kAttendanceHeader = {
    "Category",        "Room Name",  "Session Price", "Session Stage",
    "Session Teacher", "Student ID", "Date",          "Time"};
const std::vector<std::string> kLayout = {"Sheet1", "Books", "Codes", "Attendance"};

class HistoryTest : public testing::ReportTest {
 protected:
  // A skip in SetUp also keeps the test body from running, so no test here writes a workbook it
  // cannot read back.
  void SetUp() override {
    if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
    ReportTest::SetUp();
  }

  // A missing plan fails the test but gives an empty workbook back, since reading through the
  // empty optional would be undefined.
  testing::Workbook written(const std::optional<WorkbookPlan>& plan) {
    EXPECT_TRUE(plan.has_value());
    if (!plan) return {};
    return testing::readWorkbook(writeWorkbook(*plan, workDir()));
  }

  // One entry of every kind for `s`, one second apart.
  void everyKind(const Student& s) {
    // The ticks give the six entries six times: the attendance at second 0, then the book sale,
    // the code sale and the three returns at seconds 1 to 5.
    Ledger l = ledger();
    l.attendToRoom(s, room("Room 1", "Mr. A"), "20");
    tick();
    l.sellBook(s, book("Algebra", "Mr. A", "First Secondry", "120", "20"));
    tick();
    l.sellCode(s, code("Physics Online", "Mr. B", "Third Secondry", "90"));
    tick();
    l.returnAttendFromRoom(s, room("Room 1", "Mr. A"), "20");
    tick();
    l.returnBook(s, book("Algebra", "Mr. A", "First Secondry", "120", "20"));
    tick();
    l.returnCode(s, code("Physics Online", "Mr. B", "Third Secondry", "90"));
    tick();
  }
};

// Rows follow the order the entries happened, whatever the text order of
// their keys ("3-5-10" before "3-5-7", a sale's "h:m:s" after the dashes).
TEST_F(HistoryTest, EachCategoryGoesToItsSheetWithTheCellsAsStored) {
  // 15:05:07 reads as 3-5-7 on the 12-hour clock, and the six entries run to 3-5-12, across the
  // step from one digit to two where text order and time order part.
  at(2025, 3, 5, 15, 5, 7);
  everyKind(student("1042", "Omar", "Second Secondry"));
  saveDay();

  const auto book = written(HistoryReports(clock()).historyOfDate("2025-03-05"));
  EXPECT_EQ(book.names, kLayout);
  EXPECT_TRUE(book["Sheet1"].empty());
  // A sale lists the center's 20 and a return the full 120. The stage is the book's own, First
  // Secondry, not the student's Second Secondry.
  EXPECT_EQ(book["Books"], trimmed(Rows{
                               kBooksHeader,
                               {"Sell Book", "Algebra", "20", "First Secondry", "Mr. A", "1042", "05-03-2025", "3-5-8"},
                               {"Return Book", "Algebra", "120", "First Secondry", "Mr. A", "1042", "05-03-2025", "3-5-11"},
                           }));
  EXPECT_EQ(book["Codes"], trimmed(Rows{
                               kCodesHeader,
                               {"Sell Code", "Physics Online", "90", "Third Secondry", "Mr. B", "1042", "05-03-2025", "3-5-9"},
                               {"Return Code", "Physics Online", "90", "Third Secondry", "Mr. B", "1042", "05-03-2025", "3-5-12"},
                           }));
  // Attendance rows take the stage from the student, unlike the books and codes above.
  EXPECT_EQ(book["Attendance"],
            trimmed(Rows{
                kAttendanceHeader,
                {"Attend To Room", "Room 1", "20", "Second Secondry", "Mr. A", "1042", "05-03-2025", "3-5-7"},
                {"Return Attend From Room", "Room 1", "20", "Second Secondry", "Mr. A", "1042", "05-03-2025", "3-5-10"},
            }));
}

TEST_F(HistoryTest, AStudentsDaysRunFromTheEarliestToTheLatest) {
  const Student omar = student("7", "Omar", "Third Prep");
  const Student mona = student("8", "Mona", "Third Prep");
  const Book algebra = book("Algebra", "Mr. A", "Third Prep", "100", "15");
  // Three days saved out of calendar order; today's entry is not saved yet.
  at(2025, 3, 9, 9);
  ledger().sellBook(omar, algebra);
  saveDay();
  at(2024, 12, 30, 9);
  ledger().sellBook(omar, algebra);
  tick();
  ledger().sellBook(mona, algebra);
  tick();
  ledger().returnBook(omar, algebra);
  saveDay();
  at(2025, 1, 2, 9);
  ledger().sellBook(omar, algebra);
  saveDay();
  at(2025, 3, 10, 9);
  ledger().sellBook(omar, algebra);

  // The days were saved as 9 March, 30 December, 2 January and come out by calendar. Mona's sale
  // and today's unsaved one drop out, which leaves four rows.
  const auto book = written(HistoryReports(clock()).historyOfStudent("7", "Omar"));
  EXPECT_TRUE(exists("History of Omar.xlsx"));
  std::vector<std::string> dates;
  // Row 0 is the header, so the entries start at 1.
  for (std::size_t r = 1; r < book["Books"].size(); ++r) dates.push_back(book["Books"][r][6] + " " + book["Books"][r][0]);
  EXPECT_EQ(dates, (std::vector<std::string>{"30-12-2024 Sell Book", "30-12-2024 Return Book",
                                             "02-01-2025 Sell Book", "09-03-2025 Sell Book"}));
  EXPECT_EQ(book["Codes"], Rows{kCodesHeader});
  EXPECT_EQ(book["Attendance"], Rows{kAttendanceHeader});
}

TEST_F(HistoryTest, NothingSavedGivesNoFile) {
  ledger().sellBook(student("7", "Omar", "Third Prep"), book("Algebra", "Mr. A", "Third Prep", "100", "15"));
  // The same object is asked before and after the save, so it has to read the saved lists at the
  // time of the call and not keep what it saw at first.
  const HistoryReports reports(clock());
  // Today's entry is not history until the day is saved.
  EXPECT_FALSE(reports.historyOfStudent("7", "Omar").has_value());
  EXPECT_FALSE(reports.historyOfStudent("", "").has_value());
  EXPECT_FALSE(reports.historyOfDate("2025-03-05").has_value());
  saveDay();
  EXPECT_TRUE(reports.historyOfStudent("7", "Omar").has_value());
  // The card id is compared exactly.
  EXPECT_FALSE(reports.historyOfStudent("7 ", "Omar").has_value());
  EXPECT_FALSE(reports.historyOfDate("2025-03-04").has_value());
}

TEST_F(HistoryTest, ADayOfBookSalesOnlyHasTheOtherSheetsWithHeadersOnly) {
  ledger().sellBook(student("7", "Omar", "Third Prep"), book("Algebra", "Mr. A", "Third Prep", "100", "15"));
  saveDay();
  const auto book = written(HistoryReports(clock()).historyOfDate("2025-03-05"));
  // The file name takes the date as it was asked for, 2025-03-05, while the summary of today
  // writes it 05-03-2025.
  EXPECT_TRUE(exists("History of 2025-03-05.xlsx"));
  EXPECT_EQ(book["Books"].size(), 2u);
  EXPECT_EQ(book["Codes"], Rows{kCodesHeader});
  EXPECT_EQ(book["Attendance"], Rows{kAttendanceHeader});
}

TEST_F(HistoryTest, TwoStudentsOfOneNameShareTheFileTheLaterWins) {
  const Book algebra = book("Algebra", "Mr. A", "Third Prep", "100", "15");
  ledger().sellBook(student("7", "Omar", "Third Prep"), algebra);
  tick();
  ledger().sellBook(student("8", "Omar", "Third Prep"), algebra);
  tick();
  ledger().sellBook(student("8", "Omar", "Third Prep"), algebra);
  saveDay();
  // Both plans lead to History of Omar.xlsx, as the card id is not part of the name. The second
  // write replaces the first: a header and the two rows of card 8, none of card 7.
  written(HistoryReports(clock()).historyOfStudent("7", "Omar"));
  const auto book = written(HistoryReports(clock()).historyOfStudent("8", "Omar"));
  EXPECT_EQ(book["Books"].size(), 3u);
  EXPECT_EQ(book["Books"][1][5], "8");
}

TEST_F(HistoryTest, TheDaysSummaryIsTodaysLedgerNamedWithTodaysDate) {
  everyKind(student("1042", "Omar", "Second Secondry"));
  // No saveDay comes first, as the summary reads today's box. It gives a plan and not an optional,
  // so it can be written without a check. Three rows in a sheet are the header, one entry and its
  // return.
  const auto book = testing::readWorkbook(writeWorkbook(HistoryReports(clock()).summaryOfTheDay(), workDir()));
  EXPECT_TRUE(exists("History of 05-03-2025.xlsx"));
  EXPECT_EQ(book.names, kLayout);
  EXPECT_EQ(book["Books"].size(), 3u);
  EXPECT_EQ(book["Codes"].size(), 3u);
  EXPECT_EQ(book["Attendance"].size(), 3u);
}

TEST_F(HistoryTest, ANameThatHoldsASlashStaysInTheWorkingFolder) {
  ledger().sellBook(student("7", "A/../../B", "Third Prep"), book("Algebra", "Mr. A", "Third Prep", "100", "15"));
  saveDay();
  // The slashes become underscores and the dots stay, so the name is one file name and not a path
  // that climbs out of the folder.
  const QString path = writeWorkbook(*HistoryReports(clock()).historyOfStudent("7", "A/../../B"), workDir());
  EXPECT_EQ(path, fileIn("History of A_.._.._B.xlsx"));
  EXPECT_EQ(testing::readWorkbook(path)["Books"].size(), 2u);
}

TEST(SavedHistory, ListsDaysAndPassesOverWhatIsNotAnEntry) {
  // Declared before the store so that the folder outlives it: locals are destroyed in reverse
  // order.
  ordavo::testing::TempDir dir;
  auto s = openDataStore(dir.path() + "/velmora");
  Variables::attach(s.get());
  HistoryPack a;
  a.category = "Sell Book";
  a.studentId = "1";
  Variables v;
  // The text "odd" sits in the list beside a real entry and is passed over, so the day counts 1
  // entry and not 2.
  v.allhistory.put(store::Key("2025-01-02"), store::Value(store::List{store::Value::of(a), store::Value("odd")}));
  v.allhistory.put(store::Key("2024-12-31"), store::Value(store::List{}));
  const SavedHistory saved;
  EXPECT_EQ(saved.days(), (std::vector<std::string>{"2024-12-31", "2025-01-02"}));
  EXPECT_EQ(saved.entriesOfDate("2025-01-02")->size(), 1u);
  // A day saved with no entries gives an empty list, while 2024-12-30, which was not saved, gives
  // no list at all.
  EXPECT_TRUE(saved.entriesOfDate("2024-12-31")->empty());
  EXPECT_FALSE(saved.entriesOfDate("2024-12-30").has_value());
  EXPECT_EQ(saved.entriesOfStudent("1").size(), 1u);
  Variables::attach(nullptr);
}

}  // namespace
}  // namespace ordavo
