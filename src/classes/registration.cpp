/*
 * Carries a student's registration from choosing teachers to the welcome messages. The choice is
 * shared through the teachersSelected box, keyed by teacher name: student copies those names into
 * the new record, while save counts the student on the chosen teachers and then empties the box.
 * So student has to be called before save, or the record lists no teachers. welcome needs only the
 * Student it is given.
 */
#include "classes/registration.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

#include "classes/management.h"
#include "classes/variables.h"
#include "generated/stages.h"

namespace ordavo {

// The stage must match letter for letter, in the spelling used here; for other stages the list is
// empty.
std::vector<std::string> branchesOf(std::string_view stage) {
  if (stage == "Second Secondry") return {"3elmy", "2dby"};
  if (stage == "Third Secondry") return {"3elmy 3lom", "3elmy riadah", "2dby"};
  return {};
}

bool hasStage(std::string_view stage) { return !stage.empty() && stage != kNoStage; }

std::vector<Teacher> teachersOffered(const std::vector<Teacher>& teachers, std::string_view stage) {
  if (!hasStage(stage)) return {};
  std::vector<std::string_view> texts = {stage};
  // A teacher's grades may name a stage by the text passed in or by the current S text for the
  // same key, and either one matches. Without a current S only the given text is compared.
  if (const auto known = stageByDisplayText(stage)) {
    if (const auto s = S::maybeCurrent()) texts.push_back(s->text(known->key));
  }
  std::vector<Teacher> out;
  for (const Teacher& t : teachers) {
    const bool teaches = std::any_of(texts.begin(), texts.end(), [&t](std::string_view text) {
      return std::find(t.grades.begin(), t.grades.end(), text) != t.grades.end();
    });
    if (teaches) out.push_back(t);
  }
  return out;
}

bool isTeacherSelected(const Teacher& teacher) {
  const Variables v;
  for (const auto& [key, entry] : v.teachersSelected.entries()) {
    const Teacher* t = entry.value.record<Teacher>();
    // Compares the whole record, not the key, so a teacher whose details differ from the chosen
    // copy is not reported as selected.
    if (t && *t == teacher) return true;
  }
  return false;
}

void selectTeacher(const Teacher& teacher) {
  // Keyed by name: choosing the same name again replaces the earlier copy, and unselectTeacher
  // needs only the name to match.
  Variables().teachersSelected.put(store::Key(teacher.name), store::Value::of(teacher));
}

void unselectTeacher(const Teacher& teacher) {
  Variables().teachersSelected.deleteKey(store::Key(teacher.name));
}

std::vector<Teacher> selectedTeachers() {
  const Variables v;
  std::vector<Teacher> out;
  for (const auto& [key, entry] : v.teachersSelected.entries()) {
    // Entries that hold no Teacher are skipped.
    if (const Teacher* t = entry.value.record<Teacher>()) out.push_back(*t);
  }
  return out;
}

MessageSend gatewayMessages(Gateway gateway) {
  // The returned function owns its gateway, so it can be kept after the caller's own is gone.
  return [gateway = std::move(gateway)](const std::string& receiverPhone, const std::string& kind,
                                        const std::string& teacherName,
                                        const std::string& studentId,
                                        const std::string& studentName, const std::string& extra,
                                        Gateway::Done done) {
    gateway.sendMessage(receiverPhone, kind, teacherName, studentId, studentName, extra,
                        std::move(done));
  };
}

Registration::Registration(MessageSend send, Clock clock)
    : send_(std::move(send)), clock_(std::move(clock)) {}

// Builds the record without storing anything. Only the card id is cleaned of spaces, so "12 34"
// becomes "1234"; the other fields are taken as typed.
Student Registration::student(const StudentForm& form) const {
  Student s;
  s.name = form.name;
  s.phone = form.phone;
  s.parrentPhone = form.parentPhone;
  s.parrentJob = form.parentJob;
  s.stage = form.stage;
  s.branch = form.branch;
  const Variables v;
  for (const store::Key& key : v.teachersSelected.keys()) s.teachers.push_back(key.toString());
  s.assignDate = Clock::dayMonthYear(clock_.now()).toStdString();
  s.cardId = form.cardId;
  std::erase(s.cardId, ' ');
  s.school = store::Value(form.school);
  s.delayed = false;
  s.delayedAmount = std::string("0");
  return s;
}

bool Registration::asksFirst(const Student& student) const {
  const Variables v;
  // A card id that is some student's key means the desk is correcting that
  // student: it saves without asking.
  if (v.students.containsKey(store::Key(student.cardId))) return false;
  // A phone that is already a key means the record would meet an existing student, so the answer
  // is true.
  return v.students.containsKey(store::Key(student.phone));
}

void Registration::save(const Student& student) const {
  // Comes first, so if it throws, no teacher has been counted and the selection is still there for
  // another try.
  Management().addStudent(student);
  Variables v;
  for (const Teacher& chosen : selectedTeachers()) {
    // Count on the teacher as stored now: the copy kept in the selection may
    // be older (students counted or sessions ended since it was chosen), and
    // storing it would lose those.
    Teacher t = chosen;
    // When no teacher is stored under that name, the chosen copy itself is counted and stored.
    if (const store::Value* stored = v.teachers.find(store::Key(chosen.name))) {
      if (const Teacher* current = stored->record<Teacher>()) t = *current;
    }
    auto count = std::find_if(t.stageCounts.begin(), t.stageCounts.end(),
                              [&](const auto& entry) { return entry.first == student.stage; });
    // The first student of a stage starts its count at 1; after that a count of 4 becomes 5.
    if (count == t.stageCounts.end()) {
      t.stageCounts.emplace_back(student.stage, 1);
    } else {
      ++count->second;
    }
    v.teachers.put(store::Key(t.name), store::Value::of(t));
  }
  // Left until the counts are stored, as the loop works from this selection; the next registration
  // then starts with none chosen.
  v.teachersSelected.clear();
}

void Registration::welcome(const Student& student) const {
  // Copies are taken because the callback may run after `student` and this object are gone.
  const MessageSend send = send_;
  const std::string parentPhone = student.parrentPhone;
  const std::string phone = student.phone;
  const std::string cardId = student.cardId;
  const std::string name = student.name;
  try {
    // The student's message goes out from the callback of the parent's, whatever its status. The
    // callback has its own try because it may run after this function has returned, when the outer
    // one no longer covers it.
    send(parentPhone, "Register Student", "", cardId, name, "",
         [send, phone, cardId, name](int /*status*/) {
           try {
             send(phone, "Register Student2", "", cardId, name, "", {});
           } catch (const std::exception& e) {
             std::cerr << "Welcome message to the student not sent: " << e.what() << '\n';
           }
         });
  } catch (const std::exception& e) {
    std::cerr << "Welcome messages not sent: " << e.what() << '\n';
  }
}

}  // namespace ordavo
