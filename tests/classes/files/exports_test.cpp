// The Export Data page's workbooks read back with openpyxl: sheets, headers
// and rows for every filter combination; sheet and file names that people's
// names would break; the stage move.
#include "classes/files/exports.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <functional>

#include "../../store/durable_write.h"
#include "../../store/test_support.h"
#include "classes/day/history_workbook.h"
#include "classes/files/report_files.h"
#include "classes/files/workbook.h"
#include "classes/students/stage_move.h"
#include "generated/stages.h"
#include "read_back.h"
#include "report_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using testing::Rows;
using testing::trimmed;

// Column order of the full student table. row() must return its cells in this same order, and
// Teachers has to stay last because kShort and shortRow() drop the final column.
const std::vector<std::string> kHeader = {"ID",     "Name",        "Phone",      "Parent", "Stage",
                                          "Branch", "Assign Date", "Parent Job", "School", "Teachers"};
// Header of the per-teacher sheets: the first nine columns, without Teachers.
const std::vector<std::string> kShort(kHeader.begin(), kHeader.end() - 1);

// Arabic catalogue text of a stage, used to check that exports match a stage held or asked for in
// Arabic as well as in English.
std::string arabic(S::Key key) { return std::string(S::catalogueText(Language::Arabic, key)); }

// Builds a workbook plan, writes it to the work folder and compares what openpyxl reads back. The
// four students are const members, so they are constructed before SetUp runs and student() cannot
// depend on anything SetUp prepares.
class ExportsTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this function at once, so ReportTest::SetUp has not run for a
    // skipped test. A derived fixture has to check IsSkipped() before doing its own set-up.
    if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
    ReportTest::SetUp();
  }

  // Writes the plan, checks that the returned path carries the expected file name, then reads the
  // file back. The name check is an EXPECT, so a wrong name is reported and the contents are still
  // compared.
  testing::Workbook written(const WorkbookPlan& plan, const std::string& expectedName) {
    const QString path = writeWorkbook(plan, workDir());
    EXPECT_EQ(path, fileIn(expectedName));
    return testing::readWorkbook(path);
  }

  // Mr. B is added before Mr. A on purpose for the expectations: the sheets are expected as Mr. A,
  // Mr. B, which the order of adding would not give.
  void students() {
    addTeacher("Mr. B");
    addTeacher("Mr. A");
    Management m;
    m.addStudent(s1);
    m.addStudent(s2);
    m.addStudent(s3);
    m.addStudent(s4);
  }

  // The expected cells of one student in kHeader order. Teachers are joined with ", ", so s2 gives
  // "Mr. A, Mr. B" and a repeated teacher stays repeated in this cell. The school is the fixed
  // text "Nasr", so the helper fits students whose school is that.
  static std::vector<std::string> row(const Student& s) {
    std::string teachers;
    for (const auto& t : s.teachers) teachers += (teachers.empty() ? "" : ", ") + t;
    return {s.cardId, s.name, s.phone, s.parrentPhone, s.stage, s.branch, s.assignDate, s.parrentJob, "Nasr",
            teachers};
  }
  // Matches kShort by dropping the Teachers cell, which row() puts last.
  static std::vector<std::string> shortRow(const Student& s) {
    auto r = row(s);
    r.pop_back();
    return r;
  }

  // Each student covers a case: s1 is plain, s2 has a non-Latin name and two teachers, s3 has a
  // repeated teacher and an unlisted stage, and s4 names "Gone", a teacher that students() does
  // not add.
  const Student s1 = student("1", "Omar", "First Primary", {"Mr. A"});
  const Student s2 = student("2", "مريم", "First Secondry", {"Mr. A", "Mr. B"});
  const Student s3 = student("3", "Ali", "Grade 7", {"Mr. A", "Mr. A"});  // no stage of the twelve
  const Student s4 = student("4", "Sara", "First Primary", {"Mr. B", "Gone"});
};

