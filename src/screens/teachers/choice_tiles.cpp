/*
 * Makes tiles that hold no choice of their own: each gets one function that asks the service
 * whether it is chosen and one that changes the choice there.
 */
#include "screens/teachers/choice_tiles.h"

#include "classes/students/registration.h"
#include "classes/teachers/teachers.h"
#include "widgets/grade_card.h"
#include "widgets/subject_card.h"
#include "widgets/teacher_card.h"

namespace ordavo {

SubjectCard* subjectChoiceTile(const QString& name, QWidget* parent) {
  const std::string text = name.toStdString();
  // Both functions capture the text by value, since they run long after `name` has gone. Subjects
  // are matched by text, so equal names share one choice.
  return new SubjectCard(
      name, [text] { return subjectChoice().isChosen(text); },
      [text](bool wasSelected) { subjectChoice().toggle(text, wasSelected); }, parent);
}

GradeCard* gradeChoiceTile(const QString& stageText, QWidget* parent) {
  const std::string text = stageText.toStdString();
  return new GradeCard(
      stageText, [text] { return gradeChoice().isChosen(text); },
      [text](bool wasSelected) { gradeChoice().toggle(text, wasSelected); }, parent);
}

TeacherCard* teacherChoiceTile(const Teacher& teacher, QWidget* parent) {
  return new TeacherCard(
      teacher, [teacher] { return isTeacherSelected(teacher); },
      [teacher](bool wasSelected) {
        // The flag is the state before the tap, so a selected teacher is taken out and another is
        // put in.
        if (wasSelected) {
          unselectTeacher(teacher);
        } else {
          selectTeacher(teacher);
        }
      },
      parent);
}

}  // namespace ordavo
