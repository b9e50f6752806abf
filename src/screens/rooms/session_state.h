// The desk's state for rooms and sessions that outlives any one screen: the
// attend and private/American dialogs of the Rooms page, the room screen and
// the marks screen. Part of DeskState.
#pragma once

#include <QString>
#include <vector>

#include "adapters/records.h"
#include "classes/rooms/session_entries.h"
#include "classes/students/student_search.h"

namespace ordavo {

Student emptyStudent();

inline QString firstSpecialNote() {
  return QString::fromUtf8(specialNotes().front().data(), static_cast<qsizetype>(specialNotes().front().size()));
}

// The Rooms page's attend dialog and private/American dialog.
struct AttendState {
  QString fee;                          // the fee field
  bool specialAttend = false;           // the special form shows
  QString attendNote = firstSpecialNote();  // the note chosen last, kept across attendances
  QString count;                        // private/American: the number of students
  QString money;                        // private/American: the amount
  QString privateTeacher;               // private/American: the teacher chosen
};

// Every room screen shares one set.
struct RoomScreenState {
  QString search;
  std::vector<StudentRef> searchResults;
  Student selectedStudent = emptyStudent();
  StudentSearchIndex index;
  QString fee;
  QString mrShare;      // kept from one attendance to the next
  QString centerShare;  // likewise
  bool specialFee = false;
  QString note = firstSpecialNote();
  bool dropEnabled = false;
};

// Kept until the program ends, for any room.
struct MarksState {
  QString search;
  QString fullMark;
};

}  // namespace ordavo