// The two arguments are teacher and stage, and "All" in either changes the layout: sheets per
// teacher, sheets per stage, or one table when both are named.
TEST_F(ExportsTest, StudentsByEveryFilterCombination) {
  students();
  const Exports e(clock());
  {
    const auto book = written(e.allStudents("All", "All"),
                              "Students of All Teachers in All Stages until 05-03-2025.xlsx");
    EXPECT_EQ(book.names, (std::vector<std::string>{"Sheet1", "All Students", "Mr. A", "Mr. B"}));
    EXPECT_TRUE(book["Sheet1"].empty());
    EXPECT_EQ(book["All Students"], trimmed({kHeader, row(s1), row(s2), row(s3), row(s4)}));
    // A teacher named twice in a student's list gives one row.
    EXPECT_EQ(book["Mr. A"], trimmed({kShort, shortRow(s1), shortRow(s2), shortRow(s3)}));
    // s4 also lists "Gone", but no teacher of that name is registered, so the student appears here
    // and no "Gone" sheet is made.
    EXPECT_EQ(book["Mr. B"], trimmed({kShort, shortRow(s2), shortRow(s4)}));
  }
  {
    // With a stage chosen there is no "All Students" sheet. s2 and s3 drop out of the teacher
    // sheets because their stages differ.
    const auto book = written(e.allStudents("All", "First Primary"),
                              "Students of All Teachers in First Primary until 05-03-2025.xlsx");
    EXPECT_EQ(book.names, (std::vector<std::string>{"Sheet1", "Mr. A", "Mr. B"}));
    EXPECT_EQ(book["Mr. A"], trimmed({kShort, shortRow(s1)}));
    EXPECT_EQ(book["Mr. B"], trimmed({kShort, shortRow(s4)}));
  }
  {
    const auto book = written(e.allStudents("Mr. A", "All"), "Students of All Stages With Mr. A until 05-03-2025.xlsx");
    // These titles are fixed texts and need not equal the stage a student holds: s2 is in "First
    // Secondry" and lands on "First Seconry". Stages without students still get a sheet.
    EXPECT_EQ(book.names,
              (std::vector<std::string>{"Sheet1", "First Seconry", "Second Seconry", "Third Seconry",
                                        "Third Prep", "Second Prep", "First Prep", "First Primary",
                                        "Second Primary", "Third Primary", "Fourth Primary", "Fifth Primary",
                                        "Sixth Primary"}));
    EXPECT_EQ(book["First Seconry"], trimmed({kHeader, row(s2)}));
    EXPECT_EQ(book["First Primary"], trimmed({kHeader, row(s1)}));
    // The student of no listed stage is in none of the twelve sheets.
    std::size_t rows = 0;
    for (const auto& [name, sheet] : book.sheets) rows += sheet.size();
    // Twelve header rows plus s1 and s2. Sheet1 is empty and adds nothing; if s3 had been placed
    // on a stage sheet the sum would be 15.
    EXPECT_EQ(rows, 12u + 2u);
  }
  {
    const auto book = written(e.allStudents("Mr. B", "First Primary"),
                              "Students of Mr. B in First Primary until 05-03-2025.xlsx");
    // With both filters set, the table goes on Sheet1 itself, which the other three layouts leave
    // empty. s2 also has Mr. B but is in another stage, so s4 is the single row.
    EXPECT_EQ(book.names, std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(book["Sheet1"], trimmed({kHeader, row(s4)}));
  }
}

// A registered teacher gets a sheet even without students, so the sheet list depends on the
// teachers and not on the rows found.
TEST_F(ExportsTest, WithNoStudentsEverySheetHasItsHeaderOnly) {
  addTeacher("Mr. A");
  const auto book = written(Exports(clock()).allStudents("All", "All"),
                            "Students of All Teachers in All Stages until 05-03-2025.xlsx");
  EXPECT_EQ(book.names, (std::vector<std::string>{"Sheet1", "All Students", "Mr. A"}));
  EXPECT_TRUE(book["Sheet1"].empty());
  EXPECT_EQ(book["All Students"], Rows{kHeader});
  EXPECT_EQ(book["Mr. A"], Rows{kShort});
}

// Adds books with buyers and mirrors each one as an online code with the same title, teacher,
// stage, price and buyers. Book and code exports can therefore be checked against the same sales.
class BuyersTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // The skip in the base SetUp ends that function but not this one. Without this return the
    // lines below would add data to a fixture that was not set up.
    if (IsSkipped()) return;
    addTeacher("Mr. B");
    addTeacher("Mr. A");
    secondPrimary = arabic(S::Key::SecondPrimary);
    Book algebra = book("Algebra", "Mr. A", "First Primary", "100", "20");
    // Three sales to two students, each under its own time/date key. s1 buys twice, a minute
    // apart, and the expected rows follow this order: s1, s2, s1.
    algebra.buyers = {{"9-0-0/01-03-2025", s1}, {"9-0-5/01-03-2025", s2}, {"9-1-0/01-03-2025", s1}};
    // This book holds its stage as the Arabic text while the others use English or "select", so
    // the tests meet both forms in one store.
    Book geometry = book("Geometry", "Mr. A", secondPrimary, "80", "10");
    geometry.buyers = {{"9-0-0/02-03-2025", s2}};
    Book old = book("Old", "Gone", "Third Prep", "50", "5");  // its teacher was deleted
    old.buyers = {{"9-0-0/03-03-2025", s1}};
    Book odd = book("Odd", "Mr. A", "select", "30", "5");  // a stage that names none
    odd.buyers = {{"9-0-0/04-03-2025", s4}};
    // No buyers: it shows what a sheet looks like when there is a book but no sale.
    Book unsold = book("Unsold", "Mr. B", "First Primary", "60", "5");
    for (Book* b : {&algebra, &geometry, &old, &odd, &unsold}) {
      Variables().books.put(store::Key(b->name), store::Value::of(*b));
      // The title is the part of the book's name before the first slash; the code is built from
      // that title and the book's own teacher, stage and price.
      OnlineCode c = code(b->name.substr(0, b->name.find('/')), b->teacher.name, b->stage, b->price);
      c.buyers = b->buyers;
      Variables().onlinecodes.put(store::Key(c.name), store::Value::of(c));
    }
  }

  // Expected row on a per-teacher sheet. The book's stage comes before the student's own stage,
  // and the two can differ: s2 is in "First Secondry" but buys a "First Primary" book.
  static std::vector<std::string> full(const Student& s, const std::string& bookStage, const std::string& title,
                                       const std::string& price) {
    return {s.cardId, s.phone, s.name, bookStage, s.stage, title, price};
  }
  // Expected row on a per-stage sheet, where the sheet title already tells the book's stage.
  static std::vector<std::string> brief(const Student& s, const std::string& title) {
    return {s.cardId, s.phone, s.name, title};
  }

  std::string secondPrimary;
};

