// The rows of the All Students table: every stored student with its card id,
// ordered by id; the table's own search; deleting a student from the box and
// from the rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "classes/students/student_search.h"
#include "store/box.h"

namespace ordavo {

// One line of the table. The student's texts are read from the stored
// record it shares; only the id is its own.
struct StudentRow {
  StudentRef student;
  // In the rows: the card id with every space removed. In search results:
  // the card id as stored.
  std::string id;

  const std::string& name() const { return student->name; }
  const std::string& phone() const { return student->phone; }
  const std::string& parent() const { return student->parrentPhone; }
  const std::string& stage() const { return student->stage; }
  const std::string& branch() const { return student->branch; }
  const std::string& assignDate() const { return student->assignDate; }
  const std::string& parrentJob() const { return student->parrentJob; }
  const StringList& teachers() const { return student->teachers; }
  // The teachers' names joined with ", ".
  std::string teachersText() const;
};

// The card id without its spaces.
std::string idWithoutSpaces(std::string_view cardId);

// One row per student of `students` (the students box), ordered by id in
// descending text order (compared by UTF-16 units, so "9" comes before "10").
std::vector<StudentRow> studentRows(const store::Box& students);

// The students `query` finds, walking the box in its order: a card id equal
// to the query adds the student and ends the search, so does an equal phone;
// a name holding the query adds the student and the search goes on. The
// query is taken exactly as typed; an empty one finds nothing.
std::vector<StudentRow> searchStudentRows(const store::Box& students, std::string_view query);

// What the table holds while the screen is open: the rows, the last search's
// results, and which of them is shown.
class StudentTable {
 public:
  // Builds the rows afresh from the box and searches again for the query
  // kept, so the results show the box as it is now.
  void load(const store::Box& students, std::string_view query = {});

  // A new search text: the results are found again; an empty text shows the
  // rows.
  void search(const store::Box& students, std::string_view query);
  // The same over the desk's students box.
  void load(std::string_view query = {});
  void search(std::string_view query);

  const std::string& query() const { return query_; }
  const std::vector<StudentRow>& rows() const { return rows_; }
  const std::vector<StudentRow>& results() const { return results_; }
  // The lines the table shows: the rows while the query is empty, else the
  // results.
  const std::vector<StudentRow>& shown() const { return query_.empty() ? rows_ : results_; }

  // Positions in shown() of the lines whose phone is `phone`.
  std::vector<std::size_t> shownPositions(std::string_view phone) const;

  // Deletes the key `phone` from the box, then drops the student from the
  // rows and the results. When the box cannot be written nothing changes
  // and store::StoreError is thrown.
  void remove(store::Box& students, const std::string& phone);

  // Drops every line whose phone is `phone` from the rows and the results.
  void drop(std::string_view phone);

 private:
  std::string query_;
  std::vector<StudentRow> rows_;
  std::vector<StudentRow> results_;
};

}  // namespace ordavo
