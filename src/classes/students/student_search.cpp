#include "classes/students/student_search.h"

#include <QString>
#include <algorithm>
#include <typeinfo>
#include <utility>

#include "classes/common/natural_order.h"
#include "classes/common/variables.h"
#include "store/codec.h"

namespace ordavo {

bool equalsWithoutSpaces(std::string_view text, std::string_view q) {
  // Removing spaces only shortens: a text of q's length matches only as it
  // stands and without spaces, and a shorter one never does.
  if (text.size() == q.size()) return text == q && q.find(' ') == std::string_view::npos;
  if (text.size() < q.size()) return false;
  std::size_t j = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (j == q.size() || c != q[j]) return false;
    ++j;
  }
  return j == q.size();
}

StudentRef::StudentRef(const store::Box& box, store::Key key)
    : pending_(std::make_shared<Pending>(Pending{&box, std::move(key), nullptr})) {}

const Student* StudentRef::get() const {
  if (held_) return held_.get();
  if (!pending_) return nullptr;
  if (!pending_->read) {
    store::Value v = pending_->box->get(pending_->key);
    if (const Student* s = v.record<Student>()) {
      pending_->read = std::shared_ptr<const Student>(v.recordPtr(), s);
    } else {
      auto gone = std::make_shared<Student>();
      gone->delayed = false;
      gone->delayedAmount = "0";
      pending_->read = std::move(gone);
    }
  }
  return pending_->read.get();
}

namespace {
// The student a value holds, or nullptr. An exact type check: a search visits
// every student on each keystroke, and dynamic_cast costs more than the
// comparisons themselves.
const Student* studentIn(const store::Value& v) {
  if (!v.isRecord()) return nullptr;
  const store::Record* r = v.recordPtr().get();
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
      if (exact) break;
    }
  }
  return found;
}

StudentRef findStudentExactly(const store::Box& students, std::string_view q) {
  if (q.empty()) return nullptr;
  if (students.holding() == store::Box::Holding::Encoded) return StudentSearchIndex().findExactly(students, q);
  for (std::string Student::*field : {&Student::cardId, &Student::phone}) {
    for (const auto& [key, entry] : students.entries()) {
      const Student* s = studentIn(entry.value);
      if (s && s->*field == q) return StudentRef(entry.value.recordPtr(), s);
    }
  }
  return nullptr;
}

StudentRef findStudentExactly(std::string_view q) { return findStudentExactly(Variables().students, q); }

namespace {
// The card id, phone and name of a stored Student as its value's bytes hold
// them, read without building the record (a later field of the same number
// wins, as when the record is read). False when the bytes hold something
// else than a Student body as this registry reads it.
bool studentTexts(const store::TypeRegistry& registry, std::span<const std::uint8_t> bytes, std::string_view& cardId,
                  std::string_view& phone, std::string_view& name) {
  const store::TypeAdapter* a = registry.byTypeId(Student::kTypeId);
  if (!a || a->type() != typeid(Student)) return false;
  if (bytes.empty() || bytes[0] != store::kTagFirstRecord + Student::kTypeId) return false;
  store::Reader r(registry, bytes.data(), bytes.size());
  r.readByte();
  const int n = r.readByte();
  bool card = false, ph = false, nm = false;
  for (int i = 0; i < n; ++i) {
    const int no = r.readByte();
    std::string_view* into = no == 0 ? &name : no == 1 ? &phone : no == 8 ? &cardId : nullptr;
    if (into && r.remaining() > 0 && *r.position() == store::kTagText) {
      r.readByte();
      *into = r.readTextView();
      (no == 0 ? nm : no == 1 ? ph : card) = true;
    } else {
      if (into) return false;  // not a text where the record needs one
      r.skipValue();
    }
  }
  return card && ph && nm;
}
}  // namespace

