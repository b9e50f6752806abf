// "Add Subject", opened from the Subjects page: opens without blocking
// (QDialog::open) and deletes itself when closed; its name field lives in
// DeskState::dialogs, so a half-typed name is there when it opens again.
#pragma once

#include <QDialog>

namespace ordavo {

class AppWindow;
struct DeskState;

// The name and "Add", which appends the name to mainSubjects, empties the
// field and closes.
QDialog* openAddSubjectDialog(AppWindow& window, DeskState& state, QWidget* parent);

}  // namespace ordavo
