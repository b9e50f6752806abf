/*
 * Turns the open owed lines in the `owed` box into one row per student phone, and the rows into a
 * workbook and a reminder to the parent. owingList makes two passes: the owed entries are grouped
 * by phone, then the student records overwrite the names and add debts that have no lines. finish
 * has to run before the rows are sorted, since it fills the total and the oldest date.
 * remindParent builds the list again from the store, so its checks do not rest on what a screen
 * shows.
 */
#include "classes/rooms/owing.h"

#include <QDate>
#include <algorithm>
#include <unordered_map>

#include "classes/common/desk_changes.h"
#include "classes/common/desk_error.h"
#include "classes/common/variables.h"
#include "classes/files/workbook.h"
#include "classes/messages/outbox.h"
#include "classes/rooms/owed_lines.h"

namespace ordavo {

using store::Key;
using store::Value;

namespace {

// owingList cuts this off a key to get the phone, so it has to match what reminderKey puts in
// front; otherwise lastReminded stays empty.
constexpr const char* kReminderPrefix = "reminded|";

// Text that is no valid date comes back unchanged, so an unknown oldest date stays empty;
// "2024-03-09" becomes "09-03-2024".
std::string shownDate(const std::string& iso) {
  const QDate d = QDate::fromString(QString::fromStdString(iso), QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")).toStdString() : iso;
}

void finish(OwingRow& row) {
  std::stable_sort(row.lines.begin(), row.lines.end(),
                   [](const OwedLine& a, const OwedLine& b) { return a.since < b.since; });
  row.total = owedSum(row.lines);
  row.totalText = owedSumText(row.lines);
  row.oldest.clear();
  // ISO dates compare as text in date order. One undated line empties the result for the whole
  // row, even after dated ones were seen.
  for (const OwedLine& l : row.lines) {
    if (l.date.empty()) {
      row.oldest.clear();  // from before lines were kept: older than any
      break;
    }
    if (row.oldest.empty() || l.date < row.oldest) row.oldest = l.date;
  }
}

std::string lastReminderOf(const std::string& phone) {
  const Value* v = Variables().owed.find(Key(reminderKey(phone)));
  return v && v->isText() ? v->asText() : "";
}

}  // namespace

std::vector<OwingRow> owingList() {
  Variables v;
  std::unordered_map<std::string, OwingRow> byPhone;
  std::unordered_map<std::string, std::string> reminded;
  for (const auto& [key, entry] : v.owed.entries()) {
    if (!key.isText()) continue;
    const std::string& k = key.asText();
    if (k.starts_with(kReminderPrefix)) {
      if (entry.value.isText()) reminded[k.substr(std::char_traits<char>::length(kReminderPrefix))] = entry.value.asText();
      continue;
    }
    std::optional<OwedLine> line = owedLineFrom(entry.value);
    if (!line || !line->open()) continue;
    OwingRow& row = byPhone[line->phone];
    // The first open line names the row, so a debt whose student record is gone is still listed,
    // though without a parent's phone.
    if (row.phone.empty()) {
      row.phone = line->phone;
      row.cardId = line->cardId;
      row.name = line->name;
    }
    row.lines.push_back(std::move(*line));
  }
  // The students as stored now name the rows, and those stored before lines
  // owe what their record says.
  for (const auto& [key, entry] : v.students.entries()) {
    const Student* s = entry.value.record<Student>();
    if (!s) continue;
    auto it = byPhone.find(s->phone);
    if (it == byPhone.end()) {
      // Reached when the phone has no open line: the student gets a row if flagged delayed and
      // openLinesOf finds a debt.
      if (!s->isDelayed()) continue;
      std::vector<OwedLine> earlier = openLinesOf(*s);
      if (earlier.empty()) continue;
      it = byPhone.emplace(s->phone, OwingRow{}).first;
      it->second.lines = std::move(earlier);
    }
    OwingRow& row = it->second;
    row.phone = s->phone;
    row.cardId = s->cardId;
    row.name = s->name;
    row.parentPhone = s->parrentPhone;
  }
  std::vector<OwingRow> rows;
  rows.reserve(byPhone.size());
  for (auto& [phone, row] : byPhone) {
    finish(row);
    if (auto r = reminded.find(phone); r != reminded.end()) row.lastReminded = r->second;
    rows.push_back(std::move(row));
  }
  // The map yields rows in no fixed order, so the phone settles the last ties. Between equal
  // totals, an oldest of "" sorts before "2024-01-05", which puts undated debts first.
  std::sort(rows.begin(), rows.end(), [](const OwingRow& a, const OwingRow& b) {
    if (a.total != b.total) return a.total > b.total;
    if (a.oldest != b.oldest) return a.oldest < b.oldest;
    if (a.name != b.name) return a.name < b.name;
    return a.phone < b.phone;
  });
  return rows;
}

WorkbookPlan owingWorkbook(const std::vector<OwingRow>& rows, const Clock& clock) {
  WorkbookPlan plan = newWorkbook("Owing of " + Clock::dayMonthYear(clock.now()).toStdString() + ".xlsx");
  WorkbookSheet& sheet = plan.sheets.front();
  sheet.rows.push_back({"ID", "Name", "Parent Phone", "Total", "Oldest", "Sessions"});
  for (const OwingRow& row : rows) {
    std::string sessions;
    for (const OwedLine& l : row.lines)
      sessions += (sessions.empty() ? "" : "; ") + (l.session.empty() ? std::string("-") : l.session) + ": " + l.amount;
    sheet.rows.push_back({row.cardId, row.name, row.parentPhone, SheetCell::ofNumber(row.total),
                          shownDate(row.oldest), sessions});
  }
  return plan;
}

QString writeOwingWorkbook(const std::vector<OwingRow>& rows, const QString& workDir, const Clock& clock) {
  return writeWorkbook(owingWorkbook(rows, clock), workDir);
}

std::string owedReminderList(const OwingRow& row) {
  std::string text;
  for (const OwedLine& l : row.lines)
    text += "- " + (l.session.empty() ? std::string("-") : l.session) + ": " + l.amount + " EGP\n";
  return text + "= " + row.totalText + " EGP";
}

void remindParent(const std::string& phone, const MessageSend& send, const Clock& clock) {
  std::vector<OwingRow> rows = owingList();
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const OwingRow& r) { return r.phone == phone; });
  if (it == rows.end()) throw DeskError("Nobody owes anything under " + phone);
  const OwingRow& row = *it;
  // all_of is true for empty text too, so a missing phone and one of spaces alone are both
  // refused.
  if (std::all_of(row.parentPhone.begin(), row.parentPhone.end(), [](char c) { return c == ' '; }))
    throw DeskError(row.name + " has no parent's phone");
  const QDate today = clock.now().date();
  const QDate last = QDate::fromString(QString::fromStdString(lastReminderOf(phone)), QStringLiteral("yyyy-MM-dd"));
  // Last reminded on the 1st: on the 7th daysTo gives 6 and refuses, on the 8th it gives 7 and
  // passes.
  if (last.isValid() && last.daysTo(today) < kRemindEvery) {
    throw DeskError(row.name + "'s parent was reminded on " + last.toString(QStringLiteral("dd-MM-yyyy")).toStdString() +
                    ": the next reminder can go on " +
                    last.addDays(kRemindEvery).toString(QStringLiteral("dd-MM-yyyy")).toStdString());
  }
  const std::string list = owedReminderList(row);
  // The refusals above throw before this action opens, so they leave the stored date as it was.
  DeskAction action;
  Variables().owed.put(Key(reminderKey(phone)), Value(Clock::yearMonthDay(clock.now()).toStdString()));
  // Stored by the outbox in this action, with the reminder's date.
  handOver([send, parent = row.parentPhone, card = row.cardId, name = row.name, list] {
    send(parent, kOwedReminderKind, "", card, name, list, {});
  });
  action.commit();
  DeskChanges::tell(Change::Owed);
}

}  // namespace ordavo
