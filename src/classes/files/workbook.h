// Workbooks as the desk's reports lay them out: named sheets of rows of text,
// number and date cells, written with libxlsxwriter in its constant-memory mode
// (rows go out in order, so a workbook of any size needs little memory).
// Every workbook the program writes goes through here. A plan is built from
// the boxes first and written afterwards, so the writing can run away from
// the boxes.
#pragma once

#include <QDir>
#include <QString>
#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

namespace ordavo {

// What one sheet holds at the most.
inline constexpr std::size_t kSheetMostRows = 1'048'576;
inline constexpr std::size_t kSheetMostColumns = 16'384;

// A calendar day, as a date cell holds it.
struct SheetDate {
  int year = 1900;
  int month = 1;
  int day = 1;
  auto operator<=>(const SheetDate&) const = default;
};

// One cell: a text, a number (ofNumber) or a date (ofDate). The empty text
// leaves the cell empty.
class SheetCell {
 public:
  SheetCell() = default;
  SheetCell(std::string text) : value_(std::move(text)) {}
  SheetCell(const char* text) : value_(std::string(text)) {}
  static SheetCell ofNumber(double number) {
    SheetCell c;
    c.value_ = number;
    return c;
  }
  static SheetCell ofDate(SheetDate date) {
    SheetCell c;
    c.value_ = date;
    return c;
  }
  bool isNumber() const { return std::holds_alternative<double>(value_); }
  bool isDate() const { return std::holds_alternative<SheetDate>(value_); }
  bool isText() const { return std::holds_alternative<std::string>(value_); }
  // The text of a text cell; "" for a number or a date.
  const std::string& text() const;
  // The number of a number cell; 0 for the others.
  double number() const { return isNumber() ? std::get<double>(value_) : 0.0; }
  // The day of a date cell; 1900-01-01 for the others.
  SheetDate date() const { return isDate() ? std::get<SheetDate>(value_) : SheetDate{}; }
  bool operator==(const SheetCell&) const = default;

 private:
  std::variant<std::string, double, SheetDate> value_;
};

// A text cell as its text in quotes, a number cell as its number, a date
// cell as yyyy-mm-dd.
std::ostream& operator<<(std::ostream& out, const SheetCell& cell);

using WorkbookRow = std::vector<SheetCell>;

// A chart drawn from a table of one sheet: the categories down one column,
// one series per value column, each named by that column's header cell.
// Another series is one more entry in valueColumns.
struct SheetChart {
  enum class Kind { Line, Column, Bar };
  Kind kind = Kind::Line;
  std::string title;
  std::string categoryTitle;
  std::string valueTitle;
  std::string valueFormat;        // the value axis' number format; "" general
  std::string categoryFormat;     // the category axis' number format (dates); "" as the cells
  std::string dataSheet;          // the sheet's name as the plan gives it
  std::size_t headerRow = 0;      // the series' names
  std::size_t firstRow = 1;       // the data, both rows included
  std::size_t lastRow = 1;
  std::size_t categoryColumn = 0;
  std::vector<std::size_t> valueColumns;
  // Where its top left corner sits on the sheet that holds it, and its size
  // in pixels.
  std::size_t atRow = 0;
  std::size_t atColumn = 0;
  int width = 720;
  int height = 320;
};

// How a sheet shows beyond its cells. The defaults leave a plain grid with
// the writer's standard widths.
struct SheetLayout {
  // The number format of each column's number and date cells ("" general;
  // a date cell without one shows as yyyy-mm-dd).
  std::vector<std::string> columnFormats;
  bool fitColumns = false;   // each column as wide as its widest cell shows
  bool headerRow = false;    // the first row frozen and filtering the rows below
  bool rightToLeft = false;  // column A on the right, as Arabic reads
  bool printWide = false;    // printed landscape, scaled to one page wide
};

struct WorkbookSheet {
  std::string name;
  std::vector<WorkbookRow> rows;
  SheetLayout layout = {};
  std::vector<SheetChart> charts = {};  // drawn over this sheet
};

struct WorkbookPlan {
  std::string fileName;              // as the report names it; made safe when written
  std::vector<WorkbookSheet> sheets;  // in order; the first is "Sheet1"
};

// A plan whose first sheet is the empty "Sheet1" every new workbook holds.
WorkbookPlan newWorkbook(std::string fileName);

// The names the sheets get, in order: each one that a sheet cannot hold is
// cleaned (the characters []:*?/\ become "_", apostrophes at either end
// and control characters go, an empty name becomes "Sheet") and shortened
// to 31 characters, and a name already taken (compared without case, as
// spreadsheets do; "History" is reserved) gets " (2)", " (3)", ...
std::vector<std::string> sheetNames(const std::vector<std::string>& wanted);

// Writes the plan into `workDir` (the file name made safe) and returns the
// file's full path. Throws DeskError with the writer's or the system's
// reason as its detail, and before writing when a chart's data sheet is
// not in the plan or it has no rows to draw.
QString writeWorkbook(const WorkbookPlan& plan, const QString& workDir = QDir::currentPath());

}  // namespace ordavo
