// "Teachers", opened from a student's teachers in All Students: the whole
// list of them, wrapped.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace ordavo {

// Opens the dialog over `parent` (without blocking; it deletes itself when
// closed), at most as wide as fits `screenWidth`.
QDialog* openStudentTeachers(const QString& teachers, int screenWidth, QWidget* parent);

}  // namespace ordavo
