#include "screens/students/students_state.h"

#include "classes/students/registration.h"

namespace ordavo {

void startCorrection(RegistrationState& r, const Student& student) {
  Registration().beginCorrection(student);
  // A correction started over another keeps what the form held before the
  // first one.
  if (!r.correcting) r.correcting = Correction{{}, r.id, r.school};
  r.correcting->original = student;
  r.controllers(QString::fromStdString(student.name), QString::fromStdString(student.phone),
                QString::fromStdString(student.parrentPhone),
                QString::fromStdString(student.parrentJob), QString::fromStdString(student.stage),
                QString::fromStdString(student.branch));
  r.id = QString::fromStdString(student.cardId);
  r.school = student.school.isText() ? QString::fromStdString(student.school.asText()) : QString();
}

void leaveCorrection(RegistrationState& r) {
  if (!r.correcting) return;
  // The student's teachers must not stay chosen for the next registration.
  replaceSelection({});
  r.id = r.correcting->idBefore;
  r.school = r.correcting->schoolBefore;
  r.clearStudent();
  r.correcting.reset();
}

}  // namespace ordavo
