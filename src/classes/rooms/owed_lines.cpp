/*
 * Keeps the owed box and the student's `delayed` and `delayedAmount` in step. Adding, settling,
 * removing and reopening read the student and the lines as stored, change the lines, then pass
 * those still open to storeOwing, which works out both fields from them. Paid lines stay in the
 * box with the attendance that paid them, which is what makes reopening possible. openLinesOf only
 * reads, and moveOwedLines moves lines to another phone without touching the student.
 */
#include "classes/rooms/owed_lines.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "classes/common/decimal_text.h"
#include "classes/common/variables.h"

namespace ordavo {

using store::Key;
using store::Value;

// The largest unit comes first at a fixed width, so comparing stamps as text orders them by time:
// on one day, T09:00:00 sorts before T10:00:00. Sorting and settling rely on this.
QString entryStamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

namespace {

Student storedStudent(const Student& attended) {
  if (const Value* v = Variables().students.find(Key(attended.phone)))
    if (const Student* s = v->record<Student>()) return *s;
  return attended;
}

// The student's lines as stored, open and paid, with their keys.
std::vector<std::pair<std::string, OwedLine>> storedLines(const std::string& phone) {
  // These are copies, so callers can put and delete in the box while going through them.
  std::vector<std::pair<std::string, OwedLine>> lines;
  Variables().owed.forEachWithPrefix(owedLinesPrefix(phone), [&](const Key& key, const Value& v) {
    if (std::optional<OwedLine> line = owedLineFrom(v)) lines.emplace_back(key.asText(), std::move(*line));
  });
  return lines;
}

// The amount a student stored before lines owes, with no open line kept.
std::optional<OwedLine> earlierDebt(const Student& s, const std::vector<std::pair<std::string, OwedLine>>& lines) {
  if (!s.isDelayed()) return std::nullopt;
  // Once a line is open, the student's amount is the sum of the lines, and counting it again would
  // double the debt. Paid lines do not matter here.
  if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.second.open(); })) return std::nullopt;
  const std::string amount = s.delayedAmount.value_or("0");
  if (parseDecimal(amount).value_or(0.0) <= 0) return std::nullopt;
  // `since` stays empty: it sorts before any stamp, so this debt comes first, and a settling at
  // any time pays it.
  OwedLine line;
  line.phone = s.phone;
  line.cardId = s.cardId;
  line.name = s.name;
  line.amount = amount;
  return line;
}

std::vector<OwedLine> openOf(const std::vector<std::pair<std::string, OwedLine>>& lines) {
  std::vector<OwedLine> open;
  for (const auto& [key, line] : lines)
    if (line.open()) open.push_back(line);
  std::stable_sort(open.begin(), open.end(), [](const OwedLine& a, const OwedLine& b) { return a.since < b.since; });
  return open;
}

// Stores the student owing what the lines now say, when that changes it.
bool storeOwing(Student s, const std::vector<OwedLine>& open) {
  const bool owing = !open.empty();
  const std::string amount = owedSumText(open);
  // Unset fields differ from false and "0", so a student without them is stored once even when
  // nothing is owed.
  if (s.delayed == std::optional<bool>(owing) && s.delayedAmount == std::optional<std::string>(amount)) return false;
  s.delayed = owing;
  s.delayedAmount = amount;
  // The key is taken first because the next line moves the student away.
  const Key key(s.phone);
  Variables().students.put(key, Value::of(std::move(s)));
  return true;
}

// The student's lines with an earlier debt written down as a line of its own.
std::vector<std::pair<std::string, OwedLine>> linesWithEarlierDebt(const Student& s, bool& stored) {
  auto lines = storedLines(s.phone);
  if (std::optional<OwedLine> earlier = earlierDebt(s, lines)) {
    const std::string key = owedLineKey(*earlier);
    Variables().owed.put(Key(key), owedLineValue(*earlier));
    // A line read earlier under this key has just been replaced in the box; left in the list, it
    // would appear twice.
    std::erase_if(lines, [&](const auto& l) { return l.first == key; });
    lines.emplace_back(key, std::move(*earlier));
    stored = true;
  }
  return lines;
}

// Which settling attendance paid a line.
std::string settledBy(const Student& attended, const Room& room, const std::string& takenAt) {
  // Room "R", card "12" and time "T" give "R|12|T". reopenSettledLines compares the whole text, so
  // settling and reopening must both build it here.
  return room.name + "|" + attended.cardId + "|" + takenAt;
}

std::string isoDateOf(const std::string& takenAt, const Clock& clock) {
  // The first ten characters of a stamp are its date; anything shorter, such as an entry without a
  // time, takes the clock's day.
  if (takenAt.size() >= 10) return takenAt.substr(0, 10);
  return Clock::yearMonthDay(clock.now()).toStdString();
}

}  // namespace

std::string owedSessionName(const Room& room, const std::string& isoDate) {
  const QDate d = QDate::fromString(QString::fromStdString(isoDate), QStringLiteral("yyyy-MM-dd"));
  const std::string date = d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")).toStdString() : isoDate;
  return room.name + " " + room.teacher.name + " " + room.stage + " " + date;
}

double owedSum(const std::vector<OwedLine>& lines) {
  double sum = 0;
  for (const OwedLine& l : lines) sum += parseDecimal(l.amount).value_or(0.0);
  return sum;
}

