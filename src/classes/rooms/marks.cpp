/*
 * Lists the marks of a room's attendance entries, searches them, and writes a mark back into its
 * entry. Search works on the rows markRows builds, which are copies, so changing a row stores
 * nothing; changeMark is the one writer. Sending goes through Attendance, so a missing phone or a
 * failed send is handled as it is there.
 */
#include "classes/rooms/marks.h"

#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"

#include <utility>

#include "classes/rooms/rooms.h"
#include "classes/rooms/session_entries.h"
#include "classes/students/student_search.h"

namespace ordavo {

using store::Value;

std::vector<MarkRow> markRows(const Room& room) {
  std::vector<MarkRow> rows;
  rows.reserve(room.attendance.size());
  for (const auto& [key, entry] : room.attendance) {
    MarkRow row;
    // An entry with no readable student still gives a row, with an empty name, so its card id and
    // mark stay visible.
    if (const Student* s = entryStudent(entry)) {
      row.student = *s;
      row.name = s->name;
    }
    row.cardId = cardIdOf(key);
    row.mark = entryText(entry, "mark").value_or("");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<MarkRow> searchMarkRows(const Room& room, std::string_view q) {
  std::vector<MarkRow> found;
  for (MarkRow& row : markRows(room)) {
    const bool exact =
        equalsWithoutSpaces(row.cardId, q) || equalsWithoutSpaces(row.student.phone, q);
    // The name match is case-sensitive and may fall anywhere in the name. An empty `q` is found in
    // every name, so it drops no row unless an exact match ends the search.
    if (exact || row.name.find(q) != std::string::npos) {
      found.push_back(std::move(row));
      if (exact) break;
    }
  }
  return found;
}

Marks::Marks(MessageSend send) : send_(std::move(send)) {}

ParentMessage Marks::changeMark(Room& room, const std::string& cardId, const std::string& mark,
                                const std::string& fullMark) const {
  Room changed = room;
  const std::string text = mark + "/" + fullMark;
  Student student;
  bool found = false;
  for (auto& [key, entry] : changed.attendance) {
    if (cardIdOf(key) != cardId || !entry.isMap()) continue;
    // The map is copied, edited and put back as a new value. The student is copied out before
    // that, since the pointer from entryStudent may not outlive the old entry.
    store::Map m = entry.asMap();
    bool set = false;
    for (auto& [k, val] : m) {
      if (k.isText() && k.asText() == "mark") {
        val = Value(text);
        set = true;
      }
    }
    if (!set) m.emplace_back(Value("mark"), Value(text));
    if (const Student* s = entryStudent(entry)) student = *s;
    entry = Value(std::move(m));
    found = true;
    break;
  }
  if (!found) throw DeskError("No attendance of " + cardId + " in " + room.name);
  // The mark and the parent's message about it are one action.
  DeskAction action;
  Variables().rooms.put(store::Key(changed.name), Value::of(changed));
  ParentMessage message{student.parrentPhone, "mark", changed.teacher.name, cardId, student.name, text};
  send(message);
  action.commit();
  room = std::move(changed);
  DeskChanges::tell(Change::Rooms);
  return message;
}

void Marks::send(const ParentMessage& message) const { Attendance(send_).send(message); }

}  // namespace ordavo
