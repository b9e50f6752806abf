// How the screens hear that the records they show have changed: one
// desk-wide notifier. Every service that stores something tells it what
// changed, once the desk action is stored; the screens follow its one
// signal and draw again what concerns them. Nothing else tells a screen of
// a change: no screen reads the boxes again after its own action.
#pragma once

#include <QFlags>
#include <QObject>

namespace ordavo {

// What the desk shows, by the boxes behind it.
enum class Change : unsigned {
  Students = 1u << 0,  // students
  Teachers = 1u << 1,  // teachers, with their counts and sessions
  Subjects = 1u << 2,  // mainSubjects: the subjects offered
  Choices = 1u << 3,   // subjects, grades and teachersSelected: what is chosen for the next teacher or student
  Rooms = 1u << 4,     // rooms
  Books = 1u << 5,     // books
  Codes = 1u << 6,     // onlinecodes
  Day = 1u << 7,       // today's ledger and earnings, the day's reports, the saved history
  Outbox = 1u << 8,    // the messages waiting for the gateway
  Central = 1u << 9,   // the closed days waiting for the central store, and its sender's state
  Owed = 1u << 10,     // owed: the students' deferred fees and their parents' reminders
  Cards = 1u << 11,    // the card counter and the print runs of student cards
};
Q_DECLARE_FLAGS(Changes, Change)
Q_DECLARE_OPERATORS_FOR_FLAGS(Changes)

class DeskChanges : public QObject {
  Q_OBJECT
 public:
  static DeskChanges& instance();

  // Tells every follower that `what` changed, once the desk action now being
  // made is stored (at once when none is; an action taken back tells
  // nothing). A service calls it at the end of what it stores, after it has
  // updated the copies its caller handed it, so a screen that draws again
  // reads what the service returns too.
  static void tell(Changes what);

 signals:
  void changed(ordavo::Changes what);

 private:
  DeskChanges() = default;
};

}  // namespace ordavo
