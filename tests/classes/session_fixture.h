// A data folder with a teacher, a few students and a running room, a fixed
// clock and a message sender that records instead of sending: for the tests
// of rooms, attendance, sessions and marks.
#pragma once

#include <QDateTime>
#include <QProcess>
#include <QStringList>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/common/variables.h"
#include "classes/registry/registration.h"
#include "classes/rooms/session_entries.h"
#include "data_folder_fixture.h"
#include "event_loop.h"

namespace ordavo::testing {

// The arguments of one send call in call order, comparable as a whole so that tests can check
// complete messages.
struct SentMessage {
  std::string phone, kind, teacher, id, name, extra;
  bool operator==(const SentMessage&) const = default;
};

class SessionTest : public DataFolderTest {
 protected:
  // The order matters: the base opens the store, the teacher is filled in before the room takes it
  // over, and each record is complete before it is put. Later changes to the fixture's own members
  // don't reach the store unless a test puts them again.
  void SetUp() override {
    DataFolderTest::SetUp();
    teacher.name = "A";
    teacher.subjects = "[Math]";
    teacher.grades = {"Third Prep"};
    teacher.stageCounts = {{"Third Prep", 2}};
    teacher.sessions = StringList{"01-03-2025/4:0:0"};
    Variables v;
    v.teachers.put(store::Key(teacher.name), store::Value::of(teacher));

    omar = student("Omar", "01000000001", "1001", "01100000001");
    mona = student("Mona", "01000000002", "1002", "01100000002");
    sami = student("Sami", "01000000003", "1003", "01100000003");
    // Students are keyed by phone, not by name or card id, so storedStudent() has to be given the
    // phone.
    for (const Student* s : {&omar, &mona, &sami}) v.students.put(store::Key(s->phone), store::Value::of(*s));

    room.name = "Room 2";
    room.stage = "Third Prep";
    room.teacher = teacher;
    room.price = "50";
    room.centerPercentage = "20";
    room.attendCount = "0";
    room.mrTotal = "0";
    room.centerTotal = "0";
    // The room begins as already running, with no attendance and both totals at zero, so tests can
    // let students in straight away.
    room.started = true;
    v.rooms.put(store::Key(room.name), store::Value::of(room));
  }

  // Fills the fields the tests don't vary with fixed values; no delay is set and the delayed
  // amount is zero.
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
    // The map's keys are case-sensitive, "Note" being the only one with a capital. The parameters
    // take the teacher's part before the center's, the reverse of the order in the map, and as
    // both are texts a swap would compile unnoticed.
    return store::Value(store::Map{{store::Value("student"), store::Value::of(s)},
                                   {store::Value("price"), store::Value(price)},
                                   {store::Value("mark"), store::Value("0")},
                                   {store::Value("Note"), store::Value(note)},
                                   {store::Value("centerPrice"), store::Value(centerPrice)},
                                   {store::Value("mrPrice"), store::Value(mrPrice)}});
  }

  // Reads now each time it is asked, so a test can move time on after handing the clock out. The
  // clock must not outlive the fixture it points to.
  Clock clock() {
    return Clock::from([this] { return now; });
  }

  // Appends to sent and never calls the Done callback, so code under test that waits for a reply
  // gets none.
  MessageSend recorder() {
    return [this](const std::string& phone, const std::string& kind, const std::string& teacherName,
                  const std::string& id, const std::string& name, const std::string& extra,
                  Gateway::Done) { sent.push_back({phone, kind, teacherName, id, name, extra}); };
  }

  // Returns a copy of the stored room, or a default one when the key is absent. A missing record
  // therefore shows up as empty fields and not as a crash.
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
  // Collects the ledger in box order and skips any value that isn't a HistoryPack.
  std::vector<HistoryPack> entries() {
    std::vector<HistoryPack> out;
    for (const auto& [k, e] : Variables().todayhistory.entries())
      if (const HistoryPack* h = e.value.record<HistoryPack>()) out.push_back(*h);
    return out;
  }
  // The marker separates a key that is absent from one that holds empty text.
  std::string text(const store::Value& entry, const char* key) {
    return entryText(entry, key).value_or("<none>");
  }

  QDateTime now{QDate(2025, 3, 5), QTime(9, 5, 3)};
  Teacher teacher;
  Student omar, mona, sami;
  Room room;
  std::vector<SentMessage> sent;
};

// A python3 that can import openpyxl, or "" when there is none.
inline QString pythonWithOpenpyxl() {
  // The static makes the search run once per process and keeps its result, a failed one included.
  // Each candidate gets up to 60 seconds.
  static const QString found = [] {
    for (const QString& candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
      QProcess p;
      p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
      // All three checks are needed: the interpreter must have started and ended in time, must not
      // have crashed, and must have imported the module without an error.
      if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return candidate;
    }
    return QString();
  }();
  return found;
}

// The rows of a workbook's only sheet as openpyxl reads them, one JSON array
// per line (texts quoted, numbers bare as 115.0, empty cells null), after a first
// line with the sheet names.
inline std::vector<std::string> openpyxlRows(const QString& file) {
  // Needs an interpreter, so callers should first make sure that pythonWithOpenpyxl() isn't empty.
  QProcess p;
  // The script turns whole numbers into floats, so 115 and 115.0 print alike. Booleans are left
  // out of that because Python counts them as integers. With -c the first extra argument is
  // sys.argv[1], here the workbook's path.
  p.start(pythonWithOpenpyxl(),
          {QStringLiteral("-c"),
           QStringLiteral("import json,sys,openpyxl\n"
                          "wb=openpyxl.load_workbook(sys.argv[1])\n"
                          "print(json.dumps(wb.sheetnames))\n"
                          "num=lambda v: float(v) if isinstance(v,(int,float)) and not isinstance(v,bool) else v\n"
                          "for r in wb.active.iter_rows(values_only=True): print(json.dumps([num(v) for v in r], ensure_ascii=False))\n"),
           file});
  p.waitForFinished(60000);
  // A failure comes back as a single line with Python's error text, so the comparison in the test
  // fails and shows the cause.
  if (p.exitCode() != 0) return {"openpyxl failed: " + p.readAllStandardError().toStdString()};
  std::vector<std::string> lines;
  // Skipping empty parts drops only the piece after the last newline: a row of empty cells still
  // prints as an array of nulls and keeps its place.
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    lines.push_back(line.toStdString());
  return lines;
}

}  // namespace ordavo::testing
