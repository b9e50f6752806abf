/*
 * Checks readexcel by giving it real files and comparing the rows it returns. Most inputs are made
 * by short Python scripts, either through openpyxl or as hand-written zip parts, and saved in the
 * test's data folder; one comes from exportCenterExcell. The shown helper turns the returned rows
 * into strings that carry both the cell texts and the row width, so a padding mistake fails as
 * clearly as a wrong value. Input that is no readable workbook has to end in a DeskError.
 */
#include "classes/files/workbook_reader.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "classes/rooms/session_workbooks.h"
#include "session_fixture.h"

namespace ordavo {
namespace {

// Runs a Python script with the file's path as its argument.
void python(const std::string& script, const std::string& path) {
  QProcess p;
  // With -c, Python puts "-c" itself in sys.argv[0], so the scripts find the path in sys.argv[1].
  p.start(testing::pythonWithOpenpyxl(), {QStringLiteral("-c"), QString::fromStdString(script), QString::fromStdString(path)});
  // False both when the process could not start and when it runs past a minute. A failed ASSERT
  // leaves only this helper; the calling test carries on.
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Each row as "a|b||c", an empty cell shown as nothing.
std::vector<std::string> shown(const std::vector<WorkbookRow>& rows) {
  std::vector<std::string> out;
  for (const WorkbookRow& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) line += "|";
      line += row[i] ? *row[i] : "";
    }
    // The size is added because trailing empty cells are easy to miscount by eye: three cells with
    // only the last set to x give "||x#3". A cell without a value and one holding an empty text
    // look the same here.
    out.push_back(line + "#" + std::to_string(row.size()));
  }
  return out;
}

class WorkbookReaderTest : public testing::DataFolderTest {};

TEST_F(WorkbookReaderTest, EverySheetsRowsPaddedToTheWidestRow) {
  // GTEST_SKIP returns from the test, so nothing below runs without the interpreter.
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
  const std::string path = dir.file("two.xlsx");
  // Three sheets of different shape: one without any rows, one whose header has 8 cells above rows
  // of 5 and 4, and one whose single value sits in C3.
  python(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active.title = "Empty"
ws = wb.create_sheet("Data")
ws.append(["ID", "Name", "Phone", "Parent", "Stage", "Branch", "Assign Date", "Parent Job"])
ws.append(["1001", "عمر", "01000000001", None, "Third Prep"])
ws.append([1002, 12.5, True, False])
wb.create_sheet("Late")["C3"] = "x"
wb.save(sys.argv[1])
)", path);
  // The rows of all sheets come back as one list, in sheet order, and the empty sheet adds none.
  // Padding goes by sheet: the Data rows are 8 wide, the Late rows 3. The value in C3 brings two
  // blank rows before it, since row numbers are kept. Numbers and booleans arrive as text, 12.5 as
  // "12.5" and True as "true".
  EXPECT_EQ(shown(readexcel(path)),
            (std::vector<std::string>{"ID|Name|Phone|Parent|Stage|Branch|Assign Date|Parent Job#8",
                                      "1001|عمر|01000000001||Third Prep|||#8",
                                      "1002|12.5|true|false||||#8",
                                      "||#3", "||#3", "||x#3"}));
}

// Inline strings, rich text runs, prefixed element names, cells without
// references and gaps in rows: written by hand, as other programs do.
TEST_F(WorkbookReaderTest, InlineStringsAndUncommonForms) {
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 not available";
  const std::string path = dir.file("hand.xlsx");
  // The main part is at book/main.xml, so it can only be found through _rels/.rels. The sheet's
  // target is relative to book/, while that of the shared strings begins at the package root.
  python(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], "w")
z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/main.xml"/></Relationships>')
z.writestr("book/main.xml", '<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="S" sheetId="1" r:id="rS"/></x:sheets></x:workbook>')
z.writestr("book/_rels/main.xml.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/s.xml"/><Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/book/strings.xml"/></Relationships>')
z.writestr("book/strings.xml", '<?xml version="1.0"?><x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:si><x:t>first</x:t></x:si><x:si><x:r><x:t>ri</x:t></x:r><x:r><x:t xml:space="preserve">ch </x:t></x:r></x:si></x:sst>')
z.writestr("book/sheets/s.xml", '<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>'
  '<x:row r="2"><x:c t="inlineStr"><x:is><x:t>in</x:t></x:is></x:c><x:c t="s"><x:v>1</x:v></x:c><x:c r="E2" t="s"><x:v>0</x:v></x:c></x:row>'
  '<x:row><x:c r="B3" t="str"><x:f>A1</x:f><x:v>formula</x:v></x:c><x:c r="C3" s="1"/></x:row>'
  '</x:sheetData></x:worksheet>')
z.close()
)", path);
  // The first row element says r="2", so a blank row comes before it. Its two cells without a
  // reference fall into A and B, and E2 then leaves C and D empty and sets the width to 5. Shared
  // string 1 joins the runs "ri" and "ch " with the space kept. The row without a number follows
  // as row 3, where B3 gives its stored value, not its formula.
  EXPECT_EQ(shown(readexcel(path)),
            (std::vector<std::string>{"||||#5", "in|rich |||first#5", "|formula|||#5"}));
}

TEST_F(WorkbookReaderTest, FilesThatAreNotWorkbooks) {
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 not available";
  // Plain text under a workbook's name, so it is not even a zip archive.
  testing::writeFile(dir.file("notes.xlsx"), "Omar, 01000000001\n");
  // A valid zip archive with no workbook inside.
  python(R"(
import sys, zipfile
zipfile.ZipFile(sys.argv[1], "w").writestr("readme.txt", "hello")
)", dir.file("other.zip"));
  // Here the workbook part exists, but its XML stops in the middle of a tag.
  python(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], "w")
z.writestr("xl/workbook.xml", "<workbook><sheets><sheet")
z.close()
)", dir.file("broken.xlsx"));
  // missing.xlsx is never created, so a file that cannot be opened has to give the same error type
  // as one that cannot be understood.
  for (const char* name : {"notes.xlsx", "other.zip", "broken.xlsx", "missing.xlsx"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(readexcel(dir.file(name)), DeskError);
  }
}

// A session's center workbook comes back with its phones in the third
// column and fees in the eleventh, as the room screen takes them.
TEST_F(WorkbookReaderTest, ReadsTheCentersSessionWorkbook) {
  Room room;
  room.name = "Room 1";
  room.price = "50";
  room.centerPercentage = "20";
  Student s;
  s.name = "Omar";
  s.phone = "01000000001";
  s.cardId = "1001";
  // Attendance is keyed by the card id, and each entry is a map with the student, the price paid
  // and the mark.
  room.attendance = {{store::Value("1001"),
                      store::Value(store::Map{{store::Value("student"), store::Value::of(s)},
                                              {store::Value("price"), store::Value("50")},
                                              {store::Value("mark"), store::Value("17/20")}})}};
  const QString work = QString::fromStdString(dir.path());
  exportCenterExcell(sessionLines(room), "T", room, work);
  const auto rows = readexcel(dir.file("Center T.xlsx"));
  // One student gives three rows: rows[1] is the student's and rows[2] holds the total. Indexes
  // count from 0, so [2] is the third column and [10] the eleventh.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][2], "01000000001");
  EXPECT_EQ(rows[1][10], "50");
  EXPECT_EQ(rows[1][12], "17/20");
  // With a single fee of 50 the total is 50 as well, and the number cell has to read "50", without
  // a decimal part.
  EXPECT_EQ(rows[2][1], "50");  // the fee total, a number cell
}

}  // namespace
}  // namespace ordavo