TEST_F(BuyersTest, AllTeachersGiveASheetPerTeacherAndOneForADeletedTeacher) {
  const std::vector<std::string> header = {"Student ID",    "Student Phone", "Student Name", "Book Stage",
                                           "Student Stage", "Book Name",     "Book Price"};
  const auto book = written(Exports(clock()).allBooks("All", "All"),
                            "Books of All Teachers in All Stages until 05-03-2025.xlsx");
  // Registered teachers come first, then "Gone", which is known just from the book that still
  // names it.
  EXPECT_EQ(book.names, (std::vector<std::string>{"Sheet1", "Mr. A", "Mr. B", "Gone"}));
  // A book sold twice to one student has two rows for that student.
  EXPECT_EQ(book["Mr. A"], (Rows{header, full(s1, "First Primary", "Algebra", "100"),
                                 full(s2, "First Primary", "Algebra", "100"),
                                 full(s1, "First Primary", "Algebra", "100"),
                                 full(s2, secondPrimary, "Geometry", "80"), full(s4, "select", "Odd", "30")}));
  // Mr. B's one book was not sold, so the sheet holds the header alone.
  EXPECT_EQ(book["Mr. B"], Rows{header});
  EXPECT_EQ(book["Gone"], (Rows{header, full(s1, "Third Prep", "Old", "50")}));

  // The page passes the catalogue text: it finds books held with the
  // English text too.
  const std::string firstPrimary = arabic(S::Key::FirstPrimary);
  const auto byStage = written(Exports(clock()).allBooks("All", firstPrimary),
                               "Books of All Teachers in " + firstPrimary + " until 05-03-2025.xlsx");
  // "Gone" is absent here because its book is for Third Prep, while Mr. B keeps a sheet as a
  // registered teacher.
  EXPECT_EQ(byStage.names, (std::vector<std::string>{"Sheet1", "Mr. A", "Mr. B"}));
  // The header and the three Algebra sales; Geometry and Odd belong to other stages.
  EXPECT_EQ(byStage["Mr. A"].size(), 4u);
}

