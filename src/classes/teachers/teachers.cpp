/*
 * Counts students per teacher and stage, lists and deletes teachers, and turns the choices kept in
 * the subjects and grades boxes into a new teacher. Counts compare texts exactly, either for one
 * pair per pass over the students or for all pairs gathered in one pass. Choices are toggled into
 * their boxes first; adding a teacher then reads them and empties both within one DeskAction.
 */
#include "classes/teachers/teachers.h"

#include <algorithm>
#include <set>

#include "classes/common/desk_changes.h"
#include "classes/common/trimmed.h"
#include "classes/common/variables.h"
#include "classes/registry/management.h"
#include "generated/stages.h"

namespace ordavo {

namespace {
bool lists(const Student& s, const std::string& teacherName) {
  return std::find(s.teachers.begin(), s.teachers.end(), teacherName) != s.teachers.end();
}

std::string countLine(std::string_view stage, std::size_t n) {
  return std::string(stage) + ": " + std::to_string(n);
}
}  // namespace

std::string getStudentsNumbers(const Teacher& teacher, std::string_view stageDisplayText) {
  const Variables v;
  std::size_t n = 0;
  for (const auto& [key, entry] : v.students.entries()) {
    const Student* s = entry.value.record<Student>();
    if (s && s->stage == stageDisplayText && lists(*s, teacher.name)) ++n;
  }
  return countLine(stageDisplayText, n);
}

StudentNumbers::StudentNumbers() {
  const Variables v;
  for (const auto& [key, entry] : v.students.entries()) {
    const Student* s = entry.value.record<Student>();
    if (!s) continue;
    // A name listed twice still counts the student once.
    const std::set<std::string> names(s->teachers.begin(), s->teachers.end());
    // A student of stage "First Primary" listing A, B and A adds one to (A, First Primary) and one
    // to (B, First Primary).
    for (const std::string& name : names) ++counts_[{name, s->stage}];
  }
}

std::size_t StudentNumbers::count(const std::string& teacherName, const std::string& stage) const {
  // A pair no student has is absent from the map, so it counts as 0.
  const auto it = counts_.find({teacherName, stage});
  return it == counts_.end() ? 0 : it->second;
}

std::string StudentNumbers::line(const Teacher& teacher, std::string_view stageDisplayText) const {
  return countLine(stageDisplayText, count(teacher.name, std::string(stageDisplayText)));
}

std::vector<std::string> StudentNumbers::lines(const Teacher& teacher) const {
  std::vector<std::string> out;
  for (const Stage& stage : kStages) {
    const std::string_view text = stage.text();
    // Grades are matched by the current language's catalogue text, while the line and its count
    // use the English display text.
    if (std::find(teacher.grades.begin(), teacher.grades.end(), text) != teacher.grades.end()) {
      out.push_back(line(teacher, stage.displayText));
    }
  }
  return out;
}

std::vector<Teacher> registeredTeachers() { return Management().getTeachers({}, {}); }

void deleteTeacher(const std::string& name) {
  Variables().teachers.deleteKey(store::Key(name));
  DeskChanges::tell(Change::Teachers);
}

bool TextChoice::isChosen(std::string_view text) const {
  for (const auto& [key, entry] : box_.entries()) {
    if (entry.value.isText() && entry.value.asText() == text) return true;
  }
  return false;
}

// The caller's `wasChosen` decides, not the box. Key and value are the same text, so isChosen,
// which reads values, agrees with texts, which reads keys.
void TextChoice::toggle(const std::string& text, bool wasChosen) {
  if (wasChosen) {
    box_.deleteKey(store::Key(text));
  } else {
    box_.put(store::Key(text), store::Value(text));
  }
  DeskChanges::tell(Change::Choices);
}

std::vector<std::string> TextChoice::texts() const {
  std::vector<std::string> out;
  for (const store::Key& key : box_.keys()) out.push_back(key.toString());
  return out;
}

// TextChoice keeps a reference, so the box must live on after the temporary Variables is gone.
TextChoice subjectChoice() { return TextChoice(Variables().subjects); }
TextChoice gradeChoice() { return TextChoice(Variables().grades); }

void addTeacherFromChoices(const std::string& name) {
  Variables v;
  const std::string wanted = trimmed(name);
  if (wanted.empty()) throw DeskError("Please enter the teacher's name");
  for (const store::Key& key : v.teachers.keys()) {
    if (key.isText() && trimmed(key.toString()) == wanted)
      throw DeskError("The teacher " + wanted + " already exists");
  }
  // The teacher and the emptied choices: one desk action.
  DeskAction action;
  // The choices must be read before the clears below, or the teacher would get no stages or
  // subjects.
  Management().addTeacher(name, gradeChoice().texts(), subjectChoice().texts());
  v.grades.clear();
  v.subjects.clear();
  action.commit();
  // Told only after the commit; an exception earlier skips it.
  DeskChanges::tell(Change::Teachers | Change::Choices);
}

std::string attendanceListPath(const std::string& teacherName) {
  return "Mr." + teacherName + "/كشف الحضور.xlsx";
}

}  // namespace ordavo
