/*
 * Labels a SelectableCard with the teacher's name and keeps a copy of the record for teacher() to
 * return.
 */
#include "widgets/teacher_card.h"

namespace ordavo {

TeacherCard::TeacherCard(const Teacher& teacher, std::function<bool()> isSelected,
                         std::function<void(bool wasSelected)> toggle, QWidget* parent)
    : SelectableCard(QString::fromStdString(teacher.name), std::move(isSelected), std::move(toggle), parent),
      teacher_(teacher) {
  setObjectName(QStringLiteral("teacherCard ") + QString::fromStdString(teacher.name));
}

}  // namespace ordavo
