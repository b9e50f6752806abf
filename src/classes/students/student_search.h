// The desk's student search and the lines of the room picker: which students
// a typed text finds, and how each room shows for the student selected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "store/box.h"

namespace ordavo {

// A found student. Of a box that holds its values decoded it shares the
// record the box holds, so a search that finds thousands of students copies
// none of them. Of a box held in its file (store::Box::Holding::Encoded) it
// names the student's key and reads the record when first looked at, so a
// search that finds thousands decodes only those the desk looks at.
class StudentRef {
 public:
  StudentRef() = default;
  StudentRef(std::nullptr_t) {}
  StudentRef(std::shared_ptr<const Student> student) : held_(std::move(student)) {}
  // Shares `owner`, which holds `student`.
  template <class Owner>
  StudentRef(const std::shared_ptr<Owner>& owner, const Student* student) : held_(owner, student) {}
  // The student under `key` of `box`, read when first looked at. The box
  // must stay open as long as the reference is looked at. A key no longer
  // held, or holding no student, reads as a student with every text empty.
  StudentRef(const store::Box& box, store::Key key);

  const Student* get() const;  // nullptr for no student
  const Student& operator*() const { return *get(); }
  const Student* operator->() const { return get(); }
  explicit operator bool() const { return held_ || pending_; }
  // Whether the record is at hand (shared, or read already).
  bool isRead() const { return held_ || (pending_ && pending_->read); }

 private:
  struct Pending {
    const store::Box* box;
    store::Key key;
    std::shared_ptr<const Student> read;
  };
  std::shared_ptr<const Student> held_;
  std::shared_ptr<Pending> pending_;
};

// Whether `text` with every space removed equals `q`, without building the
// shortened text.
bool equalsWithoutSpaces(std::string_view text, std::string_view q);

// The students of `students` (the students box) that `q` finds, in box order.
// `q` is taken as typed: not trimmed, case kept. Each student is visited in
// turn: a card id equal to `q` once its spaces are removed adds the student
// and ends the search; otherwise so does such a phone; otherwise a name that
// holds `q` adds the student and the search goes on.
std::vector<StudentRef> searchStudents(const store::Box& students, std::string_view q);

// The exact lookup of the sale dialogs: the first student of `students`, in
// box order, whose card id equals `q` as typed; failing that, the first
// whose phone does (spaces kept, names not searched). An empty `q` finds
// nobody, so a record with an empty card id is never picked by an empty
// field.
StudentRef findStudentExactly(const store::Box& students, std::string_view q);
// The same over the desk's students box.
StudentRef findStudentExactly(std::string_view q);

// The same search and lookup over a compact copy of what they compare (card
// ids and phones without spaces, names; the card ids and phones that hold
// spaces also as stored, for the exact lookup), packed into one block of text and
// rebuilt only when the students box has changed since. A keystroke then
// reads a few hundred kilobytes in a row instead of every record scattered
// over memory. Of a box held in its file the copy is taken from the stored
// bytes without decoding any record, and a keystroke decodes none.
class StudentSearchIndex {
 public:
  std::vector<StudentRef> search(const store::Box& students, std::string_view q);
  StudentRef findExactly(const store::Box& students, std::string_view q);
  // The same over the desk's students box, as the screens search it.
  std::vector<StudentRef> search(std::string_view q);
  StudentRef findExactly(std::string_view q);

 private:
  struct Row {
    std::uint32_t cardId, cardIdLength, phone, phoneLength, name, nameLength;
    StudentRef student;
  };
  void refresh(const store::Box& students);
  void rebuild(const store::Box& students);
  void addRow(std::string_view cardId, std::string_view phone, std::string_view name, StudentRef student);
  std::string_view text(std::uint32_t at, std::uint32_t length) const {
    return std::string_view(texts_).substr(at, length);
  }

  const store::Box* box_ = nullptr;
  std::uint64_t changeCount_ = 0;
  store::Box::Holding holding_ = store::Box::Holding::Decoded;
  // A row whose card id or phone holds spaces: both as stored.
  struct Spaced {
    std::size_t row;
    std::uint32_t cardId, cardIdLength, phone, phoneLength;
  };
  std::string texts_;
  std::vector<Row> rows_;
  std::vector<Spaced> spaced_;  // in row order
};

// The two forms of the room picker; both offer the running rooms only and
// differ in how a room's line reads.
enum class PickerForm {
  Priced,   // after choosing a result: "teacher stage"
  Running,  // after Enter: "teacher (stage)"
};

// One line of the room picker, for one room of the rooms box.
struct PickerLine {
  enum class Kind {
    Empty,     // the room is left out in this form
    Inactive,  // no student is selected: the room's name, greyed, not pressable
    Button,    // the teacher and stage; pressing it attends or takes back
  };
  Kind kind = Kind::Empty;
  std::size_t position = 0;  // the room's position in the rooms box
  std::shared_ptr<const Room> room;
  std::string text;     // Inactive: the room's name; Button: its label
  bool inRoom = false;  // the student's card id is a key of the room's attendance
};

// Whether `cardId` is among the keys of the room's attendance map.
bool attendsRoom(const Room& room, std::string_view cardId);

// One line per room of `rooms` (the rooms box), in box order, for `student`;
// a student with an empty name counts as none selected.
std::vector<PickerLine> pickerLines(const store::Box& rooms, const Student& student, PickerForm form);

// The picker's lines over the desk's rooms box in the order the Rooms page
// shows the rooms, the natural order of their names (naturalLess); lines
// without a room come last.
std::vector<PickerLine> pickerLinesInOrder(const Student& student, PickerForm form);

}  // namespace ordavo
