// The selectable tiles of the choices about teachers, each bound to the choice
// it shows: a subject or a stage for the next teacher (Subjects page, Add
// Teacher), a teacher for the student being registered (Select Teacher). A
// click stores the choice through the teachers' and students' services; the
// screens showing the tiles look again when the services tell of it
// (Change::Choices).
#pragma once

#include <QString>

class QWidget;

namespace ordavo {

class GradeCard;
class SubjectCard;
class TeacherCard;
struct Teacher;

SubjectCard* subjectChoiceTile(const QString& name, QWidget* parent = nullptr);
GradeCard* gradeChoiceTile(const QString& stageText, QWidget* parent = nullptr);
TeacherCard* teacherChoiceTile(const Teacher& teacher, QWidget* parent = nullptr);

}  // namespace ordavo
