/*
 * Turns a desk operation into stored records, a ledger entry, a receipt and a message to the
 * parent. The two public ways to attend check their input and fix the shares, then meet in attend;
 * giveBack undoes the room's side of that work, and privateLesson touches no room. Each operation
 * opens a DeskAction before its first write and commits after its last. Room changes are made on a
 * copy that replaces the caller's room only after the commit, so a failure on the way leaves the
 * caller's records as they were.
 */
#include "classes/rooms/attendance.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

#include "classes/common/decimal_text.h"
#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/messages/outbox.h"
#include "classes/rooms/owed_lines.h"
#include "classes/receipts/receipts.h"
#include "classes/rooms/session_entries.h"
#include "generated/l10n.h"

namespace ordavo {

using store::Key;
using store::Value;

namespace {

// The record as stored now, or `fallback` when the box has none under `key`.
template <class T>
T storedOr(const store::Box& box, const std::string& key, const T& fallback) {
  // The fallback also covers a value that is there but does not hold a T.
  if (const Value* v = box.find(Key(key))) {
    if (const T* t = v->template record<T>()) return *t;
  }
  return fallback;
}

// Counts are kept as text: "12" with a step of 1 is read as 12 and written as the decimal text of
// 13. Text that is no number counts as 0.
std::string countPlus(const std::string& count, double step) {
  return formatDecimal(parseDecimal(count).value_or(0.0) + step);
}

// The stage is compared exactly; one the teacher's list lacks is appended with a count of 1, so
// its first student is still counted.
void raiseStageCount(Teacher& t, const std::string& stage) {
  auto it = std::find_if(t.stageCounts.begin(), t.stageCounts.end(),
                         [&](const auto& e) { return e.first == stage; });
  if (it == t.stageCounts.end()) {
    t.stageCounts.emplace_back(stage, 1);
  } else {
    ++it->second;
  }
}

// The attendance is a sequence of pairs that does not itself keep keys apart, so the card is
// looked for first. Overwriting in place keeps one entry per card and leaves the student's
// position in the list unchanged.
void putEntry(Room& room, const std::string& cardId, store::Map entry) {
  const Value key(cardId);
  for (auto& [k, e] : room.attendance) {
    if (k == key) {
      e = Value(std::move(entry));
      return;
    }
  }
  room.attendance.emplace_back(key, Value(std::move(entry)));
}

// What a student owed when a receipt is issued.
std::string owedBy(const Student& s) { return s.isDelayed() ? s.delayedAmount.value_or("0") : "0"; }

// Fills what attending and giving back have in common; the caller adds the note, the deferred
// price or the refunded receipt. The owed amount comes from the student passed in, so it is as
// recent as that copy.
Receipt receiptFor(ReceiptKind kind, const Student& s, const Room& room, const std::string& amount) {
  Receipt r;
  r.kind = kind;
  r.studentName = s.name;
  r.cardId = s.cardId;
  r.item = room.name;
  r.teacher = room.teacher.name;
  r.stage = room.stage;
  r.amount = amount;
  r.owed = owedBy(s);
  return r;
}

// Empty text is blank too, as all_of holds over no characters. Only the space character counts, so
// a tab makes the text not blank.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

Attendance::Attendance(MessageSend send, Clock clock) : send_(std::move(send)), clock_(std::move(clock)) {}

ParentMessage Attendance::attendAtRoomFee(Room& room, Student& student, const std::string& fee,
                                          AttendPlace place) const {
  if (!isWholeNumber(fee)) throw DeskError(kEnterValidNumber);
  const auto mrPrice = ordinaryTeacherShare(room);
  if (!mrPrice) throw DeskError("Check Room Details");
  // With a fee of 100 and a center's share of 30, the Rooms page puts 30 in the ledger and the
  // room screen 100.
  const std::string ledgerPrice = place == AttendPlace::RoomsPage ? room.centerPercentage : fee;
  return attend(room, student, fee, "", *mrPrice, room.centerPercentage, ledgerPrice, place);
}

ParentMessage Attendance::attendSpecial(Room& room, Student& student, const std::string& fee,
                                        const std::string& note, const std::string& mrShare,
                                        const std::string& centerShare, AttendPlace place) const {
  // The checks all come before attend opens its action, so a refusal has nothing to undo.
  if (!isWholeNumber(fee)) throw DeskError(kEnterValidNumber);
  for (const std::string* share : {&mrShare, &centerShare}) {
    if (!share->empty() && !parseDecimal(*share)) throw DeskError(kEnterValidNumber);
  }
  const std::string ledgerPrice = place == AttendPlace::RoomsPage ? centerShare : fee;
  return attend(room, student, fee, note, mrShare.empty() ? "0" : mrShare,
                centerShare.empty() ? "0" : centerShare, ledgerPrice, place);
}

ParentMessage Attendance::attend(Room& room, Student& student, const std::string& fee,
                                 const std::string& note, const std::string& mrPrice,
                                 const std::string& centerPrice, const std::string& ledgerPrice,
                                 AttendPlace place) const {
  Variables v;
  Room changed = room;
  // The student and teacher as stored now: the copies the desk holds may be
  // older than changes made since (a registration, another attendance).
  Student s = storedOr(v.students, student.phone, student);
  DeskAction action;
  const std::string& teacherName = room.teacher.name;
  // A room without a teacher's name registers nobody, and a student who already lists the teacher
  // is not counted again: attending twice raises the stage count once.
  const bool newToTeacher = !teacherName.empty() &&
                            std::find(s.teachers.begin(), s.teachers.end(), teacherName) == s.teachers.end();
  if (newToTeacher) {
    s.teachers.push_back(teacherName);
    Teacher t = storedOr(v.teachers, teacherName, room.teacher);
    raiseStageCount(t, room.stage);
    v.teachers.put(Key(t.name), Value::of(t));
    v.students.put(Key(s.phone), Value::of(s));
    // The room carries its own copy of the teacher, which must take the raised count before the
    // room is stored.
    changed.teacher = std::move(t);
  }

  // The entry keeps a copy of the student, so it is built after the teacher has been added above;
  // built earlier, it would hold the old teacher list.
  store::Map entry{{Value("student"), Value::of(s)}};
  if (place == AttendPlace::RoomScreen) entry.emplace_back(Value("parent"), Value(s.parrentPhone));
  entry.emplace_back(Value("price"), Value(fee));
  entry.emplace_back(Value("mark"), Value("0"));
  entry.emplace_back(Value("Note"), Value(note));
  if (place == AttendPlace::RoomScreen) {
    entry.emplace_back(Value("mrPrice"), Value(mrPrice));
    entry.emplace_back(Value("centerPrice"), Value(centerPrice));
  } else {
    entry.emplace_back(Value("centerPrice"), Value(centerPrice));
    entry.emplace_back(Value("mrPrice"), Value(mrPrice));
  }
  // A deferral or a settling gets its time, which keys its owed line.
  if (note == kNoteDeferred || note == kNoteOld)
    entry.emplace_back(Value(kEntryTakenAt), Value(entryStamp(clock_.now()).toStdString()));
  putEntry(changed, s.cardId, std::move(entry));
  changed.attendCount = countPlus(changed.attendCount, 1);
  v.rooms.put(Key(changed.name), Value::of(changed));
  // The ledger is given the updated copy, since `room` still shows the state before this
  // attendance.
  Ledger(clock_).attendToRoom(s, changed, ledgerPrice);
  Receipt receipt = receiptFor(ReceiptKind::Attendance, s, changed, fee);
  receipt.note = note;
  // The amount is the fee typed and the deferred part the room's price: a fee of 0 in a room
  // priced 100 gives amount 0 and deferred 100.
  if (note == kNoteDeferred) receipt.deferred = room.price;
  issueReceipt(std::move(receipt), clock_.now());
  // The parent's message is kept with the attendance it tells of.
  ParentMessage message{s.parrentPhone, "Attend To Room", changed.teacher.name, s.cardId, s.name, ""};
  send(message);
  action.commit();

  // Everything is stored by now, so the caller's copies may change. The student is refreshed even
  // when the teacher was not new, as the stored record may be more recent than the caller's.
  room = std::move(changed);
  student = s;
  DeskChanges::tell(Change::Rooms | Change::Day |
                    (newToTeacher ? Change::Students | Change::Teachers : Changes()));
  return message;
}

ParentMessage Attendance::giveBack(Room& room, const Student& who, AttendPlace place) const {
  // A copy: `who` may live in the entry this removes from `room`.
  const Student student = who;
  // This points into `room` and is read until the owed lines are done, so the removal is made on
  // the copy and `room` is assigned only at the end.
  const Value* entry = attendanceEntry(room, student.cardId);
  if (!entry) throw DeskError(student.name + " is not in " + room.name);
  // An entry without a centerPrice counts as ordinary when its note is empty, which gives the
  // room's center share; with a note it gives "0".
  const std::string price =
      place == AttendPlace::RoomsPage
          ? entryText(*entry, "centerPrice")
                .value_or(entryNote(*entry).empty() ? room.centerPercentage : "0")
          : entryPrice(*entry);
  Variables v;
  Room changed = room;
  changed.attendCount = countPlus(changed.attendCount, -1);
  std::erase_if(changed.attendance,
                [&](const auto& e) { return e.first.isText() && e.first.asText() == student.cardId; });
  // The receipt shows the fee even where the ledger takes the center's share: an entry with price
  // 100 and centerPrice 30, given back on the Rooms page, has 100 on the receipt and 30 in the
  // ledger.
  Receipt receipt = receiptFor(ReceiptKind::GiveBack, student, room, entryPrice(*entry));
  receipt.note = entryNote(*entry);
  DeskAction action;
  receipt.refunds = receiptToRefund(ReceiptKind::Attendance, student.cardId, room.name);
  v.rooms.put(Key(changed.name), Value::of(changed));
  // A deferral given back owes nothing: its line goes with it; a settling
  // given back leaves owed again what it paid.
  const std::string takenAt = entryText(*entry, kEntryTakenAt).value_or("");
  // Each call runs only when the entry's note matches, so an attendance with another note leaves
  // the owed box alone and no owed change is announced.
  const bool owedGone = (entryNote(*entry) == kNoteDeferred && removeDeferredLine(student, room, takenAt)) ||
                        (entryNote(*entry) == kNoteOld && reopenSettledLines(student, room, takenAt));
  Ledger(clock_).returnAttendFromRoom(student, changed, price);
  issueReceipt(std::move(receipt), clock_.now());
  ParentMessage message{student.parrentPhone, "Return From Room", changed.teacher.name, student.cardId,
                        student.name, ""};
  send(message);
  action.commit();
  room = std::move(changed);
  DeskChanges::tell(Change::Rooms | Change::Day | (owedGone ? Change::Students | Change::Owed : Changes()));
  return message;
}

void Attendance::privateLesson(const std::string& teacherName, const std::string& count,
                               const std::string& money) const {
  Variables v;
  // An empty name, an unknown name and a stored value that is not a teacher all end as a null
  // teacher, and so in the same refusal.
  const Value* stored = teacherName.empty() ? nullptr : v.teachers.find(Key(teacherName));
  const Teacher* teacher = stored ? stored->record<Teacher>() : nullptr;
  if (!teacher) throw DeskError(std::string(S::current().selectTeacher()));
  if (!money.empty() && !parseDecimal(money)) throw DeskError(kEnterValidNumber);
  Ledger ledger(clock_);
  DeskAction action;
  ledger.recordPrivateLessonReport(teacherName, count, money);
  ledger.attendPrivateLesson(*teacher, money);
  Receipt receipt;
  receipt.kind = ReceiptKind::PrivateLesson;
  receipt.teacher = teacherName;
  receipt.count = count;
  receipt.amount = money.empty() ? "0" : money;
  issueReceipt(std::move(receipt), clock_.now());
  action.commit();
  DeskChanges::tell(Change::Day);
}

void Attendance::send(const ParentMessage& m) const {
  if (blank(m.phone)) {
    std::clog << "No message sent: " << m.studentName << " has no parent's phone\n";
    return;
  }
  // The closure holds its own copies of the sender and the message, because it may run after this
  // call has returned.
  handOver([send = send_, m] {
    // A failed send is caught here so that it cannot reach whoever runs the closure; the
    // attendance does not depend on it.
    try {
      send(m.phone, m.kind, m.teacherName, m.studentId, m.studentName, m.extra, {});
    } catch (const std::exception& e) {
      std::cerr << "Message not sent: " << e.what() << '\n';
    }
  });
}

}  // namespace ordavo
