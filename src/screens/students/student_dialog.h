// "Student", opened from a name in All Students: the student's name, card
// id, phone and parent phone, with Delete, Edit and Print card.
#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace ordavo {

struct StudentRow;

// Opens the dialog over `parent` (without blocking; it deletes itself when
// closed), as wide as fits `screenWidth`. Delete runs `remove` and leaves
// the dialog open; Edit closes it and runs `edit`; Print card runs `print`.
// Edit holds the keys.
QDialog* openStudentDialog(const StudentRow& row, int screenWidth, QWidget* parent, std::function<void()> remove,
                           std::function<void()> edit, std::function<void()> print);

}  // namespace ordavo
