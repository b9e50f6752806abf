/*
 * Binds a tile to the teacher selection functions, with the state before the click deciding
 * between removing and adding.
 */
#include "widgets/teacher_card.h"

#include "classes/registry/registration.h"

namespace ordavo {

// The callbacks capture copies because the base constructor already asks for the selection before
// teacher_ is initialised.
TeacherCard::TeacherCard(const Teacher& teacher, QWidget* parent)
    : SelectableCard(
          QString::fromStdString(teacher.name), [teacher] { return isTeacherSelected(teacher); },
          [teacher](bool wasSelected) {
            if (wasSelected) {
              unselectTeacher(teacher);
            } else {
              selectTeacher(teacher);
            }
          },
          parent),
      teacher_(teacher) {
  setObjectName(QStringLiteral("teacherCard ") + QString::fromStdString(teacher.name));
}

}  // namespace ordavo
