#include "classes/files/workbook.h"

#include <QSet>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

#include "classes/files/report_files.h"

namespace ordavo {

namespace {

static_assert(kSheetMostRows == LXW_ROW_MAX && kSheetMostColumns == LXW_COL_MAX);

constexpr int kSheetNameMax = 31;  // UTF-16 units, as spreadsheets count them

QString cleanSheetName(const QString& wanted) {
  QString name;
  name.reserve(wanted.size());
  for (QChar c : wanted) {
    if (c.category() == QChar::Other_Control) continue;
    if (QStringLiteral("[]:*?/\\").contains(c)) {
      name += QLatin1Char('_');
    } else {
      name += c;
    }
  }
  while (name.startsWith(QLatin1Char('\''))) name.remove(0, 1);
  while (name.endsWith(QLatin1Char('\''))) name.chop(1);
  if (name.trimmed().isEmpty()) name = QStringLiteral("Sheet");
  return name;
}

// The first `units` UTF-16 units of `s`, never splitting a surrogate pair, and
// without an apostrophe left at the end.
QString firstUnits(const QString& s, int units) {
  if (s.size() <= units) return s;
  int n = units;
  if (n > 0 && s.at(n - 1).isHighSurrogate()) --n;
  QString out = s.left(n);
  while (out.endsWith(QLatin1Char('\''))) out.chop(1);
  return out;
}

// Whether `text` can go into a cell as it is: well-formed UTF-8 without the
// control characters XML cannot carry, and no longer than a cell holds.
bool cellReady(const std::string& text) {
  if (text.size() > 32767) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++p;
      continue;
    }
    int n;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and U+FFFE/U+FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) {
      return false;
    }
    p += n + 1;
  }
  return true;
}

// A cell's text as a workbook may hold it: bytes that are not UTF-8 become
// U+FFFD, control characters that XML cannot carry are dropped, and the text
// is cut at the 32,767 characters a cell holds. `scratch` receives the
// cleaned copy when one is needed.
const char* cellText(const std::string& text, std::string& scratch) {
  if (cellReady(text)) return text.c_str();
  QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  q.removeIf([](QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
  });
  if (q.size() > 32767) q.truncate(q.at(32766).isHighSurrogate() ? 32766 : 32767);
  scratch = q.toStdString();
  return scratch.c_str();
}

constexpr const char* kDateFormat = "yyyy-mm-dd";  // a date cell's when its column has none

// How many characters a text takes on one line: its longest line's code
// points.
std::size_t shownLength(const std::string& text) {
  std::size_t longest = 0;
  std::size_t line = 0;
  for (const unsigned char c : text) {
    if (c == '\n') {
      line = 0;
    } else if ((c & 0xC0) != 0x80) {
      longest = std::max(longest, ++line);
    }
  }
  return longest;
}

// A number as a format of zeros, "#,##0" and decimals shows it (near
// enough for a column's width); the general format as up to ten digits.
std::string shownNumber(double n, const std::string& format) {
  char buf[64];
  const std::string first = format.substr(0, format.find(';'));
  if (first.empty() || first == "General") {
    std::snprintf(buf, sizeof buf, "%.10g", n);
    return buf;
  }
  int decimals = 0;
  if (const auto dot = first.find('.'); dot != std::string::npos) {
    for (std::size_t i = dot + 1; i < first.size() && (first[i] == '0' || first[i] == '#'); ++i) ++decimals;
  }
  std::snprintf(buf, sizeof buf, "%.*f", decimals, n);
  std::string out = buf;
  if (first.find(',') != std::string::npos) {
    const std::size_t start = out[0] == '-' ? 1 : 0;
    std::size_t end = out.find('.');
    if (end == std::string::npos) end = out.size();
    std::string grouped = out.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
      if (i > start && (end - i) % 3 == 0) grouped += ',';
      grouped += out[i];
    }
    return grouped + out.substr(end);
  }
  return out;
}

// The widths (in characters) that show every cell of each column whole,
// with a margin, and room for the filter's button on the header.
std::vector<double> fittedWidths(const WorkbookSheet& sheet) {
  std::vector<std::size_t> longest;
  const auto& formats = sheet.layout.columnFormats;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const WorkbookRow& row = sheet.rows[r];
    if (longest.size() < row.size()) longest.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const SheetCell& cell = row[c];
      const std::string format = c < formats.size() ? formats[c] : "";
      std::size_t n = 0;
      if (cell.isNumber()) {
        n = shownNumber(cell.number(), format).size();
      } else if (cell.isDate()) {
        n = format.empty() ? std::strlen(kDateFormat) : format.size();
      } else {
        n = shownLength(cell.text()) + (r == 0 && sheet.layout.headerRow ? 3 : 0);
      }
      longest[c] = std::max(longest[c], n);
    }
  }
  std::vector<double> widths;
  for (const std::size_t n : longest) widths.push_back(std::clamp(static_cast<double>(n) + 2.0, 6.0, 80.0));
  return widths;
}

