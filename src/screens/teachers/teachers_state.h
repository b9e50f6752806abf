// What the Add Teacher and Add Subject dialogs keep for the whole run: the
// name half typed. Part of DeskState.
#pragma once

#include <QString>

namespace ordavo {

struct RegistryDialogsState {
  QString teachername;
  QString subjectname;
};

}  // namespace ordavo