// The twelve stages have fixed sheets in a fixed order, and a stage text outside them, here
// "select", gets an extra sheet at the end so its sales are not lost. Geometry, held in Arabic,
// must reach the English-titled "Second Primary" sheet.
TEST_F(BuyersTest, ATeachersStagesGoToTheirSheetsWhateverFormTheyAreHeldIn) {
  const auto book = written(Exports(clock()).allBooks("Mr. A", "All"), "Books of Mr. A in All Stages until 05-03-2025.xlsx");
  EXPECT_EQ(book.names,
            (std::vector<std::string>{"Sheet1", "Third Prep", "First Secondry", "Second Secondry", "Third Secondry",
                                      "Second Prep", "First Prep", "First Primary", "Second Primary",
                                      "Third Primary", "Fourth Primary", "Fifth Primary", "Sixth Primary",
                                      "select"}));
  const std::vector<std::string> header = {"Student ID", "Student Phone", "Student Name", "Book Name"};
  EXPECT_EQ(book["First Primary"],
            (Rows{header, brief(s1, "Algebra"), brief(s2, "Algebra"), brief(s1, "Algebra")}));
  EXPECT_EQ(book["Second Primary"], (Rows{header, brief(s2, "Geometry")}));
  EXPECT_EQ(book["select"], (Rows{header, brief(s4, "Odd")}));
  // The one Third Prep book belongs to "Gone", so Mr. A's sheet for that stage has no sales.
  EXPECT_EQ(book["Third Prep"], Rows{header});
}

TEST_F(BuyersTest, ATeacherAndAStageGiveASheetPerBook) {
  const auto book = written(Exports(clock()).allBooks("Mr. A", secondPrimary),
                            "Books of Mr. A in " + secondPrimary + " until 05-03-2025.xlsx");
  EXPECT_EQ(book.names, (std::vector<std::string>{"Sheet1", "Geometry"}));
  // A book's sheet stacks two tables: a header and one row about the book, then a header and one
  // row per buyer.
  EXPECT_EQ(book["Geometry"], (Rows{{"Price", "Title", "Remaining"},
                                    {"80", "Geometry", "10"},
                                    {"Student id", "Student phone", "Student Name"},
                                    {"2", "0102", "مريم"}}));
  const auto unsold = written(Exports(clock()).allBooks("Mr. B", "First Primary"),
                              "Books of Mr. B in First Primary until 05-03-2025.xlsx");
  EXPECT_EQ(unsold.names, (std::vector<std::string>{"Sheet1", "Unsold"}));
  // The book's header, its row and the buyers' header remain when nobody has bought it.
  EXPECT_EQ(unsold["Unsold"].size(), 3u);
}