// Draws `planned` over `sheet`, its data on the sheet written as `dataSheet`.
// Returns "" or why it could not.
std::string addChart(lxw_workbook* book, lxw_worksheet* sheet, const SheetChart& planned,
                     const std::string& dataSheet) {
  uint8_t type = LXW_CHART_LINE;
  if (planned.kind == SheetChart::Kind::Column) type = LXW_CHART_COLUMN;
  if (planned.kind == SheetChart::Kind::Bar) type = LXW_CHART_BAR;
  lxw_chart* chart = workbook_add_chart(book, type);
  if (!chart) return "the chart \"" + planned.title + "\" could not be added";
  const auto first = static_cast<lxw_row_t>(planned.firstRow);
  const auto last = static_cast<lxw_row_t>(planned.lastRow);
  const auto categories = static_cast<lxw_col_t>(planned.categoryColumn);
  for (const std::size_t column : planned.valueColumns) {
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (!series) return "a series of \"" + planned.title + "\" could not be added";
    const auto col = static_cast<lxw_col_t>(column);
    chart_series_set_categories(series, dataSheet.c_str(), first, categories, last, categories);
    chart_series_set_values(series, dataSheet.c_str(), first, col, last, col);
    chart_series_set_name_range(series, dataSheet.c_str(), static_cast<lxw_row_t>(planned.headerRow), col);
    if (planned.kind == SheetChart::Kind::Line) chart_series_set_marker_type(series, LXW_CHART_MARKER_CIRCLE);
  }
  if (!planned.title.empty()) chart_title_set_name(chart, planned.title.c_str());
  // The writer names a chart's axes by where they lie: a bar chart's
  // categories run up its y axis and its values along its x axis.
  lxw_chart_axis* categoryAxis = planned.kind == SheetChart::Kind::Bar ? chart->y_axis : chart->x_axis;
  lxw_chart_axis* valueAxis = planned.kind == SheetChart::Kind::Bar ? chart->x_axis : chart->y_axis;
  if (!planned.categoryTitle.empty()) chart_axis_set_name(categoryAxis, planned.categoryTitle.c_str());
  if (!planned.valueTitle.empty()) chart_axis_set_name(valueAxis, planned.valueTitle.c_str());
  if (!planned.valueFormat.empty()) chart_axis_set_num_format(valueAxis, planned.valueFormat.c_str());
  // Spreadsheets do not all take a date axis' format from its cells: it is
  // said on the axis itself.
  if (!planned.categoryFormat.empty()) chart_axis_set_num_format(categoryAxis, planned.categoryFormat.c_str());
  // The categories' labels stay below the plot when values fall below zero.
  if (planned.kind != SheetChart::Kind::Bar) chart_axis_set_label_position(categoryAxis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
  // A day a branch sent nothing is a gap in its line, not a fall to zero.
  chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
  chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
  lxw_chart_options where{};
  where.x_scale = planned.width / 480.0;  // the writer's chart is 480 by 288
  where.y_scale = planned.height / 288.0;
  const lxw_error err = worksheet_insert_chart_opt(sheet, static_cast<lxw_row_t>(planned.atRow),
                                                   static_cast<lxw_col_t>(planned.atColumn), chart, &where);
  return err == LXW_NO_ERROR ? "" : lxw_strerror(err);
}

}  // namespace

const std::string& SheetCell::text() const {
  static const std::string none;
  return isText() ? std::get<std::string>(value_) : none;
}

std::ostream& operator<<(std::ostream& out, const SheetCell& cell) {
  if (cell.isNumber()) return out << cell.number();
  if (cell.isDate()) {
    char buf[16];
    const SheetDate d = cell.date();
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return out << buf;
  }
  return out << '"' << cell.text() << '"';
}

WorkbookPlan newWorkbook(std::string fileName) {
  WorkbookPlan plan;
  plan.fileName = std::move(fileName);
  plan.sheets.push_back({"Sheet1", {}});
  return plan;
}

std::vector<std::string> sheetNames(const std::vector<std::string>& wanted) {
  QSet<QString> taken{QStringLiteral("history")};
  std::vector<std::string> out;
  out.reserve(wanted.size());
  for (const std::string& w : wanted) {
    const QString clean = cleanSheetName(QString::fromUtf8(w.data(), static_cast<qsizetype>(w.size())));
    QString name = firstUnits(clean, kSheetNameMax);
    for (int n = 2; taken.contains(name.toCaseFolded()); ++n) {
      const QString suffix = QStringLiteral(" (%1)").arg(n);
      name = firstUnits(clean, kSheetNameMax - static_cast<int>(suffix.size())) + suffix;
    }
    taken.insert(name.toCaseFolded());
    out.push_back(name.toStdString());
  }
  return out;
}

