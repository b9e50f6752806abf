#include "classes/rooms/session_workbooks.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <unordered_set>
#include <variant>

#include "classes/common/clock.h"
#include "classes/common/decimal_text.h"
#include "classes/common/variables.h"
#include "classes/rooms/session_entries.h"
#include "store/file.h"

namespace ordavo {

namespace fs = std::filesystem;

std::vector<SessionLine> sessionLines(const Room& room) {
  std::vector<SessionLine> lines;
  lines.reserve(room.attendance.size());
  for (const auto& [key, entry] : room.attendance) {
    SessionLine line;
    if (const Student* s = entryStudent(entry)) {
      line.name = s->name;
      line.phone = s->phone;
      line.parent = s->parrentPhone;
      line.id = s->cardId;
      line.stage = s->stage;
      line.branch = s->branch;
      line.assignDate = s->assignDate;
      line.parrentJob = s->parrentJob;
      line.teachers.assign(s->teachers.begin(), s->teachers.end());
      line.school = s->school.isText() ? s->school.asText() : "";
    } else {
      line.id = cardIdOf(key);
    }
    line.price = entryPrice(entry);
    line.mark = entryText(entry, "mark").value_or("");
    line.note = entryNote(entry);
    line.centerPercentage = entryText(entry, "centerPrice");
    line.mrPrice = entryText(entry, "mrPrice");
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string sessionTitle(const Room& room, const QDateTime& now) {
  return room.name + " " + room.teacher.name + " " + room.stage + " " +
         Clock::dayMonthYear(now).toStdString();
}

std::string sessionFileTitle(const std::string& title) {
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') {
      out += '-';
    } else if (u < 0x20 || u == 0x7f) {
      out += ' ';
    } else if (c == '.' && !out.empty() && out.back() == '.') {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

using Cell = std::variant<std::string, double>;
using Sheet = std::vector<std::vector<Cell>>;

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out;
}

double numberOr0(const std::optional<std::string>& text) {
  return text ? parseDecimal(*text).value_or(0.0) : 0.0;
}

double amountOrThrow(const std::string& text, const std::string& what, const SessionLine& line) {
  if (const auto v = parseDecimal(text)) return *v;
  throw WorkbookError("The " + what + " of " + line.name + " (" + line.id + ") is not a number: \"" +
                      text + "\"");
}

// The three totals over the session's entries: fees, teacher's shares and
// center's shares. A share that is missing is the room's; one that is not a
// number counts as 0. An entry without a fee was paid nothing for and adds
// to none of them.
struct Totals {
  double fees = 0, teacher = 0, center = 0;
};

Totals totalsOf(const std::vector<SessionLine>& lines, const Room& room) {
  Totals t;
  const double roomPrice = parseDecimal(room.price).value_or(0.0);
  const double roomShare = parseDecimal(room.centerPercentage).value_or(0.0);
  for (const SessionLine& line : lines) {
    if (line.price.empty()) continue;
    t.fees += amountOrThrow(line.price, "fee", line);
    t.teacher += line.mrPrice ? numberOr0(line.mrPrice) : roomPrice - roomShare;
    t.center += line.centerPercentage ? numberOr0(line.centerPercentage) : roomShare;
  }
  return t;
}

// Writes `sheet` as "Sheet1", the only sheet of the workbook `fileName` in
// `workDir`: into a scratch file beside it first, synced and renamed over the
// target once whole.
void writeSheet(const QString& workDir, const std::string& fileName, const Sheet& sheet) {
  const std::string failed = "Could not write \"" + fileName + "\": ";
  std::error_code ec;
  const fs::path base = fs::canonical(fs::path(workDir.toStdU16String()), ec);
  if (ec) throw WorkbookError(failed + ec.message());
  if (fileName.size() > 255) throw WorkbookError(failed + "the name is too long");
  const fs::path target = base / fs::path(std::u8string(fileName.begin(), fileName.end()));
  if (target.parent_path() != base) throw WorkbookError(failed + "the name is not a file name");

  std::string scratchFolder = base.string();
  const auto write = [&](const std::string& temp) -> std::string {
    lxw_workbook_options options{};
    options.tmpdir = scratchFolder.data();
    lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
    if (!book) return "the workbook could not be started";
    lxw_worksheet* ws = workbook_add_worksheet(book, "Sheet1");
    lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (std::size_t r = 0; r < sheet.size() && err == LXW_NO_ERROR; ++r) {
      for (std::size_t c = 0; c < sheet[r].size() && err == LXW_NO_ERROR; ++c) {
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        if (const auto* text = std::get_if<std::string>(&sheet[r][c])) {
          // An empty text cell would be dropped by the writer; it stays blank.
          if (!text->empty()) err = worksheet_write_string(ws, row, col, text->c_str(), nullptr);
        } else {
          err = worksheet_write_number(ws, row, col, std::get<double>(sheet[r][c]), nullptr);
        }
      }
    }
    if (err != LXW_NO_ERROR) {
      lxw_workbook_free(book);
      return lxw_strerror(err);
    }
    errno = 0;
    err = workbook_close(book);  // frees the workbook either way
    if (err != LXW_NO_ERROR) {
      const int reason = errno;  // the file system's, when it refused
      return std::string(lxw_strerror(err)) + (reason ? std::string(" (") + std::strerror(reason) + ")" : "");
    }
    return {};
  };
  try {
    // For the teacher to take and open: readable as workbooks always were.
    store::file::replaceDurablyWith(target.string(), 0644, write);
  } catch (const store::FileError& e) {
    throw WorkbookError(failed + e.reason());
  }
}

}  // namespace

std::string exportToExcel(const std::vector<SessionLine>& lines, const std::string& title,
                          const Room& room, const QString& workDir) {
  Sheet sheet;
  sheet.push_back({"Name", "Phone", "Price", "Mark", "Note"});
  const auto roomShare = room.centerPercentage;
  for (const SessionLine& line : lines) {
    if (line.price.empty()) {  // nothing paid: no teacher's part
      sheet.push_back({line.name, line.phone, std::string(), line.mark, line.note});
      continue;
    }
    const double fee = amountOrThrow(line.price, "fee", line);
    const double share = amountOrThrow(line.centerPercentage.value_or(roomShare), "center's share", line);
    sheet.push_back({line.name, line.phone, formatDecimal(fee - share), line.mark, line.note});
  }
  const Totals totals = totalsOf(lines, room);
  sheet.push_back({std::string("Total :"), totals.fees, std::string("Mr Total: "), totals.teacher});
  writeSheet(workDir, "Mr " + sessionFileTitle(title) + ".xlsx", sheet);
  // The teacher's file is what the session needs; a center's file that
  // cannot be written (a name too long for it alone) must not keep the
  // session from ending.
  try {
    exportCenterExcell(lines, title, room, workDir);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

void exportCenterExcell(const std::vector<SessionLine>& lines, const std::string& title,
                        const Room& room, const QString& workDir) {
  Sheet sheet;
  sheet.push_back({"ID", "Name", "Phone", "Parent", "Stage", "Branch", "Assign Date", "Parent Job",
                   "School", "Teachers", "Price", "Attendance", "Mark", "Note"});
  std::unordered_set<std::string> came;
  for (const SessionLine& line : lines) {
    sheet.push_back({line.id, line.name, line.phone, line.parent, line.stage, line.branch,
                     line.assignDate, line.parrentJob, line.school, joined(line.teachers),
                     line.price, std::string("true"), line.mark, line.note});
    came.insert(line.phone);
  }
  const Totals totals = totalsOf(lines, room);
  sheet.push_back({std::string("Total :"), totals.fees, std::string("Mr Total: "), totals.teacher,
                   std::string("Center Total: "), totals.center});

  const Variables v;
  for (const auto& [key, entry] : v.students.entries()) {
    const Student* s = entry.value.record<Student>();
    if (!s || s->stage != room.stage || came.count(s->phone)) continue;
    if (std::find(s->teachers.begin(), s->teachers.end(), room.teacher.name) == s->teachers.end())
      continue;
    sheet.push_back({s->cardId, s->name, s->phone, s->parrentPhone, s->stage, s->branch,
                     s->assignDate, s->parrentJob, s->school.isText() ? s->school.asText() : "",
                     joined(std::vector<std::string>(s->teachers.begin(), s->teachers.end())),
                     std::string(), std::string("false"), std::string()});
  }
  writeSheet(workDir, "Center " + sessionFileTitle(title) + ".xlsx", sheet);
}

}  // namespace ordavo
