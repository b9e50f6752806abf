// The add teacher and add subject dialogs. Both open without blocking
// (QDialog::open) and delete themselves when closed; their name fields live
// in DeskState::dialogs, so a half-typed name is there when they open again.
#pragma once

#include <QDialog>

namespace ordavo {

class AppWindow;
struct DeskState;

// "Add Teacher": the name, the subjects of mainSubjects and the twelve
// stages as selectable tiles, and "Add", which stores the teacher with the
// chosen stages and subjects, empties the choices and the name and closes.
QDialog* openAddTeacherDialog(AppWindow& window, DeskState& state, QWidget* parent);

// "Add Subject": the name and "Add", which appends the name to mainSubjects,
// empties the field and closes.
QDialog* openAddSubjectDialog(AppWindow& window, DeskState& state, QWidget* parent);

}  // namespace ordavo