// Codes carry the same sales as the books, so the row counts agree, but the headers say "Code" and
// the stage sheets start with the primary stages. Sharing one header or stage list between both
// exports would break this test.
TEST_F(BuyersTest, CodesKeepTheirOwnHeadersNamesAndStageOrder) {
  const auto all = written(Exports(clock()).allOnlineCodes("All", "All"),
                           "Codes of All Teachers in All Stages until 05-03-2025.xlsx");
  EXPECT_EQ(all["Mr. A"][0], (std::vector<std::string>{"Student ID", "Student Phone", "Student Name", "Code Stage",
                                                       "Student Stage", "Code Name", "Code Price"}));
  EXPECT_EQ(all["Gone"].size(), 2u);
  const auto stages = written(Exports(clock()).allOnlineCodes("Mr. A", "All"),
                              "Codes of Mr. A in All Stages until 05-03-2025.xlsx");
  EXPECT_EQ(stages.names,
            (std::vector<std::string>{"Sheet1", "First Primary", "Second Primary", "Third Primary", "Fourth Primary",
                                      "Fifth Primary", "Sixth Primary", "Third Prep", "First Secondry",
                                      "Second Secondry", "Third Secondry", "Second Prep", "First Prep", "select"}));
  EXPECT_EQ(stages["First Primary"][0],
            (std::vector<std::string>{"Student ID", "Student Phone", "Student Name", "Code Name"}));
  EXPECT_EQ(stages["First Primary"].size(), 4u);
  const auto one = written(Exports(clock()).allOnlineCodes("Mr. A", "First Primary"),
                           "Codes of Mr. A in First Primary until 05-03-2025.xlsx");
  EXPECT_EQ(one.names, (std::vector<std::string>{"Sheet1", "Algebra"}));
}

// The names cover length, forbidden characters, a reserved title and letter case. The file name
// and the sheet titles follow different rules, so both are checked.
TEST_F(ExportsTest, NamesThatSheetsAndFilesCannotHoldAreCleanedAndKeptApart) {
  const std::string longName(40, 'x');
  const std::string odd = "A/B: [C]*?\\'";
  for (const std::string& name : {longName, longName + "y", odd, std::string("History"), std::string("omar"),
                                  std::string("Omar")}) {
    addTeacher(name);
  }
  Management().addStudent(student("1", "Omar", "First Primary", {odd, longName}));
  const auto plan = Exports(clock()).allStudents(odd, "All");
  // In the file name just the slash and the backslash become underscores; the colon, brackets,
  // star and question mark stay.
  const auto book = written(plan, "Students of All Stages With A_B: [C]*?_' until 05-03-2025.xlsx");
  EXPECT_EQ(book["First Primary"].size(), 2u);

  const auto all = written(Exports(clock()).allStudents("All", "All"),
                           "Students of All Teachers in All Stages until 05-03-2025.xlsx");
  // In a sheet title the other forbidden characters become underscores too, and the closing
  // apostrophe is dropped. "History" is reserved by Excel and gets a number, and "omar" clashes
  // with "Omar" because titles are compared without case. Both long names cut to the same 31
  // letters, so the second keeps 27 and adds the four characters of " (2)", again 31.
  EXPECT_EQ(all.names, (std::vector<std::string>{"Sheet1", "All Students", "A_B_ _C____", "History (2)", "Omar",
                                                 "omar (2)", std::string(31, 'x'),
                                                 std::string(27, 'x') + " (2)"}));
  // The header and the one student, whose rows are still found by the teacher's original name
  // although the sheet title was changed.
  EXPECT_EQ(all["A_B_ _C____"].size(), 2u);
  EXPECT_EQ(all[std::string(31, 'x')].size(), 2u);
}

// A cell is written as the kind the plan gives it: digits in a text cell stay
// text, a number cell is a number, an empty text leaves the cell empty.
TEST_F(ExportsTest, EachCellKeepsItsKind) {
  WorkbookPlan plan = newWorkbook("Kinds.xlsx");
  plan.sheets.front().rows = {{"Total :", SheetCell::ofNumber(115), "12.5", SheetCell::ofNumber(-0.25)},
                              {"", SheetCell::ofNumber(0), "0"}};
  // The first string lists the sheets and each later one is a row as JSON. Rows are padded to the
  // widest, four cells, so the second ends in null; its leading null is the empty text, while the
  // number 0 and the text "0" stay distinct.
  EXPECT_EQ(testing::openpyxlRows(writeWorkbook(plan, workDir())),
            (std::vector<std::string>{R"(["Sheet1"])", R"(["Total :", 115.0, "12.5", -0.25])",
                                      R"([null, 0.0, "0", null])"}));
}

