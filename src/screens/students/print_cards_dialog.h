// "Print card" for one student and "Print cards" for a stage or for every
// student without a printed card: which students, the paper (an A4 sheet of
// ten cards, or a card printer) and where they go (a PDF in the working
// folder, or one of the printer queues installed here).
#pragma once

#include <string>

class QDialog;
class QWidget;

namespace ordavo {

class AppWindow;

// Opens the dialog over `parent` (without blocking; it deletes itself when
// closed): for the student stored under `phone`, or, with no phone, for the
// students the dialog's list picks. "Print" stores the run and prints it,
// says so in the window's bar and closes; a failure shows in red and leaves
// the dialog open.
QDialog* openPrintCardsDialog(AppWindow& window, QWidget* parent, const std::string& phone = {});

}  // namespace ordavo
