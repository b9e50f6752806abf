/*
 * Takes a student from the desk's typed form to the stored record, for new registrations and for
 * corrections. The chosen teachers live in the teachersSelected box, not in a Registration object:
 * the selection functions fill it, student() reads its names, and both kinds of save raise counts
 * from it and then empty it. A correction therefore needs beginCorrection() first, so that
 * corrected() compares the student's own teachers with what the desk left chosen. Both saves
 * repeat the card check before opening a DeskAction, and tell DeskChanges after committing it.
 */
#include "classes/students/registration.h"

#include "classes/messages/outbox.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/registry/management.h"
#include "classes/rooms/owed_lines.h"
#include "generated/stages.h"
#include "store/codec.h"

namespace ordavo {

std::vector<std::string> branchesOf(std::string_view stage) {
  // Matched letter for letter, so a stage spelled any other way falls through to the empty list.
  if (stage == "Second Secondry") return {"3elmy", "2dby"};
  if (stage == "Third Secondry") return {"3elmy 3lom", "3elmy riadah", "2dby"};
  return {};
}

bool hasStage(std::string_view stage) { return !stage.empty() && stage != kNoStage; }

std::vector<Teacher> teachersOffered(const std::vector<Teacher>& teachers, std::string_view stage) {
  if (!hasStage(stage)) return {};
  std::vector<std::string_view> texts = {stage};
  if (const auto known = stageByDisplayText(stage)) {
    // With no current catalogue, only the text passed in is matched against the grades.
    if (const auto s = S::maybeCurrent()) texts.push_back(s->text(known->key));
  }
  std::vector<Teacher> out;
  for (const Teacher& t : teachers) {
    const bool teaches = std::any_of(texts.begin(), texts.end(), [&t](std::string_view text) {
      return std::find(t.grades.begin(), t.grades.end(), text) != t.grades.end();
    });
    if (teaches) out.push_back(t);
  }
  return out;
}

bool isTeacherSelected(const Teacher& teacher) {
  const Variables v;
  for (const auto& [key, entry] : v.teachersSelected.entries()) {
    const Teacher* t = entry.value.record<Teacher>();
    // Compares the records and not the keys: a selected teacher of the same name whose record
    // differs is no match.
    if (t && *t == teacher) return true;
  }
  return false;
}

void selectTeacher(const Teacher& teacher) {
  // The name is the key, so choosing another teacher of the same name replaces the first.
  Variables().teachersSelected.put(store::Key(teacher.name), store::Value::of(teacher));
  DeskChanges::tell(Change::Choices);
}

void unselectTeacher(const Teacher& teacher) {
  Variables().teachersSelected.deleteKey(store::Key(teacher.name));
  DeskChanges::tell(Change::Choices);
}

void replaceSelection(const std::vector<Teacher>& teachers) {
  Variables v;
  std::vector<std::pair<store::Key, store::Value>> puts;
  for (const Teacher& t : teachers) puts.emplace_back(store::Key(t.name), store::Value::of(t));
  // With A and B in the box and B and C wanted, B and C are put and only A is deleted.
  std::vector<store::Key> gone;
  for (const store::Key& key : v.teachersSelected.keys()) {
    const bool kept = std::any_of(teachers.begin(), teachers.end(),
                                  [&](const Teacher& t) { return store::Key(t.name) == key; });
    if (!kept) gone.push_back(key);
  }
  v.teachersSelected.putAndDeleteAll(std::move(puts), gone);
  DeskChanges::tell(Change::Choices);
}

std::vector<Teacher> selectedTeachers() {
  const Variables v;
  std::vector<Teacher> out;
  for (const auto& [key, entry] : v.teachersSelected.entries()) {
    if (const Teacher* t = entry.value.record<Teacher>()) out.push_back(*t);
  }
  return out;
}

namespace {

bool blank(const std::string& text) {
  // Empty text counts as blank too, since the search then finds no character at all.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Raises the teacher's count for `stage` by one, on the teacher as stored
// now: the copy kept in the selection may be older (students counted or
// sessions ended since it was chosen), and storing it would lose those.
void countStudent(Variables& v, const Teacher& chosen, const std::string& stage) {
  // Stays the chosen copy when no teacher is stored under that name; the put below then stores
  // that copy.
  Teacher t = chosen;
  if (const store::Value* stored = v.teachers.find(store::Key(chosen.name))) {
    if (const Teacher* current = stored->record<Teacher>()) t = *current;
  }
  auto count = std::find_if(t.stageCounts.begin(), t.stageCounts.end(),
                            [&](const auto& entry) { return entry.first == stage; });
  // A teacher with 4 students in this stage goes to 5; a stage not yet in the list is appended
  // with a count of 1.
  if (count == t.stageCounts.end()) {
    t.stageCounts.emplace_back(stage, 1);
  } else {
    ++count->second;
  }
  v.teachers.put(store::Key(t.name), store::Value::of(t));
}

std::string withoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

bool lists(const StringList& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string refusalOf(const Student& student) {
  if (blank(student.name)) return "Please enter the student's name";
  if (blank(student.phone)) return "Please enter the student's phone";
  return {};
}

MessageSend gatewayMessages(Gateway gateway) {
  // The gateway is moved into the closure, so the returned sender does not depend on the caller's
  // object.
  return [gateway = std::move(gateway)](const std::string& receiverPhone, const std::string& kind,
                                        const std::string& teacherName,
                                        const std::string& studentId,
                                        const std::string& studentName, const std::string& extra,
                                        Gateway::Done done) {
    gateway.sendMessage(receiverPhone, kind, teacherName, studentId, studentName, extra,
                        std::move(done));
  };
}

MessagesSend gatewayMessagesTogether(Gateway gateway) {
  return [gateway = std::move(gateway)](std::vector<GatewayRequest> messages) {
    gateway.sendTogether(std::move(messages));
  };
}

namespace {

// Through a one-message sender: each once the one before it has returned;
// a failure to send stops the rest.
void sendInTurn(const MessageSend& send, std::shared_ptr<std::vector<GatewayRequest>> messages, std::size_t i) {
  if (i == messages->size()) return;
  const GatewayRequest& m = (*messages)[i];
  // The callback shares ownership of the list, which keeps the messages alive until the last one
  // has returned, however late that is. The status is passed on but not examined, so an
  // unsuccessful status still lets the next message go; only an exception ends the chain.
  send(m.phone, m.kind, m.teacherName, m.studentId, m.studentName, m.extra, [send, messages, i](int status) {
    if (const auto& done = (*messages)[i].done) done(status);
    // A throw from the first send reaches the caller of sendInTurn, but later sends start inside a
    // callback, so their exceptions are caught and logged here.
    try {
      sendInTurn(send, messages, i + 1);
    } catch (const std::exception& e) {
      std::cerr << "Message not sent: " << e.what() << '\n';
    }
  });
}

}  // namespace

Registration::Registration() : Registration(gatewayMessagesTogether(), Clock()) {}

Registration::Registration(MessageSend send, Clock clock)
    : sendTogether_([send = std::move(send)](std::vector<GatewayRequest> messages) {
        // Wraps the one-message sender in the batch form, so welcome() has a single way of sending
        // whichever constructor was used.
        sendInTurn(send, std::make_shared<std::vector<GatewayRequest>>(std::move(messages)), 0);
      }),
      clock_(std::move(clock)) {}

Registration::Registration(MessagesSend sendTogether, Clock clock)
    : sendTogether_(std::move(sendTogether)), clock_(std::move(clock)) {}

Student Registration::student(const StudentForm& form) const {
  Student s;
  s.name = form.name;
  s.phone = form.phone;
  s.parrentPhone = form.parentPhone;
  s.parrentJob = form.parentJob;
  s.stage = form.stage;
  s.branch = form.branch;
  const Variables v;
  // The box's keys are the teachers' names, so no record has to be read here.
  for (const store::Key& key : v.teachersSelected.keys()) s.teachers.push_back(key.toString());
  s.assignDate = Clock::dayMonthYear(clock_.now()).toStdString();
  s.cardId = form.cardId;
  std::erase(s.cardId, ' ');
  s.school = store::Value(form.school);
  s.delayed = false;
  s.delayedAmount = std::string("0");
  return s;
}

std::string Registration::registrationRefusal(const Student& student) const {
  if (std::string why = refusalOf(student); !why.empty()) return why;
  // The phone serves as the own key because saving replaces the record stored under it; that
  // record's card must not count as a clash.
  return cardRefusal(student, student.phone);
}

std::string Registration::cardRefusal(const Student& student, const std::string& ownKey) const {
  // Spaces are dropped on both sides, so "12 34" and "1234" are the same card. A student without a
  // card clashes with nobody.
  const std::string card = withoutSpaces(student.cardId);
  if (card.empty()) return {};
  const Variables v;
  const store::Key own(ownKey);
  std::string owner;
  bool found = false;
  // Card ids stored by older versions (or imported) may still hold spaces.
  auto check = [&](const store::Key& key, const Student* other) {
    // The first owner found is kept. Entries under the own key and values that are not students
    // are passed over.
    if (found || key == own || !other || withoutSpaces(other->cardId) != card) return;
    found = true;
    owner = other->name;
  };
  // Decoded records can be read where they are.
  if (v.students.holding() == store::Box::Holding::Decoded) {
    for (const auto& [key, entry] : v.students.entries()) check(key, entry.value.record<Student>());
  } else {
    // A box held in its file: each record is decoded in turn and none kept.
    v.students.forEachEncoded([&](const store::Key& key, std::span<const std::uint8_t> bytes) {
      // The callback has no way to end the walk, so once an owner is known it returns before
      // decoding any further record.
      if (found) return;
      store::Reader r(v.students.registry(), bytes.data(), bytes.size());
      const store::Value value = r.readValue();
      check(key, value.record<Student>());
    });
  }
  return found ? "The card " + card + " belongs to " + owner : std::string();
}

bool Registration::asksFirst(const Student& student) const {
  const Variables v;
  // A card id that is some student's key means the desk is correcting that
  // student: it saves without asking.
  if (v.students.containsKey(store::Key(student.cardId))) return false;
  return v.students.containsKey(store::Key(student.phone));
}

void Registration::save(const Student& student) const {
  // Checked again here, before the action opens, so a caller that skipped registrationRefusal()
  // still cannot store a second owner of a card.
  if (std::string why = cardRefusal(student, student.phone); !why.empty()) throw DeskError(why);
  DeskAction action;
  Management().addStudent(student);
  Variables v;
  // Read before the box is cleared below; the list also decides whether a change of teachers is
  // announced.
  const std::vector<Teacher> chosen = selectedTeachers();
  for (const Teacher& t : chosen) countStudent(v, t, student.stage);
  v.teachersSelected.clear();
  // Everything above must have succeeded to get here; an exception on the way leaves the action
  // uncommitted.
  action.commit();
  DeskChanges::tell(Change::Students | Change::Choices | (chosen.empty() ? Changes() : Change::Teachers));
}

void Registration::saveAndWelcome(const Student& student) const {
  // save() opens and commits its own action inside this one. This one is committed only after
  // welcome() has returned, and a throw from save() means no welcome is made.
  DeskAction action;
  save(student);
  welcome(student);
  action.commit();
}

void Registration::beginCorrection(const Student& original) const {
  const Variables v;
  std::vector<Teacher> own;
  for (const std::string& name : original.teachers) {
    const store::Value* stored = v.teachers.find(store::Key(name));
    const Teacher* t = stored ? stored->record<Teacher>() : nullptr;
    // A name listed twice is taken once, and a teacher no longer stored is left out of the choice.
    // corrected() allows for that gap by keeping such names.
    if (t && std::none_of(own.begin(), own.end(), [&](const Teacher& o) { return o.name == name; }))
      own.push_back(*t);
  }
  replaceSelection(own);
}

// For example, the original lists A, B and C, B is no longer stored, and C and D are chosen. A is
// removed, B stays because it could not be offered for unchoosing, C stays in place and D is
// appended, giving B, C, D.
Student Registration::corrected(const Student& original, const StudentForm& form) const {
  Student s = student(form);
  // Copied before the next assignment to s.teachers overwrites the names student() took from the
  // box.
  const StringList chosen = s.teachers;
  const Variables v;
  s.teachers = original.teachers;  // keeps the stored list's form
  std::erase_if(s.teachers, [&](const std::string& name) {
    return !lists(chosen, name) &&
           v.teachers.containsKey(store::Key(name));
  });
  for (const std::string& name : chosen) {
    if (!lists(s.teachers, name)) s.teachers.push_back(name);
  }
  // student() filled these three in as for a new registration: today's date and nothing delayed.
  // The original's values must replace them.
  s.assignDate = original.assignDate;
  s.delayed = original.delayed;
  s.delayedAmount = original.delayedAmount;
  return s;
}

std::string Registration::correctionRefusal(const Student& original, const Student& student) const {
  if (std::string why = refusalOf(student); !why.empty()) return why;
  // An unchanged phone is not looked up, since it would find the student's own record and refuse
  // every such correction.
  const store::Value* other =
      student.phone == original.phone ? nullptr : Variables().students.find(store::Key(student.phone));
  if (other) {
    const Student* owner = other->record<Student>();
    return "The phone " + student.phone + " belongs to " + (owner ? owner->name : "another student");
  }
  // The record is still stored under the original phone, so that is the key to leave out of the
  // card check.
  return cardRefusal(student, original.phone);
}

void Registration::saveCorrection(const Student& original, const Student& student) const {
  if (std::string why = cardRefusal(student, original.phone); !why.empty()) throw DeskError(why);
  DeskAction action;
  Variables v;
  std::vector<store::Key> gone;
  // Only for a changed phone: otherwise the same write would both put and delete one key.
  if (student.phone != original.phone) gone.push_back(store::Key(original.phone));
  v.students.putAndDeleteAll({{store::Key(student.phone), store::Value::of(student)}}, gone);
  // Done inside the action, so the owed lines change phone together with the record or not at all.
  const bool owedMoved = moveOwedLines(original.phone, student.phone);
  bool counted = false;
  for (const Teacher& chosen : selectedTeachers()) {
    // Teachers the student already had were counted before, so counting them again would inflate
    // their numbers.
    if (lists(original.teachers, chosen.name)) continue;
    countStudent(v, chosen, student.stage);
    counted = true;
  }
  v.teachersSelected.clear();
  action.commit();
  DeskChanges::tell(Change::Students | Change::Choices | (counted ? Change::Teachers : Changes()) |
                    (owedMoved ? Change::Owed : Changes()));
}

void Registration::welcome(const Student& student) const {
  std::vector<GatewayRequest> messages;
  // The order matters: with a one-message sender, the second goes only after the first has
  // returned.
  messages.push_back(GatewayRequest::message(student.parrentPhone, "Register Student", "", student.cardId,
                                             student.name, ""));
  messages.push_back(
      GatewayRequest::message(student.phone, "Register Student2", "", student.cardId, student.name, ""));
  // The closure owns copies of the sender and the messages, so it needs neither this object nor
  // the student when it runs. It moves the messages out and so is good for one run.
  handOver([send = sendTogether_, messages = std::move(messages)]() mutable {
    try {
      send(std::move(messages));
    } catch (const std::exception& e) {
      std::cerr << "Welcome messages not sent: " << e.what() << '\n';
    }
  });
}

}  // namespace ordavo
