/*
 * Builds the lines of the student table from a box and keeps them beside the current search. Both
 * lists are snapshots: load() rebuilds the two of them, search() only the results, and drop()
 * trims them without reading the box.
 */
#include "classes/students/student_rows.h"

#include <algorithm>

#include "classes/common/variables.h"
#include "store/key.h"

namespace ordavo {

std::string StudentRow::teachersText() const {
  std::string text;
  const auto& names = teachers();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += names[i];
  }
  return text;
}

std::string idWithoutSpaces(std::string_view cardId) {
  std::string id;
  id.reserve(cardId.size());
  for (char c : cardId) {
    if (c != ' ') id += c;
  }
  return id;
}

std::vector<StudentRow> studentRows(const store::Box& students) {
  std::vector<StudentRow> rows;
  rows.reserve(students.length());
  for (const auto& [key, entry] : students.entries()) {
    const Student* s = entry.value.record<Student>();
    if (!s) continue;
    rows.push_back({StudentRef(entry.value.recordPtr(), s), idWithoutSpaces(s->cardId)});
  }
  // Stable, so students of equal ids keep the box's order.
  std::stable_sort(rows.begin(), rows.end(), [](const StudentRow& a, const StudentRow& b) {
    return store::compareUtf16(a.id, b.id) > 0;
  });
  return rows;
}

std::vector<StudentRow> searchStudentRows(const store::Box& students, std::string_view query) {
  std::vector<StudentRow> found;
  // Every name contains the empty string, so without this an empty query would return all
  // students.
  if (query.empty()) return found;
  for (const auto& [key, entry] : students.entries()) {
    const Student* s = entry.value.record<Student>();
    if (!s) continue;
    // The stored card id is compared with its spaces: "1234" does not match a stored "12 34".
    const bool exact = s->cardId == query || s->phone == query;
    if (exact || s->name.find(query) != std::string::npos) {
      found.push_back({StudentRef(entry.value.recordPtr(), s), s->cardId});
      // Students already found by name earlier in the walk stay in the list.
      if (exact) break;
    }
  }
  return found;
}

void StudentTable::load(const store::Box& students, std::string_view query) {
  rows_ = studentRows(students);
  search(students, query);
}

void StudentTable::search(const store::Box& students, std::string_view query) {
  query_ = query;
  results_ = searchStudentRows(students, query);
}

void StudentTable::load(std::string_view query) { load(Variables().students, query); }

void StudentTable::search(std::string_view query) { search(Variables().students, query); }

std::vector<std::size_t> StudentTable::shownPositions(std::string_view phone) const {
  std::vector<std::size_t> at;
  const auto& lines = shown();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Positions hold only until the rows, results or query change.
    if (lines[i].phone() == phone) at.push_back(i);
  }
  return at;
}

void StudentTable::remove(store::Box& students, const std::string& phone) {
  // The box goes first: if this throws, drop() is not reached and the lines still match what is
  // stored.
  students.deleteKey(store::Key(phone));
  drop(phone);
}

void StudentTable::drop(std::string_view phone) {
  auto hasPhone = [phone](const StudentRow& r) { return r.phone() == phone; };
  // Both lists are trimmed, so clearing the query does not bring the student back.
  std::erase_if(rows_, hasPhone);
  std::erase_if(results_, hasPhone);
}

}  // namespace ordavo
