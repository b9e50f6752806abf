// Workbooks as the desk's reports lay them out: named sheets of rows of text
// and number cells, written with libxlsxwriter in its constant-memory mode
// (rows go out in order, so a workbook of any size needs little memory).
// Every workbook the program writes goes through here. A plan is built from
// the boxes first and written afterwards, so the writing can run away from
// the boxes.
#pragma once

#include <QDir>
#include <QString>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

namespace ordavo {

// What one sheet holds at the most.
inline constexpr std::size_t kSheetMostRows = 1'048'576;
inline constexpr std::size_t kSheetMostColumns = 16'384;

// One cell: a text, or a number (ofNumber). The empty text leaves the cell
// empty.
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
  bool isNumber() const { return std::holds_alternative<double>(value_); }
  // The text of a text cell; "" for a number.
  const std::string& text() const;
  // The number of a number cell; 0 for a text.
  double number() const { return isNumber() ? std::get<double>(value_) : 0.0; }
  bool operator==(const SheetCell&) const = default;

 private:
  std::variant<std::string, double> value_;
};

// A text cell as its text in quotes, a number cell as its number.
std::ostream& operator<<(std::ostream& out, const SheetCell& cell);

using WorkbookRow = std::vector<SheetCell>;

struct WorkbookSheet {
  std::string name;
  std::vector<WorkbookRow> rows;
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
// reason as its detail.
QString writeWorkbook(const WorkbookPlan& plan, const QString& workDir = QDir::currentPath());

}  // namespace ordavo