std::string owedSumText(const std::vector<OwedLine>& lines) {
  if (lines.empty()) return "0";
  if (lines.size() == 1) return lines.front().amount;
  const double sum = owedSum(lines);
  // Whole sums are written without decimals: "100" and "200" give "300", while "12.5" and "10" go
  // to formatDecimal. The bound keeps the cast within the range of long long.
  if (std::fabs(sum) < 1e15 && sum == std::floor(sum)) return std::to_string(static_cast<long long>(sum));
  return formatDecimal(sum);
}

std::vector<OwedLine> openLinesOf(const Student& student) {
  const auto lines = storedLines(student.phone);
  if (std::optional<OwedLine> earlier = earlierDebt(student, lines)) return {*earlier};
  return openOf(lines);
}

bool addDeferredLine(const Student& attended, const Room& room, const std::string& takenAt, const Clock& clock) {
  const Student s = storedStudent(attended);
  OwedLine line;
  line.phone = s.phone;
  line.cardId = attended.cardId;
  line.name = s.name;
  line.room = room.name;
  line.teacher = room.teacher.name;
  line.stage = room.stage;
  line.date = isoDateOf(takenAt, clock);
  line.session = owedSessionName(room, line.date);
  line.amount = room.price;
  line.since = takenAt;
  const std::string key = owedLineKey(line);
  // A paid line stops this too, so walking the session again cannot bring back a settled debt.
  if (Variables().owed.containsKey(Key(key))) return false;
  // An entry of a session that ran while the desk kept no lines was marked
  // already: the amount the student owes then is this entry's line.
  const auto before = storedLines(s.phone);
  if (takenAt.empty()) {
    if (std::optional<OwedLine> earlier = earlierDebt(s, before)) line.amount = earlier->amount;
  }
  bool stored = false;
  // For a student owing 50 with no lines and a room priced 80, an entry with a time gives two
  // lines, 50 and 80, so 130 is owed. An entry without a time gives one line of 50, and the
  // earlier debt is not written as well, or it would count twice.
  auto lines = takenAt.empty() ? before : linesWithEarlierDebt(s, stored);
  Variables().owed.put(Key(key), owedLineValue(line));
  lines.emplace_back(key, line);
  storeOwing(s, openOf(lines));
  return true;
}

bool settleOwedLines(const Student& attended, const Room& room, const std::string& takenAt, const Clock& clock) {
  const Student s = storedStudent(attended);
  bool stored = false;
  auto lines = linesWithEarlierDebt(s, stored);
  const std::string now = clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  const std::string session = owedSessionName(room, isoDateOf(takenAt, clock));
  for (auto& [key, line] : lines) {
    // A settling at 10:00 pays a line from 09:00 and leaves one from 11:00 open. Without both
    // times there is nothing to compare, so the line is paid.
    if (!line.open() || (!takenAt.empty() && !line.since.empty() && line.since > takenAt)) continue;
    line.paidOn = now;
    line.paidIn = session;
    line.paidBy = settledBy(attended, room, takenAt);
    Variables().owed.put(Key(key), owedLineValue(line));
    stored = true;
  }
  // storeOwing stands first so that it runs even when `stored` is already true; the other way
  // round, || would skip it.
  return storeOwing(s, openOf(lines)) || stored;
}

bool removeDeferredLine(const Student& attended, const Room& room, const std::string& takenAt) {
  const Student s = storedStudent(attended);
  // These four fields must be filled just as addDeferredLine fills them, or the key would not find
  // the line.
  OwedLine line;
  line.phone = s.phone;
  line.cardId = attended.cardId;
  line.room = room.name;
  line.since = takenAt;
  const std::string key = owedLineKey(line);
  if (!Variables().owed.containsKey(Key(key))) return false;
  Variables().owed.deleteKey(Key(key));
  auto lines = storedLines(s.phone);
  std::erase_if(lines, [&](const auto& l) { return l.first == key; });
  storeOwing(s, openOf(lines));
  return true;
}

bool reopenSettledLines(const Student& attended, const Room& room, const std::string& takenAt) {
  const Student s = storedStudent(attended);
  const std::string by = settledBy(attended, room, takenAt);
  auto lines = storedLines(s.phone);
  bool reopened = false;
  for (auto& [key, line] : lines) {
    // Lines paid by another settling keep their mark and stay paid.
    if (line.open() || line.paidBy != by) continue;
    line.paidOn.clear();
    line.paidIn.clear();
    line.paidBy.clear();
    Variables().owed.put(Key(key), owedLineValue(line));
    reopened = true;
  }
  // When nothing reopened, the student is left alone, so an earlier debt held only in the
  // student's fields is not overwritten with "0".
  if (reopened) storeOwing(s, openOf(lines));
  return reopened;
}

bool moveOwedLines(const std::string& fromPhone, const std::string& toPhone) {
  if (fromPhone == toPhone) return false;
  Variables v;
  std::vector<std::pair<Key, Value>> moved;
  std::vector<Key> gone;
  for (auto& [key, line] : storedLines(fromPhone)) {
    gone.emplace_back(key);
    // The new phone is set before the key is worked out, so the line and its key agree.
    line.phone = toPhone;
    moved.emplace_back(Key(owedLineKey(line)), owedLineValue(line));
  }
  if (const Value* reminded = v.owed.find(Key(reminderKey(fromPhone)))) {
    moved.emplace_back(Key(reminderKey(toPhone)), *reminded);
    gone.emplace_back(reminderKey(fromPhone));
  }
  if (gone.empty()) return false;
  // The moves are collected first and go in as one call, with the old keys deleted along with the
  // new ones written.
  v.owed.putAndDeleteAll(std::move(moved), gone);
  return true;
}

}  // namespace ordavo