QString writeWorkbook(const WorkbookPlan& plan, const QString& workDir) {
  std::vector<std::string> wanted;
  wanted.reserve(plan.sheets.size());
  for (const WorkbookSheet& s : plan.sheets) wanted.push_back(s.name);
  const std::vector<std::string> names = sheetNames(wanted);
  for (const WorkbookSheet& s : plan.sheets) {
    if (s.rows.size() > kSheetMostRows) throw DeskError("Too many rows for one sheet", s.name);
    for (const WorkbookRow& r : s.rows) {
      if (r.size() > kSheetMostColumns) throw DeskError("Too many columns for one sheet", s.name);
    }
  }
  // A chart names its data's sheet as the plan does; the workbook knows it
  // by the name it is written under.
  const auto writtenName = [&](const std::string& wanted) -> const std::string& {
    for (std::size_t i = 0; i < plan.sheets.size(); ++i) {
      if (plan.sheets[i].name == wanted) return names[i];
    }
    throw DeskError("A chart's data is on no sheet", wanted);
  };
  for (const WorkbookSheet& s : plan.sheets) {
    for (const SheetChart& chart : s.charts) {
      writtenName(chart.dataSheet);
      if (chart.lastRow < chart.firstRow || chart.lastRow >= kSheetMostRows) {
        throw DeskError("A chart has no rows to draw", chart.title);
      }
    }
  }

  return writeIntoFolder(workDir, plan.fileName, [&](const std::string& path) -> std::string {
    // libxlsxwriter's row scratch files go beside the workbook.
    std::string scratchDir = std::filesystem::path(path).parent_path().string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratchDir.data();
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    if (!book) return "the workbook could not be started";
    auto fail = [book](const std::string& why) {
      lxw_workbook_free(book);
      return why;
    };
    // One format per number format, shared by every cell that shows so.
    std::map<std::string, lxw_format*> formats;
    const auto formatFor = [&](const std::string& numberFormat) -> lxw_format* {
      if (numberFormat.empty()) return nullptr;
      lxw_format*& f = formats[numberFormat];
      if (!f) {
        f = workbook_add_format(book);
        format_set_num_format(f, numberFormat.c_str());
      }
      return f;
    };
    // In constant-memory mode every sheet takes its rows in order; sheets
    // are written one after another.
    for (std::size_t i = 0; i < plan.sheets.size(); ++i) {
      lxw_worksheet* sheet = workbook_add_worksheet(book, names[i].c_str());
      if (!sheet) return fail("the sheet \"" + names[i] + "\" could not be added");
      const WorkbookSheet& planned = plan.sheets[i];
      const SheetLayout& layout = planned.layout;
      const auto& rows = planned.rows;
      if (layout.rightToLeft) worksheet_right_to_left(sheet);
      if (layout.printWide) {
        worksheet_set_landscape(sheet);
        worksheet_fit_to_pages(sheet, 1, 0);
      }
      if (layout.fitColumns) {
        const std::vector<double> widths = fittedWidths(planned);
        for (std::size_t c = 0; c < widths.size(); ++c) {
          const auto col = static_cast<lxw_col_t>(c);
          worksheet_set_column(sheet, col, col, widths[c], nullptr);
        }
      }
      if (layout.headerRow && !rows.empty()) {
        std::size_t columns = 0;
        for (const WorkbookRow& r : rows) columns = std::max(columns, r.size());
        worksheet_freeze_panes(sheet, 1, 0);
        if (columns > 0) {
          const lxw_error err = worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size() - 1),
                                                     static_cast<lxw_col_t>(columns - 1));
          if (err != LXW_NO_ERROR) return fail(lxw_strerror(err));
        }
      }
      std::vector<lxw_format*> numberFormats, dateFormats;
      for (const std::string& f : layout.columnFormats) {
        numberFormats.push_back(formatFor(f));
        dateFormats.push_back(formatFor(f.empty() ? kDateFormat : f));
      }
      std::string scratch;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
          const SheetCell& cell = rows[r][c];
          const auto row = static_cast<lxw_row_t>(r);
          const auto col = static_cast<lxw_col_t>(c);
          lxw_error err = LXW_NO_ERROR;
          if (cell.isNumber()) {
            err = worksheet_write_number(sheet, row, col, cell.number(),
                                         c < numberFormats.size() ? numberFormats[c] : nullptr);
          } else if (cell.isDate()) {
            const SheetDate d = cell.date();
            lxw_datetime when{d.year, d.month, d.day, 0, 0, 0.0};
            err = worksheet_write_datetime(sheet, row, col, &when,
                                           c < dateFormats.size() ? dateFormats[c] : formatFor(kDateFormat));
          } else if (!cell.text().empty()) {
            err = worksheet_write_string(sheet, row, col, cellText(cell.text(), scratch), nullptr);
          }
          if (err != LXW_NO_ERROR) return fail(lxw_strerror(err));
        }
      }
      for (const SheetChart& chart : planned.charts) {
        if (const std::string why = addChart(book, sheet, chart, writtenName(chart.dataSheet)); !why.empty()) {
          return fail(why);
        }
      }
    }
    errno = 0;
    const lxw_error err = workbook_close(book);  // frees the workbook either way
    if (err == LXW_NO_ERROR) return {};
    std::string why = lxw_strerror(err);
    if (errno != 0) why += std::string(": ") + std::strerror(errno);
    return why;
  });
}

}  // namespace ordavo