// A chart's series name the sheet its table is on as the workbook writes it
// (a name a sheet cannot hold is cleaned); a chart whose table is on no
// sheet of the plan, or that has no row to draw, stops the write before any
// file is made.
TEST_F(ExportsTest, AChartPointsAtItsTableUnderTheWrittenSheetName) {
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
  WorkbookPlan plan{"Chart.xlsx", {{"Sales: a/b", {{"Day", "North"}, {SheetCell::ofDate({2026, 3, 1}), SheetCell::ofNumber(5)},
                                                   {SheetCell::ofDate({2026, 3, 2}), SheetCell::ofNumber(7)}}}}};
  SheetChart chart;
  chart.dataSheet = "Sales: a/b";
  // Rows and columns count from 0 in the plan and from 1 in the sheet: rows 1 to 2 become $2:$3,
  // and value column 1 becomes B. Row 0 holds the header, whose cell B1 names the series.
  chart.firstRow = 1;
  chart.lastRow = 2;
  chart.valueColumns = {1};
  chart.atColumn = 3;
  plan.sheets[0].charts.push_back(chart);
  QProcess p;
  // The script prints the sheet title, the references of the series name, categories and values,
  // and whether A2 is a real date. Categories may be stored as a number or a text reference, so it
  // takes whichever is there.
  p.start(testing::pythonWithOpenpyxl(),
          {"-c",
           "import sys,openpyxl\n"
           "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
           "s=ws._charts[0].series[0]\n"
           "print(ws.title, s.tx.strRef.f, (s.cat.numRef or s.cat.strRef).f, s.val.numRef.f, ws['A2'].is_date, ws['A2'].number_format)\n",
           writeWorkbook(plan, workDir())});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(),
            "Sales_ a_b 'Sales_ a_b'!$B$1 'Sales_ a_b'!$A$2:$A$3 'Sales_ a_b'!$B$2:$B$3 True yyyy-mm-dd")
      << p.readAllStandardError().toStdString();

  // Two ways to spoil the chart: a table name that matches no sheet, and a last row of 0 below the
  // first row of 1, which leaves nothing to draw.
  for (const auto& broken : {std::function<void(SheetChart&)>([](SheetChart& c) { c.dataSheet = "Elsewhere"; }),
                             std::function<void(SheetChart&)>([](SheetChart& c) { c.lastRow = 0; })}) {
    // A fresh copy each time keeps one fault from carrying into the next case. The new file name
    // matters because Chart.xlsx already exists and could not show that no file was made.
    WorkbookPlan bad = plan;
    bad.fileName = "Broken chart.xlsx";
    broken(bad.sheets[0].charts[0]);
    EXPECT_THROW(writeWorkbook(bad, workDir()), DeskError);
    EXPECT_FALSE(exists("Broken chart.xlsx"));
  }
}

// The empty name and the lone apostrophe both end up as "Sheet", so the second is numbered, and
// the control character in the last name is removed. Lengths are measured through QString because
// an Arabic letter takes two bytes in a std::string.
TEST(SheetNames, AreValidAndUnique) {
  const std::string arabicName = "محمد عبد الرحمن مصطفى إبراهيم حسن";  // 33 characters
  const auto names = sheetNames({"", "'", "Sheet1", "sheet1", arabicName, arabicName, "a\x01z"});
  EXPECT_EQ(names[0], "Sheet");
  EXPECT_EQ(names[1], "Sheet (2)");
  EXPECT_EQ(names[2], "Sheet1");
  EXPECT_EQ(names[3], "sheet1 (2)");
  EXPECT_EQ(QString::fromStdString(names[4]).size(), 31);
  EXPECT_EQ(QString::fromStdString(names[5]), QString::fromStdString(arabicName).left(27) + " (2)");
  EXPECT_EQ(names[6], "az");
}

