/*
 * Records desk operations by reading the clock once, building an entry from that reading and
 * storing it under a time key that is still free. Where money moves, the new total is worked out
 * before the first write, so a bad number throws while the boxes are untouched; the total and its
 * records then share one desk action. Most public methods just choose a category and flags for a
 * few shared helpers. Ending a session takes its own path: it writes to the report, total and
 * statement boxes and adds no entry to today's history.
 */
#include "classes/day/ledger.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "classes/accounts/accounts.h"
#include "classes/common/variables.h"

namespace ordavo {

namespace {

using store::Key;
using store::Value;

// One clock reading in every form an operation writes.
struct Moment {
  std::string date;    // "dd-MM-yyyy"
  std::string dashes;  // "h-m-s"
  std::string colons;  // "h:m:s"
};

// All three texts come from the same `t`, so an entry's key, time and date agree even when the
// second or the day turns during the operation.
Moment momentOf(const QDateTime& t) {
  return {Clock::dayMonthYear(t).toStdString(), Clock::timeDashes(t).toStdString(),
          Clock::timeColons(t).toStdString()};
}

// `base`, or the first of "base (2)", "base (3)", ... that none of `boxes`
// holds yet.
std::string freeKey(const std::string& base, std::initializer_list<const store::Box*> boxes) {
  auto taken = [&](const std::string& key) {
    for (const store::Box* box : boxes) {
      if (box->containsKey(Key(key))) return true;
    }
    return false;
  };
  if (!taken(base)) return base;
  // Counting starts at 2 because the bare key stands for the first: with "10:15:30" and "10:15:30
  // (2)" taken, the result is "10:15:30 (3)".
  for (int n = 2;; ++n) {
    std::string key = base + " (" + std::to_string(n) + ")";
    if (!taken(key)) return key;
  }
}

// Without a slash, find gives npos and substr keeps the whole name; "Algebra/Part 1" becomes
// "Algebra".
std::string titleOf(const std::string& name) { return name.substr(0, name.find('/')); }

Teacher withoutSessions(Teacher teacher) {
  teacher.sessions = std::nullopt;
  return teacher;
}

// Fills the fields that the kinds share; the callers then add the book, code or room fields. It
// only reads from `v`, so it can run before a desk action is opened.
HistoryPack entry(const Variables& v, const Moment& at, std::string category,
                  const std::string& cardId, const Teacher& teacher, std::string price,
                  std::string stage) {
  HistoryPack h;
  h.category = std::move(category);
  h.studentId = cardId;
  h.teacher = withoutSessions(teacher);
  h.price = std::move(price);
  h.stage = std::move(stage);
  h.date = at.date;
  h.time = at.dashes;
  // Kinds other than codes keep these empty texts; codeEntry overwrites both.
  h.codeTitle = Value("");
  h.codeStage = Value("");
  // The entry names who worked; a password held by an older "user" copy
  // never reaches the ledger.
  if (const Value* user = v.settings.find(Key(kUser)); user && user->isMap())
    h.user = withoutPassword(user->asMap());
  return h;
}

double amountOrThrow(const std::string& text) {
  if (auto value = parseDecimal(text)) return *value;
  throw DecimalError::notANumber(text);
}

// Today's total after adding `amount` (or taking it off), worked out without
// storing anything: a bad amount or a bad stored total throws here.
std::string totalAfter(const Variables& v, const std::string& date, const std::string& amount,
                       bool subtract) {
  // Checked on its own first, so the error names the amount even when the stored total is bad too.
  amountOrThrow(amount);
  std::string current = "0";
  // A day with no stored total starts from "0", so the first operation of a day needs no setup.
  if (const Value* stored = v.total.find(Key(date))) {
    if (!stored->isText()) throw DecimalError("Today's total is not a text", "");
    current = stored->asText();
  }
  return subtract ? subtractDecimal(current, amount) : addDecimal(current, amount);
}

// Puts the entry under its time key (made unique) and returns the key.
std::string putEntry(Variables& v, const std::string& timeKey, HistoryPack h) {
  // Sales keyed with colons and entries keyed with dashes cannot collide: "10:15:30" and
  // "10-15-30" are different keys, and both stay without a suffix.
  std::string key = freeKey(timeKey, {&v.todayhistory});
  v.todayhistory.put(Key(key), Value::of(std::move(h)));
  return key;
}

// A key that is neither text nor integer gives "" and is not skipped, so the statement keeps one
// item per attendance entry and its length matches the students count.
std::string cardIdOf(const Value& key) {
  if (key.isText()) return key.asText();
  if (key.isInt()) return std::to_string(key.asInt());
  return "";
}

// A book sale or return: the center's share moves today's total (taken off
// for a return), then the entry is written under the time, with colons for
// a sale as the desk has always keyed them.
std::string bookEntry(const QDateTime& now, const char* category, const Student& student,
                      const Book& book, const std::string& price, bool takeOff, bool colonKey) {
  // `price` is only what the entry shows; the total moves by centerPercentage whatever the price.
  // For a book priced 100 with a share of 15, a return writes 100 in the entry and takes 15 off
  // the total.
  Variables v;
  Moment at = momentOf(now);
  std::string total = totalAfter(v, at.date, book.centerPercentage, takeOff);
  HistoryPack h = entry(v, at, category, student.cardId, book.teacher, price, student.stage);
  h.bookTitle = titleOf(book.name);
  h.bookStage = book.stage;
  // Opened only after the steps that can reject a number. The total and the entry must both be put
  // before the commit, or one could be stored without the other.
  DeskAction action;
  v.total.put(Key(at.date), Value(total));
  std::string key = putEntry(v, colonKey ? at.colons : at.dashes, std::move(h));
  action.commit();
  return key;
}

// A code sale or return: the entry only; codes do not move the total.
std::string codeEntry(const QDateTime& now, const char* category, const Student& student,
                      const OnlineCode& code) {
  // A single put is the only write here, so no desk action is needed to keep boxes in step.
  Variables v;
  Moment at = momentOf(now);
  HistoryPack h = entry(v, at, category, student.cardId, code.teacher, code.price, student.stage);
  h.codeTitle = Value(titleOf(code.name));
  h.codeStage = Value(code.stage);
  return putEntry(v, at.dashes, std::move(h));
}

// An attendance or its return: the entry only; lessons reach the total when
// their session ends.
std::string roomEntry(const QDateTime& now, const char* category, const Student& student,
                      const Room& room, const std::string& price) {
  Variables v;
  Moment at = momentOf(now);
  HistoryPack h = entry(v, at, category, student.cardId, room.teacher, price, student.stage);
  h.roomName = room.name;
  return putEntry(v, at.dashes, std::move(h));
}

}  // namespace

Ledger::Ledger(Clock clock) : clock_(std::move(clock)) {}

std::string Ledger::attendToRoom(const Student& student, const Room& room,
                                 const std::string& price) {
  return roomEntry(clock_.now(), "Attend To Room", student, room, price);
}

std::string Ledger::returnAttendFromRoom(const Student& student, const Room& room,
                                         const std::string& price) {
  return roomEntry(clock_.now(), "Return Attend From Room", student, room, price);
}

std::string Ledger::attendPrivateLesson(const Teacher& teacher, const std::string& money) {
  Variables v;
  Moment at = momentOf(clock_.now());
  // Only the sum treats empty money as "0"; the entry below keeps the empty text as its price.
  std::string total = totalAfter(v, at.date, money.empty() ? "0" : money, false);
  HistoryPack h = entry(v, at, "Attend To Room", "", teacher, money, "");
  h.roomName = kPrivateRoomName;
  DeskAction action;
  v.total.put(Key(at.date), Value(total));
  std::string key = putEntry(v, at.dashes, std::move(h));
  action.commit();
  return key;
}

std::string Ledger::recordPrivateLessonReport(const std::string& teacherName,
                                              const std::string& countText,
                                              const std::string& moneyText) {
  if (!moneyText.empty()) amountOrThrow(moneyText);
  Variables v;
  Moment at = momentOf(clock_.now());
  // Both boxes are searched because an ended session uses one stamp in each; a stamp free in just
  // one of them could tie this lesson to another session's record.
  std::string stamp = freeKey(at.date + "/" + at.colons, {&v.report, &v.statement});
  // The count is stored as the text typed, while sessionEnd stores an integer under the same name,
  // so a reader of these records must accept both kinds.
  v.report.put(Key(stamp), Value(store::Map{{Value("Teacher Name"), Value(teacherName)},
                                            {Value("Stage"), Value("")},
                                            {Value("Students Count"), Value(countText)},
                                            {Value("Total"), Value(moneyText)}}));
  return stamp;
}

std::string Ledger::sellBook(const Student& buyer, const Book& book) {
  return bookEntry(clock_.now(), "Sell Book", buyer, book, book.centerPercentage, false, true);
}

std::string Ledger::returnBook(const Student& student, const Book& book) {
  // The flags take the share off the total and key the entry with dashes; the price passed is the
  // full one, unlike in a sale.
  return bookEntry(clock_.now(), "Return Book", student, book, book.price, true, false);
}

std::string Ledger::sellCode(const Student& buyer, const OnlineCode& code) {
  return codeEntry(clock_.now(), "Sell Code", buyer, code);
}

std::string Ledger::returnCode(const Student& student, const OnlineCode& code) {
  return codeEntry(clock_.now(), "Return Code", student, code);
}

std::string Ledger::recordSessionEnd(const Room& room) { return sessionEnd(room, nullptr); }

// `teacher` is a copy, so the stamp added to it does not show in the caller's object.
std::string Ledger::recordSessionEnd(const Room& room, Teacher teacher) {
  return sessionEnd(room, &teacher);
}

std::string Ledger::sessionEnd(const Room& room, Teacher* teacher) {
  Variables v;
  Moment at = momentOf(clock_.now());
  // Throws on a bad centerTotal before the stamp is chosen or a record is put.
  std::string total = totalAfter(v, at.date, room.centerTotal, false);
  std::string stamp = freeKey(at.date + "/" + at.colons, {&v.report, &v.statement});

  store::TextList cardIds;
  cardIds.reserve(room.attendance.size());
  for (const auto& [cardId, attendance] : room.attendance) cardIds.push_back(cardIdOf(cardId));

  DeskAction action;
  v.report.put(Key(stamp),
             Value(store::Map{{Value("Teacher Name"), Value(room.teacher.name)},
                              {Value("Stage"), Value(room.stage)},
                              {Value("Students Count"),
                               Value(static_cast<std::int64_t>(room.attendance.size()))},
                              {Value("Total"), Value(room.centerTotal)}}));
  v.total.put(Key(at.date), Value(total));
  if (teacher) {
    // A teacher with no list yet gets an empty one first, since pushing into an absent optional is
    // undefined.
    if (!teacher->sessions) teacher->sessions = StringList{};
    teacher->sessions->push_back(stamp);
    // The whole record is put under the name it carries, so the caller must pass the current
    // record with its other fields intact.
    v.teachers.put(Key(teacher->name), Value::of(*teacher));
  }
  v.statement.put(Key(stamp), Value(std::move(cardIds)));
  action.commit();
  return stamp;
}

std::string Ledger::todaysEarnings() const {
  Variables v;
  const Value* stored = v.total.find(Key(Clock::dayMonthYear(clock_.now()).toStdString()));
  // A total that is not a text reads as "0" here, whereas an operation that moves the total throws
  // on it.
  return stored && stored->isText() ? stored->asText() : "0";
}

}  // namespace ordavo
