/*
 * Looks up students by card id, phone or name, and prepares the lines from which a room is picked
 * for a student. Two searches give the same matches: one walks the box itself, the other reads a
 * flat copy of the texts that is refilled once the box has changed. In both, a name match is added
 * and the walk goes on, while an exact card id or phone match is added and ends it.
 */
#include "classes/student_search.h"

#include <typeinfo>

namespace ordavo {

bool equalsWithoutSpaces(std::string_view text, std::string_view q) {
  // Removing spaces only shortens: a text of q's length matches only as it
  // stands and without spaces, and a shorter one never does.
  if (text.size() == q.size()) return text == q && q.find(' ') == std::string_view::npos;
  if (text.size() < q.size()) return false;
  // `j` counts the characters of `q` matched so far. For "01 23" and "0123" the space is skipped
  // and `j` reaches 4, a match.
  std::size_t j = 0;
  for (char c : text) {
    if (c == ' ') continue;
    // The length test comes first, so `q[j]` is not read past the end when `text` has characters
    // left over.
    if (j == q.size() || c != q[j]) return false;
    ++j;
  }
  return j == q.size();
}

namespace {
// The student a value holds, or nullptr. An exact type check: a search visits
// every student on each keystroke, and dynamic_cast costs more than the
// comparisons themselves.
const Student* studentIn(const store::Value& v) {
  if (!v.isRecord()) return nullptr;
  const store::Record* r = v.recordPtr().get();
  // An object of a class derived from Student would be passed over as well, since typeid compares
  // the exact type.
  return r && typeid(*r) == typeid(Student) ? static_cast<const Student*>(r) : nullptr;
}
}  // namespace

std::vector<StudentRef> searchStudents(const store::Box& students, std::string_view q) {
  std::vector<StudentRef> found;
  for (const auto& [key, entry] : students.entries()) {
    const Student* s = studentIn(entry.value);
    if (!s) continue;
    const bool exact = equalsWithoutSpaces(s->cardId, q) || equalsWithoutSpaces(s->phone, q);
    if (exact || s->name.find(q) != std::string::npos) {
      found.emplace_back(entry.value.recordPtr(), s);  // shares the stored record
      // Students already found by name stay in the result, ahead of the exact match.
      if (exact) break;
    }
  }
  return found;
}

StudentRef findStudentExactly(const store::Box& students, std::string_view q) {
  // A student stored without a card id or phone would otherwise equal an empty query. Spaces count
  // here, unlike in the searches: "01 23" is not found by "0123".
  if (q.empty()) return nullptr;
  for (const auto& [key, entry] : students.entries()) {
    const Student* s = studentIn(entry.value);
    if (s && (s->cardId == q || s->phone == q)) return StudentRef(entry.value.recordPtr(), s);
  }
  return nullptr;
}

// Rows store offsets and lengths rather than views, because `texts_` may move in memory while it
// grows.
void StudentSearchIndex::rebuild(const store::Box& students) {
  box_ = &students;
  changeCount_ = students.changeCount();
  texts_.clear();
  rows_.clear();
  rows_.reserve(students.length());
  auto append = [this](std::string_view t, bool dropSpaces) {
    const auto at = static_cast<std::uint32_t>(texts_.size());
    for (char c : t) {
      if (!dropSpaces || c != ' ') texts_.push_back(c);
    }
    // With 10 characters already stored, adding "01 2" without its space returns {10, 3}.
    return std::pair{at, static_cast<std::uint32_t>(texts_.size() - at)};
  };
  for (const auto& [key, entry] : students.entries()) {
    const Student* s = studentIn(entry.value);
    if (!s) continue;
    const auto [card, cardLength] = append(s->cardId, true);
    const auto [phone, phoneLength] = append(s->phone, true);
    // Names keep their spaces so that a query of two words can match.
    const auto [name, nameLength] = append(s->name, false);
    rows_.push_back({card, cardLength, phone, phoneLength, name, nameLength,
                     StudentRef(entry.value.recordPtr(), s)});
  }
}

std::vector<StudentRef> StudentSearchIndex::search(const store::Box& students, std::string_view q) {
  // The copy serves one box at one change count; another box or a changed count refills it before
  // any row is read.
  if (box_ != &students || changeCount_ != students.changeCount()) rebuild(students);
  std::vector<StudentRef> found;
  for (const Row& row : rows_) {
    const bool exact = text(row.cardId, row.cardIdLength) == q || text(row.phone, row.phoneLength) == q;
    if (exact || text(row.name, row.nameLength).find(q) != std::string_view::npos) {
      found.push_back(row.student);
      if (exact) break;
    }
  }
  return found;
}

bool attendsRoom(const Room& room, std::string_view cardId) {
  for (const auto& [key, value] : room.attendance) {
    if (key.isText() && key.asText() == cardId) return true;
  }
  return false;
}

std::vector<PickerLine> pickerLines(const store::Box& rooms, const Student& student, PickerForm form) {
  std::vector<PickerLine> lines;
  lines.reserve(rooms.length());
  std::size_t position = 0;
  for (const auto& [key, entry] : rooms.entries()) {
    PickerLine line;
    // Counted for entries that hold no room too, so a position is the entry's place in the box and
    // not its place among the usable lines.
    line.position = position++;
    const Room* room = entry.value.record<Room>();
    if (!room) {
      lines.push_back(std::move(line));
      continue;
    }
    line.room = std::shared_ptr<const Room>(entry.value.recordPtr(), room);
    // Both forms offer the running rooms only: a student is attended only to
    // a session that was started, and a running free session (fee "0") is one.
    if (room->started) {
      line.inRoom = attendsRoom(*room, student.cardId);
      if (student.name.empty()) {
        line.kind = PickerLine::Kind::Inactive;
        line.text = room->name;
      } else {
        line.kind = PickerLine::Kind::Button;
        line.text = form == PickerForm::Priced ? room->teacher.name + " " + room->stage
                                               : room->teacher.name + " (" + room->stage + ")";
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace ordavo