void StudentSearchIndex::addRow(std::string_view cardId, std::string_view phone, std::string_view name,
                                StudentRef student) {
  auto append = [this](std::string_view t, bool dropSpaces) {
    const auto at = static_cast<std::uint32_t>(texts_.size());
    for (char c : t) {
      if (!dropSpaces || c != ' ') texts_.push_back(c);
    }
    return std::pair{at, static_cast<std::uint32_t>(texts_.size() - at)};
  };
  // The search compares card ids and phones without their spaces; the few
  // that hold spaces are kept as stored too, for the exact lookup.
  const bool spaced = cardId.find(' ') != std::string_view::npos || phone.find(' ') != std::string_view::npos;
  if (spaced) {
    const auto [rawCard, rawCardLength] = append(cardId, false);
    const auto [rawPhone, rawPhoneLength] = append(phone, false);
    spaced_.push_back({rows_.size(), rawCard, rawCardLength, rawPhone, rawPhoneLength});
  }
  const auto [card, cardLength] = append(cardId, true);
  const auto [ph, phoneLength] = append(phone, true);
  const auto [nm, nameLength] = append(name, false);
  rows_.push_back({card, cardLength, ph, phoneLength, nm, nameLength, std::move(student)});
}

void StudentSearchIndex::rebuild(const store::Box& students) {
  box_ = &students;
  changeCount_ = students.changeCount();
  holding_ = students.holding();
  texts_.clear();
  rows_.clear();
  spaced_.clear();
  rows_.reserve(students.length());
  if (holding_ == store::Box::Holding::Decoded) {
    for (const auto& [key, entry] : students.entries()) {
      if (const Student* s = studentIn(entry.value))
        addRow(s->cardId, s->phone, s->name, StudentRef(entry.value.recordPtr(), s));
    }
  } else {
    // Held in its file: the three texts are taken from each value's bytes;
    // a record is read only when the desk looks at it.
    students.forEachEncoded([&](const store::Key& key, std::span<const std::uint8_t> bytes) {
      std::string_view cardId, phone, name;
      if (studentTexts(students.registry(), bytes, cardId, phone, name)) {
        addRow(cardId, phone, name, StudentRef(students, key));
        return;
      }
      // Anything else is read whole, as the decoded box would hold it.
      store::Reader r(students.registry(), bytes.data(), bytes.size());
      store::Value v = r.readValue();
      if (const Student* s = studentIn(v)) addRow(s->cardId, s->phone, s->name, StudentRef(v.recordPtr(), s));
    });
  }
  texts_.shrink_to_fit();
}

void StudentSearchIndex::refresh(const store::Box& students) {
  if (box_ != &students || changeCount_ != students.changeCount() || holding_ != students.holding())
    rebuild(students);
}

std::vector<StudentRef> StudentSearchIndex::search(const store::Box& students, std::string_view q) {
  refresh(students);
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

StudentRef StudentSearchIndex::findExactly(const store::Box& students, std::string_view q) {
  if (q.empty()) return nullptr;
  refresh(students);
  // As stored: a row's texts without spaces are those it stored, unless it
  // is among the spaced rows.
  for (const bool card : {true, false}) {
    auto spaced = spaced_.begin();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const Row& row = rows_[i];
      std::string_view stored = card ? text(row.cardId, row.cardIdLength) : text(row.phone, row.phoneLength);
      if (spaced != spaced_.end() && spaced->row == i) {
        stored = card ? text(spaced->cardId, spaced->cardIdLength) : text(spaced->phone, spaced->phoneLength);
        ++spaced;
      }
      if (stored == q) return row.student;
    }
  }
  return nullptr;
}

std::vector<StudentRef> StudentSearchIndex::search(std::string_view q) { return search(Variables().students, q); }

StudentRef StudentSearchIndex::findExactly(std::string_view q) { return findExactly(Variables().students, q); }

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

std::vector<PickerLine> pickerLinesInOrder(const Student& student, PickerForm form) {
  std::vector<PickerLine> lines = pickerLines(Variables().rooms, student, form);
  // Each line keeps its position in the box.
  std::stable_sort(lines.begin(), lines.end(), [](const PickerLine& x, const PickerLine& y) {
    if (!x.room || !y.room) return x.room && !y.room;
    return naturalLess(QString::fromStdString(x.room->name), QString::fromStdString(y.room->name));
  });
  return lines;
}

}  // namespace ordavo
