// The small dialog that asks for the current admin password before the
// settings card stores a new one. Enter accepts, Escape closes.
#pragma once

#include <QDialog>

class QLineEdit;

namespace ordavo {

class AdminPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AdminPasswordDialog(QWidget* parent);
  // What was typed.
  QString password() const;

 private:
  QLineEdit* field_;
};

}  // namespace ordavo
