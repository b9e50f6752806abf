/*
 * Flattens a room's attendance map into SessionLine records and turns those into two spreadsheets,
 * the teacher's and the center's. sessionLines reads the entries once; both exports and totalsOf
 * then work from the same list. exportToExcel writes the teacher's file and then calls
 * exportCenterExcell itself, so ending a session needs just the one call. The center's export also
 * goes through the stored students to add those who did not attend. Titles pass through
 * sessionFileTitle on their way to a file name.
 */
#include "classes/rooms/session_workbooks.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "classes/common/clock.h"
#include "classes/common/decimal_text.h"
#include "classes/common/variables.h"
#include "classes/files/workbook.h"
#include "classes/rooms/session_entries.h"

namespace ordavo {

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
      // With no student to read, the map's key is the one source of identity left. Name and phone
      // stay empty, but the entry still gets its line and its fee still counts.
      line.id = cardIdOf(key);
    }
    line.price = entryPrice(entry);
    line.mark = entryText(entry, "mark").value_or("");
    line.note = entryNote(entry);
    // Both shares stay optional instead of falling back to "" as the mark does: an absent share is
    // later replaced by the room's, while a stored text that is not a number must not be.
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
    // Where plain char is signed, the bytes of non-ASCII letters are negative and would pass the
    // test for control characters below. As unsigned they are 0x80 or more and are kept.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') {
      out += '-';
    } else if (u < 0x20 || u == 0x7f) {
      // The comparison is with the last character written, so a run of dots of any length shrinks
      // to one: "a/b...c" becomes "a-b.c".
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

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out;
}

// An absent text and one that is not a number both give 0, so a caller that wants the room's share
// for an absent one has to test for it first.
double numberOr0(const std::optional<std::string>& text) {
  return text ? parseDecimal(*text).value_or(0.0) : 0.0;
}

// The message names the student and the card id, so the desk can find the entry to correct.
double amountOrThrow(const std::string& text, const std::string& what, const SessionLine& line) {
  if (const auto v = parseDecimal(text)) return *v;
  throw DeskError("The " + what + " of " + line.name + " (" + line.id + ") is not a number: \"" + text +
                  "\"");
}

// The three totals over the session's entries: fees, teacher's shares and
// center's shares. A share that is missing is the room's; one that is not a
// number counts as 0. An entry without a fee was paid nothing for and adds
// to none of them.
struct Totals {
  double fees = 0, teacher = 0, center = 0;
};

// Each entry adds to the three sums independently. With a room price of 100 and a room share of
// 30, an entry with a fee of 80 and no shares of its own adds 80 to fees, 70 to teacher and 30 to
// center.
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

// Writes the one-sheet workbook through the shared writer. A name too long
// for the file system is refused rather than shortened: the desk is told
// the file is missing, not handed a file under another name.
void writeSession(const WorkbookPlan& plan, const QString& workDir) {
  const std::string failed = "Could not write \"" + plan.fileName + "\": ";
  // size() counts bytes, so a letter that takes two bytes in UTF-8 uses up two of the 255.
  if (plan.fileName.size() > 255) throw DeskError(failed + "the name is too long");
  try {
    writeWorkbook(plan, workDir);
  } catch (const DeskError& e) {
    throw DeskError(failed + (e.detail().empty() ? std::string(e.what()) : e.detail()));
  }
}

}  // namespace

std::string exportToExcel(const std::vector<SessionLine>& lines, const std::string& title,
                          const Room& room, const QString& workDir) {
  WorkbookPlan plan = newWorkbook("Mr " + sessionFileTitle(title) + ".xlsx");
  std::vector<WorkbookRow>& sheet = plan.sheets.front().rows;
  sheet.push_back({"Name", "Phone", "Price", "Mark", "Note"});
  const auto roomShare = room.centerPercentage;
  for (const SessionLine& line : lines) {
    if (line.price.empty()) {  // nothing paid: no teacher's part
      sheet.push_back({line.name, line.phone, "", line.mark, line.note});
      continue;
    }
    const double fee = amountOrThrow(line.price, "fee", line);
    // An absent share takes the room's text, and whichever text is used must be a number here,
    // because the row shows a difference: a fee of 80 with a share of 30 gives 50.
    const double share = amountOrThrow(line.centerPercentage.value_or(roomShare), "center's share", line);
    sheet.push_back({line.name, line.phone, formatDecimal(fee - share), line.mark, line.note});
  }
  // Computed before the file is written, since totalsOf can throw as well.
  const Totals totals = totalsOf(lines, room);
  sheet.push_back({"Total :", SheetCell::ofNumber(totals.fees), "Mr Total: ", SheetCell::ofNumber(totals.teacher)});
  writeSession(plan, workDir);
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
  WorkbookPlan plan = newWorkbook("Center " + sessionFileTitle(title) + ".xlsx");
  std::vector<WorkbookRow>& sheet = plan.sheets.front().rows;
  sheet.push_back({"ID", "Name", "Phone", "Parent", "Stage", "Branch", "Assign Date", "Parent Job",
                   "School", "Teachers", "Price", "Attendance", "Mark", "Note"});
  // Phones of those who attended. The pass over the stored students below uses them to leave these
  // students out.
  std::unordered_set<std::string> came;
  for (const SessionLine& line : lines) {
    sheet.push_back({line.id, line.name, line.phone, line.parent, line.stage, line.branch,
                     line.assignDate, line.parrentJob, line.school, joined(line.teachers),
                     line.price, "true", line.mark, line.note});
    came.insert(line.phone);
  }
  // Taken from the attendance lines alone; the absent students are listed below this row and add
  // nothing to it.
  const Totals totals = totalsOf(lines, room);
  sheet.push_back({"Total :", SheetCell::ofNumber(totals.fees), "Mr Total: ", SheetCell::ofNumber(totals.teacher),
                   "Center Total: ", SheetCell::ofNumber(totals.center)});

  const Variables v;
  for (const auto& [key, entry] : v.students.entries()) {
    const Student* s = entry.value.record<Student>();
    // Only students of the room's own stage are wanted, compared as exact text, and the next test
    // further requires the room's teacher among theirs.
    if (!s || s->stage != room.stage || came.count(s->phone)) continue;
    if (std::find(s->teachers.begin(), s->teachers.end(), room.teacher.name) == s->teachers.end())
      continue;
    sheet.push_back({s->cardId, s->name, s->phone, s->parrentPhone, s->stage, s->branch,
                     s->assignDate, s->parrentJob, s->school.isText() ? s->school.asText() : "",
                     joined(std::vector<std::string>(s->teachers.begin(), s->teachers.end())),
                     "", "false", ""});
  }
  writeSession(plan, workDir);
}

}  // namespace ordavo
