// The desk's working state that outlives any one screen: texts typed,
// choices made, the page shown. Owned by the application, handed to screens.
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

struct DeskState {
  LoginState login;
  int selectedPage = 3;  // the main screen opens on Rooms, where the day's work starts
};

}  // namespace ordavo
