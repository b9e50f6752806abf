// The desk's working state that outlives any one screen: texts typed,
// choices made, the page shown. Owned by the application, handed to screens.
#pragma once

#include <QString>
#include <vector>

#include "adapters/records.h"
#include "classes/students/student_search.h"
#include "screens/accounts/login_state.h"
#include "screens/export/export_state.h"
#include "screens/rooms/session_state.h"
#include "screens/sales/sales_state.h"
#include "screens/students/students_state.h"
#include "screens/teachers/teachers_state.h"

namespace ordavo {

// The student that stands for "nobody selected".
Student emptyStudent();

// The Rooms page: the student search and the student the desk works with.
struct SearchState {
  QString text;                           // the search field, shared with other pages
  std::vector<StudentRef> searchResults;  // the last search's students, in the order found
  Student selectedStudent = emptyStudent();
  StudentSearchIndex index;  // what the search compares, kept between keystrokes
};

struct DeskState {
  QString backupFailure;  // why today's backup failed, until the main screen has told it
  QString damagedNotice;  // which box files were repaired at start-up, until the main screen has told it
  LoginState login;
  int selectedPage = 3;  // the main screen opens on Rooms, where the day's work starts
  SearchState search;
  RegistrationState registration;
  RegistryDialogsState dialogs;
  AllStudentsState allStudents;
  AttendState attend;
  RoomScreenState roomScreen;
  MarksState marks;
  BooksState books;
  CodesState codes;
  ExportState exportData;
};

}  // namespace ordavo
