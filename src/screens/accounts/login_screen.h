// Signing in, and registering new users under the admin password.
#pragma once

#include <QWidget>

#include "screens/app/desk_state.h"

class QLineEdit;

namespace ordavo {

class AppWindow;

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  LoginScreen(AppWindow& window, DeskState& state);

 private:
  QLineEdit* field(const QString& objectName, const QString& label, QString& text, bool secret);
  void signIn();
  void registerUser();

  AppWindow& window_;
  LoginState& state_;
  QLineEdit* username_;
  QLineEdit* password_;
  QLineEdit* newUsername_;
  QLineEdit* newPassword_;
  QLineEdit* adminPassword_;
};

}  // namespace ordavo
