// Workbooks as the desk's reports lay them out: named sheets of text rows,
// written with libxlsxwriter in its constant-memory mode (rows go out in
// order, so a workbook of any size needs little memory). A plan is built from
// the boxes first and written afterwards, so the writing can run away from
// the boxes.
#pragma once

#include <QDir>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace ordavo {

// What one sheet holds at the most.
inline constexpr std::size_t kSheetMostRows = 1'048'576;
inline constexpr std::size_t kSheetMostColumns = 16'384;

using WorkbookRow = std::vector<std::string>;

struct WorkbookSheet {
  std::string name;
  std::vector<WorkbookRow> rows;  // every cell a text cell; "" leaves the cell empty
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

// Writes the plan into `workDir` and returns the file's full path. Throws
// ReportError with the writer's or the system's reason.
QString writeWorkbook(const WorkbookPlan& plan, const QString& workDir = QDir::currentPath());

}  // namespace ordavo
