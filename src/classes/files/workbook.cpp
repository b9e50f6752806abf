#include "classes/files/workbook.h"

#include <QSet>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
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

}  // namespace

const std::string& SheetCell::text() const {
  static const std::string none;
  return isNumber() ? none : std::get<std::string>(value_);
}

std::ostream& operator<<(std::ostream& out, const SheetCell& cell) {
  if (cell.isNumber()) return out << cell.number();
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
    // In constant-memory mode every sheet takes its rows in order; sheets
    // are written one after another.
    for (std::size_t i = 0; i < plan.sheets.size(); ++i) {
      lxw_worksheet* sheet = workbook_add_worksheet(book, names[i].c_str());
      if (!sheet) return fail("the sheet \"" + names[i] + "\" could not be added");
      const auto& rows = plan.sheets[i].rows;
      std::string scratch;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
          const SheetCell& cell = rows[r][c];
          const auto row = static_cast<lxw_row_t>(r);
          const auto col = static_cast<lxw_col_t>(c);
          lxw_error err = LXW_NO_ERROR;
          if (cell.isNumber()) {
            err = worksheet_write_number(sheet, row, col, cell.number(), nullptr);
          } else if (!cell.text().empty()) {
            err = worksheet_write_string(sheet, row, col, cellText(cell.text(), scratch), nullptr);
          }
          if (err != LXW_NO_ERROR) return fail(lxw_strerror(err));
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
