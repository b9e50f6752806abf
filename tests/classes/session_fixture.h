// A data folder with a teacher, a few students and a running room, a fixed
// clock and a message sender that records instead of sending: for the tests
// of rooms, attendance, sessions and marks.
#pragma once

#include <QDateTime>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/common/variables.h"
#include "classes/rooms/session_entries.h"
#include "classes/students/registration.h"
#include "data_folder_fixture.h"
#include "event_loop.h"
#include "read_back.h"

namespace ordavo::testing {

// One call of the sender made by recorder(). The fields stand in the order of that sender's
// arguments because push_back fills them by position, and the defaulted == lets a test compare a
// whole message at once.
struct SentMessage {
  std::string phone, kind, teacher, id, name, extra;
  bool operator==(const SentMessage&) const = default;
};

class SessionTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    teacher.name = "A";
    teacher.subjects = "[Math]";
    teacher.grades = {"Third Prep"};
    // Set by hand: the count is 2 although three students of this stage are stored below, and none
    // of them lists a teacher.
    teacher.stageCounts = {{"Third Prep", 2}};
    teacher.sessions = StringList{"01-03-2025/4:0:0"};
    Variables v;
    v.teachers.put(store::Key(teacher.name), store::Value::of(teacher));

    omar = student("Omar", "01000000001", "1001", "01100000001");
    mona = student("Mona", "01000000002", "1002", "01100000002");
    sami = student("Sami", "01000000003", "1003", "01100000003");
    for (const Student* s : {&omar, &mona, &sami}) v.students.put(store::Key(s->phone), store::Value::of(*s));

    room.name = "Room 2";
    room.stage = "Third Prep";
    // Assigned after the teacher is complete, because the room carries the whole record and not
    // just the name.
    room.teacher = teacher;
    room.price = "50";
    room.centerPercentage = "20";
    room.attendCount = "0";
    room.mrTotal = "0";
    room.centerTotal = "0";
    room.started = true;
    v.rooms.put(store::Key(room.name), store::Value::of(room));
  }

  static Student student(const std::string& name, const std::string& phone, const std::string& card,
                         const std::string& parent) {
    Student s;
    s.name = name;
    s.phone = phone;
    s.parrentPhone = parent;
    s.stage = "Third Prep";
    s.branch = "2dby";
    s.assignDate = "01-09-2024";
    s.cardId = card;
    s.parrentJob = "Engineer";
    s.school = store::Value("Nasr");
    s.delayed = false;
    s.delayedAmount = "0";
    return s;
  }

  // An entry as the desk makes it.
  static store::Value entry(const Student& s, const std::string& price, const std::string& note,
                            const std::string& mrPrice, const std::string& centerPrice) {
    // The values other than the student are texts, numbers included. Mind the argument order:
    // mrPrice comes before centerPrice, the reverse of the map, and swapped prices would still
    // compile.
    return store::Value(store::Map{{store::Value("student"), store::Value::of(s)},
                                   {store::Value("price"), store::Value(price)},
                                   {store::Value("mark"), store::Value("0")},
                                   {store::Value("Note"), store::Value(note)},
                                   {store::Value("centerPrice"), store::Value(centerPrice)},
                                   {store::Value("mrPrice"), store::Value(mrPrice)}});
  }

  // Reads `now` at each call, so a test can move the time by assigning `now` after handing the
  // clock out. The clock must not outlive the fixture.
  Clock clock() {
    return Clock::from([this] { return now; });
  }

  // The completion is dropped without being called, so a step that waits for a message to return
  // does not run with this sender.
  MessageSend recorder() {
    return [this](const std::string& phone, const std::string& kind, const std::string& teacherName,
                  const std::string& id, const std::string& name, const std::string& extra,
                  Gateway::Done) { sent.push_back({phone, kind, teacherName, id, name, extra}); };
  }

  // Reads the store rather than the member `room`. A missing record gives an empty Room, so the
  // test fails on a comparison instead of a null pointer.
  Room stored(const std::string& name = "Room 2") {
    const Room* r = Variables().rooms.get(store::Key(name)).record<Room>();
    return r ? *r : Room{};
  }
  Teacher storedTeacher(const std::string& name = "A") {
    const Teacher* t = Variables().teachers.get(store::Key(name)).record<Teacher>();
    return t ? *t : Teacher{};
  }
  Student storedStudent(const std::string& phone) {
    const Student* s = Variables().students.get(store::Key(phone)).record<Student>();
    return s ? *s : Student{};
  }
  // Values that are not a HistoryPack are skipped, so the result can be shorter than the box.
  std::vector<HistoryPack> entries() {
    std::vector<HistoryPack> out;
    for (const auto& [k, e] : Variables().todayhistory.entries())
      if (const HistoryPack* h = e.value.record<HistoryPack>()) out.push_back(*h);
    return out;
  }
  std::string text(const store::Value& entry, const char* key) {
    return entryText(entry, key).value_or("<none>");
  }

  // Day, month, hour, minute and second have one digit each, so a text made from this time shows
  // whether its format pads with zeros.
  QDateTime now{QDate(2025, 3, 5), QTime(9, 5, 3)};
  Teacher teacher;
  Student omar, mona, sami;
  Room room;
  std::vector<SentMessage> sent;
};

}  // namespace ordavo::testing