// Separators, control characters and a byte that is not valid UTF-8 each become an underscore, and
// ".." gets a prefix so it cannot mean the parent folder.
TEST(SafeFileNames, StayOneNameInTheFolder) {
  EXPECT_EQ(safeFileName("History of a/b\\c.xlsx"), "History of a_b_c.xlsx");
  EXPECT_EQ(safeFileName(".."), "_..");
  EXPECT_EQ(safeFileName(std::string("a\nb\x7f\xff.pdf")), "a_b__.pdf");
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "م";  // 400 bytes
  const std::string safe = safeFileName("History of " + longName + ".xlsx");
  // 255 bytes is the usual limit for one file name. The cut has to come out of the middle so that
  // the extension survives.
  EXPECT_LE(safe.size(), 255u);
  EXPECT_EQ(safe.substr(safe.size() - 5), ".xlsx");
  // A cut through the middle of a two-byte letter would turn into a replacement character on the
  // way through QString, and the texts would differ.
  EXPECT_TRUE(QString::fromStdString(safe).toStdString() == safe);  // still UTF-8
}

// A good workbook is written first so that the failed second write has something to damage. The
// failure is confined to the inner block, which ends before the files are read back.
TEST_F(ExportsTest, AFailedWriteLeavesTheEarlierFileWholeAndNoScratch) {
  students();
  const WorkbookPlan plan = Exports(clock()).allStudents("All", "All");
  const QString path = writeWorkbook(plan, workDir());
  const std::string before = testing::readFile(path.toStdString());
  {
    testing::WritesFail full(1000);
    try {
      writeWorkbook(plan, workDir());
      ADD_FAILURE() << "the write should fail";
    } catch (const DeskError& e) {
      EXPECT_NE(e.full().find("File too large"), std::string::npos) << e.full();
    }
  }
  EXPECT_EQ(testing::readFile(path.toStdString()), before);
  std::size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(work())) files += f.is_regular_file();
  // One regular file means the failed attempt left no partial or temporary file beside the
  // workbook.
  EXPECT_EQ(files, 1u);
}

// The double takes part just within the inner block. It is declared outside so that it outlives
// the Use object and can be examined afterwards.
TEST_F(ExportsTest, AWorkbookIsPutInPlaceDurably) {
  students();
  store::FileSystemDouble disk;
  {
    store::file::Use use(disk);
    writeWorkbook(Exports(clock()).allStudents("All", "All"), workDir());
  }
  EXPECT_TRUE(testing::placedDurably(disk, "/Students of All Teachers in All Stages until 05-03-2025.xlsx"));
}

// A write through the link would overwrite victim.txt. The workbook has to take the link's own
// place, so the victim keeps its text and the path is no longer a link.
TEST_F(ExportsTest, ALinkInTheFilesPlaceIsReplacedNotFollowed) {
  const std::string victim = dir.path() + "/victim.txt";
  testing::writeFile(victim, "keep");
  std::filesystem::create_symlink(victim, work() + "/History of 05-03-2025.xlsx");
  writeWorkbook(historyWorkbook("History of 05-03-2025.xlsx", {}), workDir());
  EXPECT_EQ(testing::readFile(victim), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(work() + "/History of 05-03-2025.xlsx"));
}

// First a move whose write fails, then the same move with writing possible, then a repeat that
// finds nothing left to move.
TEST_F(ExportsTest, TheStageMoveChangesOnlyThatStageInOneWrite) {
  Management m;
  Student a = student("1", "A", "Third Prep");
  a.branch = "Nasr";
  m.addStudent(a);
  m.addStudent(student("2", "B", "Third Prep"));
  m.addStudent(student("3", "C", "Second Prep"));
  {
    testing::WritesFail full(0);
    EXPECT_THROW(moveStage("Third Prep", "First Secondry"), store::StoreError);
  }
  // Both students are still in the old stage: the failed move must not leave one moved and one
  // behind.
  EXPECT_EQ(Management().filterStudents("stage", "Third Prep").size(), 2u);
  EXPECT_EQ(moveStage("Third Prep", "First Secondry"), 2u);
  const auto moved = Management().filterStudents("stage", "First Secondry");
  ASSERT_EQ(moved.size(), 2u);
  // The move changes the stage and has to carry the other fields along. This expects student "1",
  // the one given a branch above, to come first in the filtered list.
  EXPECT_EQ(moved[0].branch, "Nasr");
  EXPECT_EQ(Management().filterStudents("stage", "Second Prep").size(), 1u);
  EXPECT_EQ(moveStage("Third Prep", "First Secondry"), 0u);
}

}  // namespace
}  // namespace ordavo
