/*
 * Turns loose (series, category, value) points into tables and lays the tables out on one sheet
 * below their charts. pivotTable builds a table, add keeps it beside its chart's settings, and
 * sheet works in two passes over these pairs. The first pass counts the charts and finds the
 * longest table, which fixes the row the tables start on; the second writes the cells and gives
 * each chart its ranges and place.
 */
#include "chart_board.h"

#include <algorithm>
#include <set>

namespace ordavo::central {

namespace {

// Categories in order: dates by day, texts by their bytes.
struct CategoryOrder {
  bool operator()(const SheetCell& a, const SheetCell& b) const {
    // A date sorts before a cell that is none, so the lines below compare two dates or two
    // non-dates.
    if (a.isDate() != b.isDate()) return a.isDate();
    if (a.isDate()) return a.date() < b.date();
    return a.text() < b.text();
  }
};

constexpr std::size_t kChartRows = 17;  // a chart's 320 pixels and a row of space

}  // namespace

ChartTable pivotTable(std::string categoryName, std::string categoryFormat, std::string valueFormat,
                      const std::vector<SeriesPoint>& points) {
  std::set<std::string> names;
  std::map<SheetCell, std::map<std::string, double>, CategoryOrder> byCategory;
  for (const SeriesPoint& p : points) {
    names.insert(p.series);
    // Points with the same series and category add up: 40 and 25 give one cell of 65.
    byCategory[p.category][p.series] += p.value;
  }
  ChartTable t;
  t.header.push_back(std::move(categoryName));
  t.formats.push_back(std::move(categoryFormat));
  for (const std::string& n : names) {
    t.header.push_back(n);
    t.formats.push_back(valueFormat);
  }
  for (const auto& [category, values] : byCategory) {
    WorkbookRow row{category};
    for (const std::string& n : names) {
      const auto it = values.find(n);
      // A pair without points stays an empty cell, which keeps it apart from a sum of 0.
      row.push_back(it == values.end() ? SheetCell() : SheetCell::ofNumber(it->second));
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

void ChartBoard::add(ChartTable table, SheetChart chart) { parts_.emplace_back(std::move(table), std::move(chart)); }

WorkbookSheet ChartBoard::sheet(bool rightToLeft) const {
  WorkbookSheet s{name_, {}};
  s.layout.fitColumns = true;
  s.layout.rightToLeft = rightToLeft;
  s.layout.printWide = true;  // the charts are wider than a portrait page
  std::size_t charts = 0;
  std::size_t tallest = 0;
  for (const auto& [table, chart] : parts_) {
    if (!table.rows.empty()) ++charts;
    tallest = std::max(tallest, table.rows.size());
  }
  // The tables start below the last chart: their header row, then the data.
  const std::size_t headerRow = charts * kChartRows;
  // Two charts and tables of 3 and 5 rows give headerRow 34 and 40 rows in all, so put always
  // finds its row.
  s.rows.assign(headerRow + 1 + tallest, WorkbookRow{});
  std::size_t column = 0;
  std::size_t drawn = 0;
  for (const auto& [table, planned] : parts_) {
    const std::size_t width = table.header.size();
    const auto put = [&](std::size_t row, std::size_t col, const SheetCell& cell) {
      WorkbookRow& r = s.rows[row];
      if (r.size() <= col) r.resize(col + 1);
      r[col] = cell;
    };
    for (std::size_t c = 0; c < width; ++c) put(headerRow, column + c, table.header[c]);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      for (std::size_t c = 0; c < table.rows[r].size(); ++c) put(headerRow + 1 + r, column + c, table.rows[r][c]);
    }
    if (s.layout.columnFormats.size() < column + width) s.layout.columnFormats.resize(column + width);
    for (std::size_t c = 0; c < table.formats.size() && c < width; ++c) {
      s.layout.columnFormats[column + c] = table.formats[c];
    }
    if (!table.rows.empty()) {
      SheetChart chart = planned;
      chart.dataSheet = name_;
      chart.headerRow = headerRow;
      chart.firstRow = headerRow + 1;
      chart.lastRow = headerRow + table.rows.size();
      chart.categoryColumn = column;
      if (chart.categoryFormat.empty() && !table.formats.empty()) chart.categoryFormat = table.formats[0];
      chart.valueColumns.clear();
      for (std::size_t c = 1; c < width; ++c) chart.valueColumns.push_back(column + c);
      // An empty table takes up columns but no chart place: the drawn charts sit at rows 0, 17, 34
      // without a gap.
      chart.atRow = drawn++ * kChartRows;
      chart.atColumn = 0;
      s.charts.push_back(std::move(chart));
    }
    column += width + 1;  // a column of space between tables
  }
  return s;
}

}  // namespace ordavo::central
