// Attendance at the desk: attending a student to a running room at its fee
// or at another fee with a note, giving an attendance back, and recording a
// private lesson. Each stores the records it changes and its ledger entry
// whole or not at all; the parent's message is sent afterwards, once the
// desk has been redrawn, and its failure never undoes anything.
#pragma once

#include <string>

#include "adapters/records.h"
#include "classes/common/clock.h"
#include "classes/common/desk_error.h"
#include "classes/students/registration.h"

namespace ordavo {

// Where an attendance is taken; the two places keep slightly different
// entries and ledger prices.
enum class AttendPlace {
  RoomsPage,   // the main screen's picker: the ledger holds the center's share
  RoomScreen,  // the room screen: the ledger holds the fee; the entry keeps the parent's phone
};

inline constexpr const char* kEnterValidNumber = "Enter Valid Number";

// A parent's message: stored with the operation it tells of, in the same
// desk action, and sent by the outbox.
struct ParentMessage {
  std::string phone;
  std::string kind;  // "Attend To Room", "Return From Room", "mark"
  std::string teacherName;
  std::string studentId;
  std::string studentName;
  std::string extra;
};

class Attendance {
 public:
  explicit Attendance(MessageSend send = gatewayMessages(), Clock clock = Clock());

  // The fee typed equals the room's price: an ordinary attendance (note "",
  // teacher's share the price minus the center's, the center's share the
  // room's centerPercentage). When the student does not have the room's
  // teacher yet, the teacher is added to the student and the teacher's count
  // for the room's stage goes up by one (both stored). The entry goes under
  // the student's cardId (replacing one there), attendCount goes up by one,
  // the room is stored and "Attend To Room" is written to the ledger, and the
  // parent's message (returned) is stored to be sent: one desk action. `room`
  // and `student` are updated only once all of it is stored.
  ParentMessage attendAtRoomFee(Room& room, Student& student, const std::string& fee,
                                AttendPlace place) const;

  // Another fee, with `note` and the shares typed; an empty share stores
  // "0". A fee that is not a whole number or a share that is not a number is
  // refused (DeskError) with nothing stored.
  ParentMessage attendSpecial(Room& room, Student& student, const std::string& fee,
                              const std::string& note, const std::string& mrShare,
                              const std::string& centerShare, AttendPlace place) const;

  // Removes the student's entry, takes one off attendCount, stores the room
  // and writes "Return Attend From Room" with the entry's center share
  // (Rooms page) or fee (room screen), with the parent's message, in one
  // desk action. The student's teachers and the teacher's counts stay.
  // DeskError when the student is not in the room.
  ParentMessage giveBack(Room& room, const Student& student, AttendPlace place) const;

  // "Go" of the private/American dialog: refuses (DeskError, nothing
  // stored) when no stored teacher is chosen or the amount is neither empty
  // nor a number; otherwise records the `report` line, adds the amount to
  // today's total and writes the "Private/American" ledger entry, together.
  // The lesson is a group's: no student is named, whoever the desk has
  // selected.
  void privateLesson(const std::string& teacherName, const std::string& count,
                     const std::string& money) const;

  // Sends the message; a failure goes to the console only. A student without
  // a parent's phone gets none.
  void send(const ParentMessage& message) const;

 private:
  ParentMessage attend(Room& room, Student& student, const std::string& fee,
                       const std::string& note, const std::string& mrPrice,
                       const std::string& centerPrice, const std::string& ledgerPrice,
                       AttendPlace place) const;

  MessageSend send_;
  Clock clock_;
};

}  // namespace ordavo
