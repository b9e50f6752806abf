// Registering a student at the desk: the stage and branch choices, the
// teachers chosen for the student (the teachersSelected box), building and
// storing the student with the chosen teachers' counts, and the two welcome
// messages.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "classes/common/clock.h"
#include "classes/common/desk_error.h"
#include "classes/messages/gateway.h"

namespace ordavo {

// The stage value of "Select Stage": no stage chosen.
inline constexpr std::string_view kNoStage = "select";
// The branch of every student whose stage has no branch list.
inline constexpr std::string_view kDefaultBranch = "2dby";

// The branch items of a stage (its English display text), in order; empty
// for the stages without branches.
std::vector<std::string> branchesOf(std::string_view stage);

// Whether a stage has been chosen: anything but "select" or nothing.
bool hasStage(std::string_view stage);

// The teachers offered for `stage`, in their order: those whose grades hold
// the stage's text or, for one of the twelve display texts, its catalogue
// text in the current language. Nothing while no stage is chosen.
std::vector<Teacher> teachersOffered(const std::vector<Teacher>& teachers, std::string_view stage);

// The teachers chosen for the student being registered, kept in the
// teachersSelected box under their names.
bool isTeacherSelected(const Teacher& teacher);  // the same record is there
void selectTeacher(const Teacher& teacher);
void unselectTeacher(const Teacher& teacher);
std::vector<Teacher> selectedTeachers();  // box order
// Makes `teachers` the whole choice, in one write.
void replaceSelection(const std::vector<Teacher>& teachers);

// The registration form's texts and choices, as typed.
struct StudentForm {
  std::string name;
  std::string phone;
  std::string parentPhone;
  std::string parentJob;
  std::string school;
  std::string cardId;
  std::string stage;
  std::string branch;
};

// Sends one gateway message (the arguments of Gateway::sendMessage); `done`
// runs once it has returned. Throws before sending anything when the
// gateway cannot be used.
using MessageSend = std::function<void(
    const std::string& receiverPhone, const std::string& kind, const std::string& teacherName,
    const std::string& studentId, const std::string& studentName, const std::string& extra,
    Gateway::Done done)>;

// Messages through `gateway`.
MessageSend gatewayMessages(Gateway gateway = Gateway());

// Sends the messages one operation makes, as Gateway::sendTogether does.
using MessagesSend = std::function<void(std::vector<GatewayRequest> messages)>;
// Through `gateway`: with the outbox attached, stored in one write.
MessagesSend gatewayMessagesTogether(Gateway gateway = Gateway());

// Why the desk cannot store `student` as the form stands, or "" when it can:
// the name and the phone (the student's key, where messages go) must hold
// more than spaces.
std::string refusalOf(const Student& student);

class Registration {
 public:
  // Welcome messages through the gateway, both stored before the first goes.
  Registration();
  // Welcome messages through `send`, the student's once the parent's has
  // returned.
  explicit Registration(MessageSend send, Clock clock = Clock());
  // Welcome messages through `sendTogether`, both handed over at once.
  Registration(MessagesSend sendTogether, Clock clock);

  // The student the form describes: texts as typed, the card id without its
  // spaces, the chosen teachers' names, today's date, not delayed.
  Student student(const StudentForm& form) const;

  // Why the student cannot be registered ("" when it can): refusalOf, or
  // its card id is another student's. The record stored under the same
  // phone is the one "Save With This Data" replaces, so its card is no
  // other student's.
  std::string registrationRefusal(const Student& student) const;

  // "The card X belongs to NAME" when a student stored under a key other
  // than `ownKey` holds the card id (spaces removed on both sides) of
  // `student`; "" when it is free or empty. A scan finds one student only,
  // so no two may share a card.
  std::string cardRefusal(const Student& student, const std::string& ownKey) const;

  // Whether saving must first ask "Already Exists": the phone is taken and
  // the card id is not itself a stored student's key.
  bool asksFirst(const Student& student) const;

  // Stores the student under its phone (replacing what is there), raises
  // each chosen teacher's count for the student's stage by one and stores
  // the teacher, then empties the choice of teachers. Throws
  // DeskError, storing nothing, when the card id is another
  // student's (cardRefusal). One desk action: all of it is stored, or none.
  void save(const Student& student) const;
  // A new student's registration: save() and welcome() in one desk action,
  // so the student is never stored without its welcome messages, nor the
  // messages without the student.
  void saveAndWelcome(const Student& student) const;

  // Correcting a stored student (All Students, Edit). The form is filled
  // with the student's texts, card id and school; here the choice of
  // teachers becomes the student's own teachers as stored now, in one write.
  void beginCorrection(const Student& original) const;

  // The corrected student: the form's texts, card id and school; the
  // original's assign date and what it owes; its teachers in their order
  // less those unchosen (a teacher no longer stored cannot be unchosen and
  // stays), then the newly chosen ones.
  Student corrected(const Student& original, const StudentForm& form) const;

  // Why the correction cannot be stored ("" when it can): refusalOf, or the
  // new phone already belongs to another student.
  std::string correctionRefusal(const Student& original, const Student& student) const;

  // Stores the correction under its phone; a changed phone moves the record
  // (the old key goes in the same write). Only teachers new to the student
  // have their count raised. Then empties the choice of teachers. One desk
  // action. Throws
  // DeskError, storing nothing, when the card id is another
  // student's.
  void saveCorrection(const Student& original, const Student& student) const;

  // The welcome messages: "Register Student" to the parent, then "Register
  // Student2" to the student. With the outbox both are stored in one write
  // before the first is sent. When the gateway cannot be used the failure
  // goes to the console only, and a failed first message keeps the second
  // from being sent.
  void welcome(const Student& student) const;

 private:
  MessagesSend sendTogether_;
  Clock clock_;
};

}  // namespace ordavo
