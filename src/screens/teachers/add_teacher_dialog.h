// "Add Teacher": opens without blocking (QDialog::open) and deletes itself
// when closed; its name field lives in DeskState::dialogs, so a half-typed
// name is there when it opens again.
#pragma once

#include <QDialog>

namespace ordavo {

class AppWindow;
struct DeskState;

// The name, the subjects of mainSubjects and the twelve stages as selectable
// tiles, and "Add", which stores the teacher with the chosen stages and
// subjects, empties the choices and the name and closes.
QDialog* openAddTeacherDialog(AppWindow& window, DeskState& state, QWidget* parent);

}  // namespace ordavo
