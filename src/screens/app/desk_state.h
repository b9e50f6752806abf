// The desk's working state that outlives any one screen: texts typed,
// choices made, the page shown. Owned by the application, handed to screens.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "adapters/records.h"
#include "classes/registry/student_search.h"
#include "screens/rooms/session_state.h"
#include "screens/sales/sales_state.h"

namespace ordavo {

struct LoginState {
  QString username;       // sign-in user name
  QString password;       // sign-in password
  QString newUsername;    // registration: new user name
  QString newPassword;    // registration: new user's password
  QString adminPassword;  // registration: admin password
};

// The student that stands for "nobody selected".
Student emptyStudent();

// The Rooms page: the student search and the student the desk works with.
struct SearchState {
  QString text;                           // the search field, shared with other pages
  std::vector<StudentRef> searchResults;  // the last search's students, in the order found
  Student selectedStudent = emptyStudent();
  StudentSearchIndex index;  // what the search compares, kept between keystrokes
};

// A stored student being corrected through the registration form, with the
// card id and school the form held before, which the next registration
// takes up again.
struct Correction {
  Student original;      // as stored when the edit began
  QString idBefore;      // the card id field before the edit
  QString schoolBefore;  // the school field before the edit
};

// The registration form of the Add Student page.
struct RegistrationState {
  QString stdName;
  QString stdPhone;
  QString stdParrentPhone;
  QString stdParrentJob;
  QString school;
  QString id;                        // the card id field
  QString stdStage = QStringLiteral("select");
  QString stdBranch = QStringLiteral("2dby");
  std::vector<Teacher> teachersFromDB;  // teachers offered by "Select Teacher"
  std::optional<Correction> correcting;  // set while a stored student is being corrected

  // Fills the form with a stored student's texts, for correcting it (All
  // Students): name, phone, parent phone, parent job, stage and branch. The
  // card id and school stay as they are; the page shows the texts when it
  // is next shown or refreshed.
  void controllers(const QString& name, const QString& phone, const QString& parentPhone,
                   const QString& parentJob, const QString& stage, const QString& branch) {
    stdName = name;
    stdPhone = phone;
    stdParrentPhone = parentPhone;
    stdParrentJob = parentJob;
    stdStage = stage;
    stdBranch = branch;
  }

  // After a registration: the student's texts go, no stage is chosen, the
  // branch is the default; the school and card id stay for the next student.
  void clearStudent() {
    stdName.clear();
    stdPhone.clear();
    stdParrentPhone.clear();
    stdParrentJob.clear();
    stdStage = QStringLiteral("select");
    stdBranch = QStringLiteral("2dby");
  }
};

// Starts correcting a stored student: the form gets its texts, card id and
// school, the choice of teachers its own teachers. Throws StoreError when
// the choice cannot be stored (the form is then left as it was).
void startCorrection(RegistrationState& r, const Student& student);
// Ends the correction, saved or not, leaving the form as after a
// registration: the student's texts and the choice of teachers emptied, the
// card id and school as they were before it. Nothing happens when no
// correction is running. Throws StoreError (changing nothing) when the
// choice cannot be emptied.
void leaveCorrection(RegistrationState& r);

// The add-teacher and add-subject dialogs.
struct RegistryDialogsState {
  QString teachername;
  QString subjectname;
};

// The All Students screen.
struct AllStudentsState {
  QString search;
};

// The Export Data page: the settings card, the export filters, the work
// running on the summary card and the calendar.
struct ExportState {
  QString adminPassword;  // the new admin password typed
  QString moveFromStage;  // the stage move's lists: none chosen at first
  QString moveToStage;
  // The filters' values: "All", "" ("Select a teacher"), a name or a stage.
  QString allStudentsStage = QStringLiteral("All");
  QString allStudentsTeacher = QStringLiteral("All");
  QString booksStage = QStringLiteral("All");
  QString booksTeacher = QStringLiteral("All");
  QString codesStage = QStringLiteral("All");
  QString codesTeacher = QStringLiteral("All");
  // True while that work runs; its button then shows progress and does not
  // start it again.
  bool sendingWhatsapp = false;
  bool savingDay = false;
  bool exportingStudents = false;
  bool exportingBooks = false;
  bool exportingCodes = false;
  bool downloadingSummary = false;
  bool downloadingDate = false;
  bool downloadingHistory = false;
  QDate selectedDay;  // the calendar's picked day; today when the main screen opens
  QDate focusedDay;   // the month shown
};

struct DeskState {
  QString dataDir;        // the open data folder, for the backup after the day is closed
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
