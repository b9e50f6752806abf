// What the login screen keeps for the whole run: the sign-in and the new
// user's texts. Part of DeskState.
#pragma once

#include <QString>

namespace ordavo {

struct LoginState {
  QString username;       // sign-in user name
  QString password;       // sign-in password
  QString newUsername;    // registration: new user name
  QString newPassword;    // registration: new user's password
  QString adminPassword;  // registration: admin password
};

}  // namespace ordavo
