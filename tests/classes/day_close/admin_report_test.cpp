// The administrators' PDF read back with pdftotext, pdfinfo, pdffonts and
// qpdf: pages, titles, rows per page, running totals, and a return that
// gives back the share its sale brought.
#include "classes/day_close/admin_report.h"

#include <gtest/gtest.h>

#include <QFile>
#include <iostream>
#include <sstream>

#include "../../store/durable_write.h"
#include "classes/files/report_files.h"
#include "gui_app.h"
#include "read_back.h"
#include "report_fixture.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// What the code under test writes to the console (std::clog) while alive.
class CaptureConsole {
 public:
  CaptureConsole() : old_(std::clog.rdbuf(buffer_.rdbuf())) {}
  ~CaptureConsole() { std::clog.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

class AdminReportTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts", "qpdf"}) {
      if (!testing::haveTool(tool)) GTEST_SKIP() << tool << " not available (poppler-utils, qpdf)";
    }
    ReportTest::SetUp();
    Variables v;
    v.settings.put(Key(kUser), Value(store::Map{{Value("username"), Value("mona")}, {Value("password"), Value("")}}));
    v.settings.put(Key(kSigninTime), Value("الأربعاء، ٥ مارس ٢٠٢٥ 09:00"));
  }

  QString pdf() { return AdminReport::write(AdminReport(clock()).gather(), workDir()); }

  void sessions(int n) {
    for (int i = 0; i < n; ++i) {
      Room r = room("Room 1", "Mr. Z");
      r.centerTotal = "10";
      ledger().recordSessionEnd(r);
      tick();
    }
  }

  // The Books Selling page's total row: the number after "Total:".
  static std::string totalOf(const std::string& page) {
    const auto at = page.find("Total:");
    if (at == std::string::npos) return {};
    std::istringstream rest(page.substr(at + 6));
    std::string number;
    rest >> number;
    return number;
  }
};

