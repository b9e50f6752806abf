// "… Already Exists": asked before a registration stores a student whose
// phone is already stored, whether to store it again with the texts typed.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace ordavo {

// Opens the question over `parent` (without blocking; it deletes itself
// when closed). "Save With This Data" runs `save` and closes it; "Cancel"
// only closes it.
QDialog* askAlreadyExists(const QString& studentName, QWidget* parent, std::function<void()> save);

}  // namespace ordavo
