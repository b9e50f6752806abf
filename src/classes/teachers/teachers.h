// The teachers as the Teachers page shows them: each teacher's number of
// students per stage, removing a teacher, and the subjects and stages chosen
// for the next teacher (on the Subjects page and in Add Teacher). The two
// choices live in the subjects and grades boxes (key and value are the same
// text), so they outlive the dialog and the run.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "classes/common/desk_error.h"

namespace ordavo {

namespace store {
class Box;
}

// `stageDisplayText`, ": " and the number of students of the students box
// whose stage is exactly that text and whose teachers list holds the
// teacher's name.
std::string getStudentsNumbers(const Teacher& teacher, std::string_view stageDisplayText);

// The same counts for every teacher at once, from one pass over the
// students box, for drawing a page of tiles.
class StudentNumbers {
 public:
  StudentNumbers();  // reads the students box now

  std::size_t count(const std::string& teacherName, const std::string& stage) const;
  std::string line(const Teacher& teacher, std::string_view stageDisplayText) const;
  // One line per stage, in school order, whose catalogue text in the current
  // language is among the teacher's grades.
  std::vector<std::string> lines(const Teacher& teacher) const;

 private:
  std::map<std::pair<std::string, std::string>, std::size_t> counts_;  // (teacher, stage)
};

// The teachers box in box order; removing one touches nothing else (students
// keep the name, rooms, books and codes their copies).
std::vector<Teacher> registeredTeachers();
void deleteTeacher(const std::string& name);

// A choice of texts kept in a box under themselves.
class TextChoice {
 public:
  explicit TextChoice(store::Box& box) : box_(box) {}

  // Whether the text is among the box's values.
  bool isChosen(std::string_view text) const;
  // A tile's tap: removes the text's key when it was chosen, else puts it.
  void toggle(const std::string& text, bool wasChosen);
  // The keys as texts, in box order.
  std::vector<std::string> texts() const;

 private:
  store::Box& box_;
};

TextChoice subjectChoice();  // the subjects box
TextChoice gradeChoice();    // the grades box: stages' catalogue texts

// Stores a teacher named `name` with the chosen stages and subjects (box
// order), then empties both choices. An empty or all-space name, or the name
// of a stored teacher (spaces at either end aside), throws DeskError and
// stores nothing: a teacher is never replaced with its counts and sessions.
void addTeacherFromChoices(const std::string& name);

// Where the teacher's attendance list is written, relative to the working
// folder.
std::string attendanceListPath(const std::string& teacherName);

}  // namespace ordavo
