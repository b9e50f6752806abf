// The roll-up's sheet of charts: the charts stacked at the top, the tables
// they draw side by side below them, each table a category column and one
// column per series.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "classes/files/workbook.h"

namespace ordavo::central {

// A table for one chart: a row per category, a column per series; a
// category a series has no value for stays empty.
struct ChartTable {
  WorkbookRow header;        // the category column's name, then each series'
  std::vector<WorkbookRow> rows;
  std::vector<std::string> formats;  // each column's number format
};

// (series, category, value) read from a sheet's rows, gathered into a
// table with one column per series (in name order) and one row per
// category (in order).
struct SeriesPoint {
  std::string series;
  SheetCell category;
  double value = 0;
};
ChartTable pivotTable(std::string categoryName, std::string categoryFormat,
                      std::string valueFormat, const std::vector<SeriesPoint>& points);

class ChartBoard {
 public:
  explicit ChartBoard(std::string sheetName) : name_(std::move(sheetName)) {}

  // Adds `table` and a chart of every one of its value columns; `chart`
  // gives the kind, titles and value format, the board the ranges and the
  // place. A table without rows gets no chart.
  void add(ChartTable table, SheetChart chart);

  // The sheet, laid out.
  WorkbookSheet sheet(bool rightToLeft) const;

 private:
  std::string name_;
  std::vector<std::pair<ChartTable, SheetChart>> parts_;
};

}  // namespace ordavo::central
