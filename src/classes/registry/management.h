// The registry service: stores students and teachers and answers the main
// screen's registry questions (all teachers, students matching one filter, a
// teacher's attendance workbook). Holds no state; make one where needed.
#pragma once

#include <QDir>
#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/records.h"
#include "classes/common/desk_error.h"

namespace ordavo {

class Management {
 public:
  // Stores the student under its phone, replacing any record there.
  void addStudent(const Student& student);
  // Deletes the student stored under `phone`, as All Students does; nothing
  // else changes (rooms and sales keep their copies).
  void deleteStudent(const std::string& phone);

  // Stores a new teacher under `name`, replacing any teacher of that name
  // (its counts and sessions are lost). `subjects` becomes "[a, b]", the
  // stage counts the twelve English stage texts at 0.
  void addTeacher(const std::string& name, const std::vector<std::string>& stageTexts,
                  const std::vector<std::string>& subjectNames);

  // Every teacher of the teachers box in box order. Both arguments are
  // ignored: filtering by stage is the caller's business.
  std::vector<Teacher> getTeachers(const std::string& stage, const std::string& branch) const;

  // The students, in box order, whose "branch" or "stage" equals `value`, or
  // whose "teacher" list holds it; exact comparisons. Any other kind gives
  // nothing.
  std::vector<Student> filterStudents(const std::string& kind, const std::string& value) const;

  // Writes the teacher's attendance workbook to
  // workDir/"Mr." + name/"كشف الحضور.xlsx", replacing an existing file. A name
  // that cannot be a single folder inside workDir (a path separator, a
  // control character, too long for the file system), and any file or
  // workbook failure, throw DeskError with nothing left behind.
  void extractStudentsTable(const Teacher& teacher,
                            const QString& workDir = QDir::currentPath()) const;
};

// The keys of the teachers box, in box order: the teacher lists of the
// dialogs and exports.
std::vector<std::string> teacherNames();

// The student stored under `phone`, or nothing.
std::optional<Student> storedStudent(const std::string& phone);

}  // namespace ordavo
