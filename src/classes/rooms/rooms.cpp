#include "classes/rooms/rooms.h"

#include <QString>
#include <algorithm>
#include <utility>

#include "classes/common/decimal_text.h"
#include "classes/common/desk_changes.h"
#include "classes/common/natural_order.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/rooms/session_entries.h"
#include "classes/rooms/session_workbooks.h"
#include "generated/l10n.h"
#include "store/error.h"

namespace ordavo {

using store::Key;
using store::Value;

// The search starts at the count plus one and only goes up, so gaps are not filled. With "Room 1",
// "Room 3" and "Room 4" stored, the count is 3, "Room 4" is taken and the result is "Room 5".
std::string newRoomName(const store::Box& rooms) {
  for (std::size_t n = rooms.length() + 1;; ++n) {
    std::string name = "Room " + std::to_string(n);
    if (!rooms.containsKey(Key(name))) return name;
  }
}

Room createRoom() {
  Variables v;
  Room room;
  room.name = newRoomName(v.rooms);
  room.price = "0";
  room.stage = "";
  room.attendCount = "0";
  room.centerPercentage = "0";
  room.mrTotal = "0";
  room.centerTotal = "0";
  room.started = false;
  v.rooms.put(Key(room.name), Value::of(room));
  DeskChanges::tell(Change::Rooms);
  return room;
}

namespace {
void putRoom(const Room& room) { Variables().rooms.put(Key(room.name), Value::of(room)); }
}  // namespace

void updateRoom(const Room& room) {
  putRoom(room);
  DeskChanges::tell(Change::Rooms);
}

void deleteRoom(const std::string& name) {
  Variables().rooms.deleteKey(Key(name));
  DeskChanges::tell(Change::Rooms);
}

std::vector<std::shared_ptr<const Room>> roomsInOrder() {
  std::vector<std::shared_ptr<const Room>> rooms;
  for (const auto& [key, entry] : Variables().rooms.entries()) {
    if (const Room* room = entry.value.record<Room>()) rooms.emplace_back(entry.value.recordPtr(), room);
  }
  // The box keeps its keys as text ("Room 10" before "Room 2"); the desk
  // counts its rooms.
  std::stable_sort(rooms.begin(), rooms.end(), [](const auto& x, const auto& y) {
    return naturalLess(QString::fromStdString(x->name), QString::fromStdString(y->name));
  });
  return rooms;
}

std::optional<Room> storedRoom(const std::string& name) {
  const Value* v = Variables().rooms.find(Key(name));
  if (!v) return std::nullopt;
  if (const Room* r = v->record<Room>()) return *r;
  return std::nullopt;
}

namespace {

std::optional<Teacher> storedTeacher(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const Value* v = Variables().teachers.find(Key(name));
  if (!v) return std::nullopt;
  if (const Teacher* t = v->record<Teacher>()) return *t;
  return std::nullopt;
}

// The first in the box's own order, or the empty teacher when none is stored. endSession gives it
// to the freed room.
Teacher firstTeacher() {
  for (const auto& [key, entry] : Variables().teachers.entries()) {
    if (const Teacher* t = entry.value.record<Teacher>()) return *t;
  }
  return Teacher{};
}

// Applies `change` to a copy and stores it; the room changes only once the
// copy is stored.
template <class F>
void storeChanged(Room& room, F change) {
  Room changed = room;
  change(changed);
  putRoom(changed);
  room = std::move(changed);
  DeskChanges::tell(Change::Rooms);
}

}  // namespace

void chooseTeacher(Room& room, const std::string& name) {
  storeChanged(room, [&](Room& r) { r.teacher = storedTeacher(name).value_or(Teacher{}); });
}

void chooseStage(Room& room, const std::string& stage) {
  storeChanged(room, [&](Room& r) { r.stage = stage; });
}

void setRoomPrice(Room& room, const std::string& price) {
  storeChanged(room, [&](Room& r) { r.price = price; });
}

void setRoomShare(Room& room, const std::string& centerPercentage) {
  storeChanged(room, [&](Room& r) { r.centerPercentage = centerPercentage; });
}

StartOutcome startSession(Room& room, const std::string& teacherName, const std::string& stage,
                          const std::string& price, const std::string& centerPercentage) {
  // Missing details are told before bad numbers: an empty price gives CheckDetails, "abc" gives
  // NotANumber.
  if (teacherName.empty() || stage.empty() || price.empty() || centerPercentage.empty())
    return StartOutcome::CheckDetails;
  // A teacher deleted since the dialog was made would start a session
  // without one.
  std::optional<Teacher> teacher = storedTeacher(teacherName);
  if (!teacher) return StartOutcome::CheckDetails;
  // Parsed only as a check. The text is stored as typed, because judgeFee later compares a fee
  // with the price as text.
  if (!parseDecimal(price) || !parseDecimal(centerPercentage)) return StartOutcome::NotANumber;
  storeChanged(room, [&](Room& r) {
    // The choices the session starts with, whether or not each was stored
    // as it was made.
    r.teacher = std::move(*teacher);
    r.stage = stage;
    r.price = price;
    r.centerPercentage = centerPercentage;
    r.started = true;
  });
  return StartOutcome::Started;
}

Sessions::Sessions(Clock clock, QString workDir)
    : clock_(std::move(clock)), workDir_(std::move(workDir)) {}

namespace {

// The table walk as part of the desk action now being made: a student it
// could not mark refuses the whole action rather than book a session whose
// debt is lost.
void walkInAction(Room& room, const Clock& clock) {
  const SessionWalk walk = walkSession(room, clock);
  if (!walk.storeError.empty()) throw store::StoreError(walk.storeError);
}

}  // namespace

std::string Sessions::submitRoom(Room& room) const {
  // The students the walk marks and the booking: one action.
  DeskAction action;
  walkInAction(room, clock_);
  Ledger ledger(clock_);
  // The teacher as stored now: the room's copy was taken when the session
  // started and may lack sessions or counts recorded since.
  const std::string stamp =
      room.teacher.name.empty()
          ? ledger.recordSessionEnd(room)
          : ledger.recordSessionEnd(room, storedTeacher(room.teacher.name).value_or(room.teacher));
  action.commit();
  DeskChanges::tell(Change::Day | Change::Teachers);
  return stamp;
}

SessionEnd Sessions::endSession(Room& room) const {
  if (!room.started) throw DeskError(room.name + " has no running session");
  // The students the walk marks owing (or clears), the booking and the
  // freed room are one action, stored by one commit: when anything fails,
  // the teacher's workbook included, nothing of it is stored and the room
  // runs on unbooked, so ending it again books it once.
  Variables v;
  DeskAction action;
  Room ending = room;
  walkInAction(ending, clock_);
  const std::vector<SessionLine> lines = sessionLines(ending);
  if (lines.empty()) {
    submitRoom(ending);
    action.commit();
    room = std::move(ending);
    DeskChanges::tell(Change::Rooms);
    return {SessionEnd::Kind::Empty, room.name + " " + std::string(S::current().empty()), ""};
  }
  const std::string title = sessionFileTitle(sessionTitle(ending, clock_.now()));
  const std::string centerFailed = exportToExcel(lines, title, ending, workDir_);

  Room reset = ending;
  reset.attendance.clear();
  reset.price = "0";
  reset.stage = kResetStage;
  reset.centerPercentage = "0";
  reset.started = false;
  reset.teacher = firstTeacher();
  v.rooms.put(Key(reset.name), Value::of(reset));
  submitRoom(ending);
  action.commit();
  room = std::move(reset);
  DeskChanges::tell(Change::Rooms);
  SessionEnd end{SessionEnd::Kind::Saved, title + ".xlsx Saved", ""};
  if (!centerFailed.empty()) end.centerMissing = "The center's file is missing: " + centerFailed;
  return end;
}

ImportCount importRows(Room& room, const std::vector<WorkbookRow>& rows) {
  const Variables v;
  Room changed = room;
  ImportCount count;
  auto cell = [](const WorkbookRow& row, std::size_t i) -> const WorkbookCell& {
    static const WorkbookCell none;
    return i < row.size() ? row[i] : none;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const WorkbookCell& phone = cell(rows[r], 2);
    const Value* stored = phone && !phone->empty() ? v.students.find(Key(*phone)) : nullptr;
    const Student* student = stored ? stored->record<Student>() : nullptr;
    if (!student) {
      ++count.skipped;
      continue;
    }
    if (const WorkbookCell& came = cell(rows[r], 11); came && *came == "false") {
      ++count.absent;
      continue;
    }
    store::Map entry{{Value("student"), Value::of(*student)}};
    if (const WorkbookCell& price = cell(rows[r], 10)) {
      if (!parseDecimal(*price)) {
        throw DeskError("Row " + std::to_string(r + 1) + " of the workbook has a price that is not a number: \"" +
                           *price + "\"");
      }
      entry.emplace_back(Value("price"), Value(*price));
    }
    if (const WorkbookCell& mark = cell(rows[r], 11)) entry.emplace_back(Value("mark"), Value(*mark));
    const Value key(student->cardId);
    bool replaced = false;
    for (auto& [k, e] : changed.attendance) {
      if (k == key) {
        e = Value(entry);
        replaced = true;
        break;
      }
    }
    if (!replaced) changed.attendance.emplace_back(key, Value(std::move(entry)));
    ++count.attended;
  }
  if (count.attended > 0) putRoom(changed);
  room = std::move(changed);
  if (count.attended > 0) DeskChanges::tell(Change::Rooms);
  return count;
}

}  // namespace ordavo