TEST_F(AdminReportTest, AnEmptyDayIsTheSummaryPageAlone) {
  const QString path = pdf();
  EXPECT_EQ(path, fileIn("report of 05-03-2025.pdf"));
  EXPECT_EQ(testing::pdfPages(path), 1);
  const std::string text = testing::pdfText(path);
  for (const char* line : {"Summary of 05-03-2025", "USER :", "mona", "Signin Time:", "09:00", "Logout Time:",
                           "15:05", "Total Earnings: 0"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  int code = -1;
  const std::string check = testing::runTool("qpdf", {"--check", path}, &code);
  EXPECT_EQ(code, 0) << check;
  // The Arabic font is in the document.
  EXPECT_NE(testing::runTool("pdffonts", {path}).find("NotoSansArabic"), std::string::npos);
}

// The PDF the gateway sends is on the disk under its name before it is sent.
TEST_F(AdminReportTest, ThePdfIsPutInPlaceDurably) {
  store::FileSystemDouble disk;
  QString path;
  {
    store::file::Use use(disk);
    path = pdf();
  }
  EXPECT_TRUE(testing::placedDurably(disk, "/report of 05-03-2025.pdf"));
  EXPECT_EQ(testing::pdfPages(path), 1);
}

TEST_F(AdminReportTest, FortyFiveBookEntriesGiveThreePagesWithRunningTotals) {
  const Book algebra = book("Algebra", "Mr. A", "Third Prep", "60", "1.5");
  for (int i = 0; i < 45; ++i) {
    ledger().sellBook(student(std::to_string(100 + i), "S", "Third Prep"), algebra);
    tick();
  }
  const QString path = pdf();
  ASSERT_EQ(testing::pdfPages(path), 4);
  EXPECT_NE(testing::pdfText(path, 1).find("Total Earnings: 67.5"), std::string::npos);
  const std::pair<std::size_t, const char*> pages[] = {{20, "30.0"}, {20, "60.0"}, {5, "67.5"}};
  for (int p = 0; p < 3; ++p) {
    const std::string page = testing::pdfText(path, p + 2);
    EXPECT_NE(page.find("Books Selling"), std::string::npos) << page;
    EXPECT_EQ(count(page, "Algebra"), pages[p].first) << page;
    EXPECT_EQ(totalOf(page), pages[p].second) << page;
  }
  int code = -1;
  testing::runTool("qpdf", {"--check", path}, &code);
  EXPECT_EQ(code, 0);
}

TEST_F(AdminReportTest, SessionsFillPagesByHeightTheLastOneTitled) {
  sessions(30);
  // Another day's session is not part of today's report.
  at(2025, 3, 4);
  sessions(1);
  at(2025, 3, 5, 18);
  const QString path = pdf();
  ASSERT_EQ(testing::pdfPages(path), 3);
  const std::string first = testing::pdfText(path, 2);
  const std::string last = testing::pdfText(path, 3);
  EXPECT_EQ(count(first, "Mr. Z"), 27u);
  EXPECT_EQ(first.find("Attendance"), std::string::npos);
  EXPECT_NE(first.find("Teacher Name"), std::string::npos);
  EXPECT_EQ(count(last, "Mr. Z"), 3u);
  EXPECT_NE(last.find("Attendance"), std::string::npos);
}

// The report box keeps every day for good and is held in its file: the
// document reads today's sessions alone, decoding no other day's.
TEST_F(AdminReportTest, OnlyTodaysSessionsAreReadFromAReportBoxOfManyDays) {
  for (int day = 1; day <= 28; ++day) {
    at(2025, 2, day, 10);
    for (int i = 0; i < 2; ++i) {
      Room r = room("Room 1", "Mr. Feb" + std::to_string(day));
      r.centerTotal = "10";
      ledger().recordSessionEnd(r);
      tick();
    }
  }
  at(2025, 3, 5, 10);
  for (const char* name : {"Mr. Today1", "Mr. Today2", "Mr. Today3"}) {
    Room r = room("Room 1", name);
    r.centerTotal = "10";
    ledger().recordSessionEnd(r);
    tick();
  }
  // A day after today's date in key order ("06-03-2025" sorts after it).
  at(2025, 3, 6, 10);
  sessions(1);
  at(2025, 3, 5, 18);

  store::Box& report = Variables::dataStore().box("report");
  report.setHolding(store::Box::Holding::Encoded);
  const std::uint64_t before = report.decodeCount();
  const QString path = pdf();
  EXPECT_EQ(report.decodeCount() - before, 3u);
  EXPECT_EQ(report.holding(), store::Box::Holding::Encoded);

  ASSERT_EQ(testing::pdfPages(path), 2);
  const std::string sessionsPage = testing::pdfText(path, 2);
  for (const char* name : {"Mr. Today1", "Mr. Today2", "Mr. Today3"})
    EXPECT_EQ(count(sessionsPage, name), 1u) << name << " in\n" << sessionsPage;
  EXPECT_EQ(sessionsPage.find("Mr. Feb"), std::string::npos) << sessionsPage;
  EXPECT_EQ(sessionsPage.find("Mr. Z"), std::string::npos) << sessionsPage;
}

TEST_F(AdminReportTest, ExactlyTwentySevenSessionsHaveNoTitledPage) {
  sessions(27);
  const QString path = pdf();
  ASSERT_EQ(testing::pdfPages(path), 2);
  EXPECT_EQ(testing::pdfText(path, 2).find("Attendance"), std::string::npos);
}

// A sale brings the center's share into the day's total and its return takes
// it back; the section agrees with the total, however the share is found.
TEST_F(AdminReportTest, AReturnGivesBackTheShareItsSaleBrought) {
  struct Case {
    const char* how;
    bool bookKept;        // the book is still in the books box
    bool soldEarlierDay;  // the sale was saved on an earlier day
    const char* total;    // the section's total after the sale and the return
  };
  const Case cases[] = {
      {"the book's share", true, false, "0.0"},
      {"today's sale", false, false, "0.0"},
      {"a saved sale", false, true, "-20.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Variables v;
    v.todayhistory.clear();
    v.allhistory.clear();
    v.books.clear();
    v.total.clear();
    const Book algebra = book("Algebra", "Mr. A", "Third Prep", "60", "20");
    const Student omar = student("7", "Omar", "Third Prep");
    at(2025, 3, c.soldEarlierDay ? 4 : 5, 10);
    ledger().sellBook(omar, algebra);
    if (c.soldEarlierDay) saveDay();
    at(2025, 3, 5, 11);
    ledger().returnBook(omar, algebra);
    if (c.bookKept) v.books.put(Key(algebra.name), Value::of(algebra));

    const std::string page = testing::pdfText(pdf(), 2);
    EXPECT_EQ(totalOf(page), c.total) << page;
    EXPECT_NE(page.find("-20"), std::string::npos) << page;
    // The section agrees with what the books moved in the day's total.
    EXPECT_EQ(v.total.get(Key("05-03-2025")).asText(), c.soldEarlierDay ? "-20.0" : "0.0");
    // The entry still holds the book's price.
    bool found = false;
    for (const auto& [key, entry] : v.todayhistory.entries()) {
      const auto* h = entry.value.record<HistoryPack>();
      if (h && h->category == "Return Book") found = h->price == "60";
    }
    EXPECT_TRUE(found);
  }
}

// Keys sort as text ("10-0-5" before "10:0:0", "1:10:0" before "9:30:0"),
// yet the document lists sales and sessions in the order they happened.
TEST_F(AdminReportTest, SalesAndSessionsAreListedInTheOrderTheyHappened) {
  auto sessionEnds = [this](const std::string& teacherName) {
    Room r = room("Room 1", teacherName);
    r.centerTotal = "10";
    ledger().recordSessionEnd(r);
  };
  const Book algebra = book("Algebra", "Mr. A", "Third Prep", "60", "20");
  const Student omar = student("7", "Omar", "Third Prep");
  at(2025, 3, 5, 9, 30);
  sessionEnds("Mr. Morning");
  at(2025, 3, 5, 10, 0, 0);
  ledger().sellBook(omar, algebra);
  at(2025, 3, 5, 10, 0, 5);
  ledger().returnBook(omar, algebra);
  at(2025, 3, 5, 13, 10);
  sessionEnds("Mr. Afternoon");
  at(2025, 3, 5, 18);
  const QString path = pdf();
  ASSERT_EQ(testing::pdfPages(path), 3);
  const std::string sessionsPage = testing::pdfText(path, 2);
  ASSERT_NE(sessionsPage.find("Mr. Afternoon"), std::string::npos) << sessionsPage;
  EXPECT_LT(sessionsPage.find("Mr. Morning"), sessionsPage.find("Mr. Afternoon")) << sessionsPage;
  // The sale's row with its income, then the return's with the share taken back.
  std::istringstream books(testing::pdfText(path, 3));
  std::vector<std::string> rows;
  for (std::string line; std::getline(books, line);) {
    if (line.find("Algebra") != std::string::npos) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].find("-20"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("20"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("-20"), std::string::npos) << rows[1];
}

TEST_F(AdminReportTest, AReturnWhoseShareCannotBeFoundCountsAsNothing) {
  ledger().returnBook(student("7", "Omar", "Third Prep"), book("Lost", "Mr. A", "Third Prep", "60", "20"));
  const std::string page = testing::pdfText(pdf(), 2);
  EXPECT_EQ(totalOf(page), "0.0") << page;
}

TEST_F(AdminReportTest, OtherAndWorkspaceEarningsHaveTheirSections) {
  Variables v;
  auto entry = [](const std::string& category, const std::string& id, const std::string& price) {
    HistoryPack h;
    h.category = category;
    h.studentId = id;
    h.price = price;
    h.stage = "Third Prep";
    h.roomName = "Desk 3";
    return Value::of(h);
  };
  v.otherTodayhistory.put(Key("a"), entry("Donation", "5", "12.5"));
  v.otherTodayhistory.put(Key("b"), entry("Late fee", "6", "ten"));  // not an amount: counted as 0
  v.todayhistory.put(Key("w1"), entry("Chair | x | 2 | 5:00 | 3:00 | 15", "Karim | x | 0101", "30"));
  v.todayhistory.put(Key("w2"), entry("Workspace Room", "Hoda", "45"));  // few parts: cells stay empty
  CaptureConsole out;
  const QString path = pdf();
  EXPECT_NE(out.text().find("Donation 12.5"), std::string::npos);
  ASSERT_EQ(testing::pdfPages(path), 3);
  const std::string other = testing::pdfText(path, 2);
  EXPECT_NE(other.find("Other Earnings"), std::string::npos);
  EXPECT_NE(other.find("Late fee"), std::string::npos);
  EXPECT_EQ(totalOf(other), "12.5");
  const std::string work = testing::pdfText(path, 3);
  EXPECT_NE(work.find("Workspace Earnings"), std::string::npos);
  EXPECT_NE(work.find("Karim"), std::string::npos);
  EXPECT_NE(work.find("Not Assigned Client"), std::string::npos);
  EXPECT_EQ(totalOf(work), "75.0");
}

TEST_F(AdminReportTest, AMissingAssetStopsBeforeAnyFile) {
  ReportAssets assets = ReportAssets::bundled();
  assets.maker = QStringLiteral(":/assets/missing.png");
  EXPECT_THROW(AdminReport(clock(), assets).gather(), DeskError);
  assets = ReportAssets::bundled();
  assets.font = workDir() + "/none.ttf";
  EXPECT_THROW(AdminReport(clock(), assets).gather(), DeskError);
  EXPECT_FALSE(exists("report of 05-03-2025.pdf"));
}

TEST_F(AdminReportTest, APageRendersToAPicture) {
  if (!testing::haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm not available";
  ledger().sellBook(student("7", "عمر", "Third Prep"), book("كتاب الجبر", "أ. منى", "الصف الثالث الاعدادي", "60", "20"));
  const QString path = pdf();
  testing::runTool("pdftoppm", {"-png", "-r", "40", "-f", "2", "-l", "2", path, workDir() + "/page"});
  EXPECT_GT(QFile(workDir() + "/page-2.png").size(), 1000);
}

}  // namespace
}  // namespace ordavo
