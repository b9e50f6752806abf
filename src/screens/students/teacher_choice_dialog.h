// "Select Teacher" of the registration form: the teachers offered for the
// chosen stage as tiles to pick, in a frameless card with a close control.
#pragma once

#include <QSize>

class QDialog;
class QWidget;

namespace ordavo {

struct RegistrationState;

// Opens the dialog over `parent` (without blocking; it deletes itself when
// closed), sized to fit inside `room`, the window's size.
QDialog* openTeacherChoice(const RegistrationState& registration, const QSize& room, QWidget* parent);

}  // namespace ordavo
