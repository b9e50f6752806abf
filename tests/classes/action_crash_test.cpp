// Desk actions cut short as a power cut or a killed program cuts them. Each
// action of the table states the boxes it must change. A trial run in a
// child process must store it in one commit and change exactly those boxes,
// as a folder opened afresh after the child ended (_exit: no destructors, no
// flush) holds them, and tell the screens of exactly those (DeskChanges). Then the action runs again in a child that ends just
// before its k-th write to the data folder, for every k from the first write
// to the last. The folder is then opened afresh and must hold every box as
// it was before the action, or every box as it is after it; and the desk's
// own sums must agree: today's earnings with today's ledger and booked
// sessions, each book's and batch's sold count with its buyers, each
// attendance in a running room with its paid entry, each student's debt with
// the open owed lines.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QNetworkProxy>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../store/test_support.h"
#include "box_contents.h"
#include "classes/branches/queue.h"
#include "classes/cards/cards.h"
#include "classes/common/clock.h"
#include "classes/common/decimal_text.h"
#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/day_close/cash_count.h"
#include "classes/day_close/day_close.h"
#include "classes/messages/outbox.h"
#include "classes/receipts/receipts.h"
#include "classes/registry/management.h"
#include "classes/rooms/attendance.h"
#include "classes/rooms/marks.h"
#include "classes/rooms/owed_lines.h"
#include "classes/rooms/owing.h"
#include "classes/rooms/rooms.h"
#include "classes/rooms/session_entries.h"
#include "classes/sales/sales.h"
#include "classes/students/registration.h"
#include "classes/students/stage_move.h"
#include "classes/subjects/subjects.h"
#include "classes/teachers/teachers.h"
#include "generated/l10n.h"
#include "store/file.h"

namespace ordavo {
namespace {

namespace fs = std::filesystem;
using store::Key;
using testing::TempDir;
using store::Value;

// The test day: it is built from nine o'clock, and every action runs at ten
// on a clock that stands still, so each run writes the same keys and bytes.
const QDate kDay(2025, 3, 5);
const char* const kDayText = "05-03-2025";      // the ledger's and earnings' date
const char* const kSavedDayKey = "2025-03-05";  // the saved history's key
const Clock kActionClock = Clock::fixedAt(QDateTime(kDay, QTime(10, 0, 0)));

// How a child process ends.
constexpr int kStopped = 0;   // before the write it was to stop at
constexpr int kReturned = 3;  // the action returned
constexpr int kThrew = 4;     // the action or the opening threw

using testing::Contents;
using testing::contentsOf;

double amount(const std::string& text) { return parseDecimal(text).value_or(NAN); }

// Where the desk's sums disagree in an open data folder; empty when they all hold.
std::vector<std::string> sumProblems(store::Store& s) {
  std::vector<std::string> problems;
  // Today's ledger: still in today's boxes, or saved under today's date by Save & Clear.
  std::vector<HistoryPack> ledger;
  for (const char* name : {"todayhistory", "otherTodayhistory"}) {
    store::Box& box = s.box(name);
    for (const Key& key : box.keys())
      if (const HistoryPack* h = box.get(key).record<HistoryPack>()) ledger.push_back(*h);
  }
  const Value saved = s.box("allhistory").get(Key(kSavedDayKey));
  if (saved.isList())
    for (const Value& v : saved.asList())
      if (const HistoryPack* h = v.record<HistoryPack>()) ledger.push_back(*h);

  // Today's earnings: every booked session and private lesson (a `report`
  // line of today) with its total, every book sold with the center's share,
  // less the share of every book taken back.
  double expected = 0;
  std::string how;
  s.box("report").forEachWithPrefix(std::string(kDayText) + "/", [&](const Key& key, const Value& line) {
    expected += amount(entryText(line, "Total").value_or("0"));
    how += " +" + entryText(line, "Total").value_or("?") + " (" + key.toString() + ")";
  });
  for (const HistoryPack& h : ledger) {
    if (h.category == "Sell Book") {
      expected += amount(h.price);
      how += " +" + h.price + " (sale)";
    } else if (h.category == "Return Book") {
      const Value book = s.box("books").get(Key(compositeKey(h.bookTitle, h.teacher.name, h.bookStage)));
      const Book* b = book.record<Book>();
      if (!b) {
        problems.push_back("the returned book " + h.bookTitle + " is not stored");
        continue;
      }
      expected -= amount(b->centerPercentage);
      how += " -" + b->centerPercentage + " (return)";
    }
  }
  const Value total = s.box("total").get(Key(kDayText));
  const std::string totalText = total.isText() ? total.asText() : "0";
  if (!(std::fabs(amount(totalText) - expected) < 1e-6))
    problems.push_back("today's total is " + totalText + " but the ledger and the sessions say" + how);

  // A saved day has the count of its close beside it, and none without it;
  // each count's difference is what it counted less what it expected.
  std::size_t counts = 0;
  s.box("cashcount").forEachWithPrefix(std::string(kSavedDayKey) + "/", [&](const Key& key, const Value& v) {
    ++counts;
    const std::optional<CashCount> c = cashCountOf(v);
    if (!c) {
      problems.push_back("the cash count " + key.toString() + " cannot be read");
    } else if (c->counted && std::fabs(amount(c->amount) - amount(c->expected) - amount(c->difference)) > 1e-6) {
      problems.push_back("the cash count " + key.toString() + " differs by " + c->difference);
    }
  });
  if ((counts > 0) != saved.isList())
    problems.push_back(std::to_string(counts) + " cash count(s) for a day " + (saved.isList() ? "saved" : "not saved"));

  // Sold counts.
  for (const char* name : {"books", "onlinecodes"}) {
    store::Box& box = s.box(name);
    for (const Key& key : box.keys()) {
      const Value v = box.get(key);
      std::string sold;
      std::size_t buyers = 0;
      if (const Book* b = v.record<Book>()) {
        sold = b->sold;
        buyers = b->buyers.size();
      } else if (const OnlineCode* c = v.record<OnlineCode>()) {
        sold = c->sold;
        buyers = c->buyers.size();
      } else {
        continue;
      }
      if (amount(sold) != static_cast<double>(buyers))
        problems.push_back(key.toString() + " sold " + sold + " to " + std::to_string(buyers) + " buyers");
    }
  }

  // Every attendance in a running room was paid for at the desk (and not given back since).
  store::Box& rooms = s.box("rooms");
  for (const Key& key : rooms.keys()) {
    const Value v = rooms.get(key);
    const Room* room = v.record<Room>();
    if (!room || !room->started) continue;
    for (const auto& [cardKey, entry] : room->attendance) {
      const std::string card = cardIdOf(cardKey);
      int paid = 0;
      for (const HistoryPack& h : ledger) {
        if (h.studentId != card || h.roomName != room->name) continue;
        if (h.category == "Attend To Room") ++paid;
        if (h.category == "Return Attend From Room") --paid;
      }
      if (paid < 1) problems.push_back("card " + card + " attends " + room->name + " without its \"Attend To Room\" entry");
    }
  }

  // What a student owes is the sum of the student's open owed lines.
  store::Box& students = s.box("students");
  for (const Key& key : students.keys()) {
    const Value v = students.get(key);
    const Student* st = v.record<Student>();
    if (!st) continue;
    double open = 0;
    int lines = 0, openLines = 0;
    s.box("owed").forEachWithPrefix(owedLinesPrefix(st->phone), [&](const Key&, const Value& line) {
      const std::optional<OwedLine> l = owedLineFrom(line);
      if (!l) return;
      ++lines;
      if (!l->open()) return;
      ++openLines;
      open += amount(l->amount);
    });
    if (lines == 0) continue;  // owes what the record says, as before lines were kept
    if (!(std::fabs(amount(st->delayedAmount.value_or("0")) - open) < 1e-6) || st->isDelayed() != (openLines > 0))
      problems.push_back(st->name + " owes " + st->delayedAmount.value_or("-") + " but the open lines say " +
                         formatDecimal(open));
  }

  // Receipts: numbered 1 to their count, none missing and none twice, one
  // for each entry of the ledger that took or gave back money.
  store::Box& receipts = s.box("receipts");
  std::map<std::string, int> receiptsOf, entriesOf;
  std::uint32_t expectedNumber = 1;
  for (const Key& key : receipts.keys()) {
    if (!key.isInt() || key.asInt() != expectedNumber) {
      problems.push_back("receipt " + key.toString() + " where " + std::to_string(expectedNumber) + " is due");
      break;
    }
    ++expectedNumber;
    const std::optional<Receipt> r = receiptFrom(key.asInt(), receipts.get(key));
    if (!r) {
      problems.push_back("receipt " + key.toString() + " cannot be read");
      continue;
    }
    static const char* const kCategory[] = {"Attend To Room", "Attend To Room", "Sell Book", "Sell Code",
                                            "Return Attend From Room", "Return Book", "Return Code"};
    ++receiptsOf[kCategory[static_cast<int>(r->kind)]];
  }
  for (const HistoryPack& h : ledger) ++entriesOf[h.category];
  if (receiptsOf != entriesOf) {
    std::string counts;
    for (const auto& [category, n] : entriesOf)
      counts += " " + category + ": " + std::to_string(n) + " entries, " + std::to_string(receiptsOf[category]) + " receipts;";
    problems.push_back("the receipts do not match the ledger:" + counts);
  }
  return problems;
}

// What opening a data folder finds: its boxes and where its sums disagree.
struct Found {
  Contents contents;
  std::vector<std::string> problems;
};

Found openFolder(const std::string& folder) {
  auto s = openDataStore(folder, [](const std::string&) {});
  return {contentsOf(*s), sumProblems(*s)};
}

void copyFolder(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive);
}

// What the screens are told of a change to each box the actions change.
Changes toldOf(const std::vector<std::string>& boxes) {
  static const std::map<std::string, Changes> kTold = {
      {"students", Change::Students},   {"teachers", Change::Teachers},     {"mainSubjects", Change::Subjects},
      {"subjects", Change::Choices},    {"grades", Change::Choices},        {"teachersSelected", Change::Choices},
      {"rooms", Change::Rooms},         {"books", Change::Books},           {"onlinecodes", Change::Codes},
      {"todayhistory", Change::Day},    {"otherTodayhistory", Change::Day}, {"total", Change::Day},
      {"report", Change::Day},          {"statement", Change::Day},         {"allhistory", Change::Day},
      {kOutboxBox, Change::Outbox},     {kCentralQueueBox, Change::Central},
      {"cashcount", Change::Day},       {"owed", Change::Owed},           {kCardsBox, Change::Cards},
      {"receipts", Change::Day}};
  Changes told;
  for (const std::string& box : boxes) told |= kTold.at(box);
  return told;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out.empty() ? "-" : out;
}

// Everything an action needs at the desk.
struct Desk {
  QString work;  // the working folder: settings.txt, admins.txt, workbooks, the PDF
  Clock clock;

  static Student student(const std::string& phone) {
    const Student* s = Variables().students.get(Key(phone)).record<Student>();
    if (!s) throw std::runtime_error("no student under " + phone);
    return *s;
  }
  static Room room(const std::string& name) {
    std::optional<Room> r = storedRoom(name);
    if (!r) throw std::runtime_error("no room " + name);
    return *r;
  }
  Attendance attendance() const { return Attendance(gatewayMessages(), clock); }
  Sales sales() const { return Sales(gatewayMessages(), clock); }
  Registration registration() const { return Registration(gatewayMessagesTogether(), clock); }
};

// The students of the day, by phone.
const char* const kOmar = "01000000001";
const char* const kMona = "01000000002";
const char* const kSami = "01000000003";
const char* const kHana = "01000000004";
const char* const kBookKey = "Algebra/A/Third Prep";
const char* const kCodeKey = "Physics Online/B/Third Prep";

StudentForm form(const std::string& name, const std::string& phone, const std::string& card) {
  return {name, phone, "011" + phone.substr(3), "Engineer", "Nasr", card, "Third Prep", "2dby"};
}

// "Save & Clear" as the Export Data page runs it, until the day has moved and
// the first administrator's report is on its way.
void saveAndClear(const Desk& desk, const std::optional<std::string>& counted) {
  SaveAndClear close(desk.work, desk.clock);
  close.setCashCount(countCash(counted, desk.clock));
  bool moved = false;
  std::string failure;
  close.run(
      [&](const QString& text, CloseNotice kind) {
        if (kind == CloseNotice::Failure) failure = text.toStdString();
        if (text.startsWith(QStringLiteral("Sending Report to"))) moved = true;
      },
      [&](bool closed) {
        if (!closed && failure.empty()) failure = "Save & Clear did not close the day";
      });
  QDeadlineTimer deadline(60000);
  while (!moved && failure.empty() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  if (!moved) throw std::runtime_error(failure.empty() ? "Save & Clear took over a minute" : failure);
}

// One desk action: the boxes it must change (and no other), what the desk
// did just before (in the parent, part of the state before) and the action
// itself, through the services the screens call.
struct Action {
  const char* name;
  std::vector<std::string> changes;
  std::function<void(const Desk&)> prepare;
  std::function<void(const Desk&)> perform;
};

// The parent's message of an action done in `prepare`, where no outbox is
// attached: dropped.
const MessageSend kNoMessage = [](const std::string&, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, Gateway::Done) {};

std::ostream& operator<<(std::ostream& out, const Action& a) { return out << a.name; }

// Sami attends `roomName` deferred, and the room's table is walked: Sami owes its fee.
void deferSami(const Desk& d, const char* roomName) {
  Room room = Desk::room(roomName);
  Student sami = Desk::student(kSami);
  Attendance(kNoMessage, Clock::fixedAt(QDateTime(kDay, QTime(9, 30, 0))))
      .attendSpecial(room, sami, "0", "مؤجل", "0", "0", AttendPlace::RoomsPage);
  walkSession(room, d.clock);
}

// Sami owes for Room 1 and for Room 2's last session, and attends Room 2's
// next session with the settling note, its table not walked yet.
void settlingSamiInRoom2(const Desk& d) {
  deferSami(d, "Room 1");
  Room two = Desk::room("Room 2");
  if (startSession(two, "B", "Third Prep", "40", "10") != StartOutcome::Started)
    throw std::runtime_error("Room 2 did not start");
  deferSami(d, "Room 2");
  two = Desk::room("Room 2");
  Sessions(d.clock, d.work).endSession(two);
  if (startSession(two, "B", "Third Prep", "40", "10") != StartOutcome::Started)
    throw std::runtime_error("Room 2 did not start again");
  Student sami = Desk::student(kSami);
  Attendance(kNoMessage, Clock::fixedAt(QDateTime(kDay, QTime(9, 59, 0))))
      .attendSpecial(two, sami, "40", "قديم", "30", "10", AttendPlace::RoomsPage);
}

const std::vector<Action>& actions() {
  static const std::vector<Action> table = {
      {"AttendanceFromTheRoomsPage", {"rooms", "students", "teachers", "todayhistory", "outbox", "receipts"}, nullptr,
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         Student sami = Desk::student(kSami);
         d.attendance().attendAtRoomFee(room, sami, "50", AttendPlace::RoomsPage);
       }},
      {"AttendanceOnTheRoomScreen", {"rooms", "students", "teachers", "todayhistory", "outbox", "receipts"}, nullptr,
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         Student hana = Desk::student(kHana);
         d.attendance().attendAtRoomFee(room, hana, "50", AttendPlace::RoomScreen);
       }},
      {"SpecialFeeAttendance", {"rooms", "students", "teachers", "todayhistory", "outbox", "receipts"}, nullptr,
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         Student sami = Desk::student(kSami);
         d.attendance().attendSpecial(room, sami, "30", "مخفض", "20", "10", AttendPlace::RoomsPage);
       }},
      {"GiveBack", {"rooms", "todayhistory", "outbox", "receipts"}, nullptr,
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         d.attendance().giveBack(room, Desk::student(kMona), AttendPlace::RoomsPage);
       }},
      {"MarkEntry", {"rooms", "outbox"}, nullptr,
       [](const Desk&) {
         Room room = Desk::room("Room 1");
         Marks(gatewayMessages()).changeMark(room, "1001", "17", "20");
       }},
      {"PrivateLesson", {"report", "todayhistory", "total", "receipts"}, nullptr, [](const Desk& d) { d.attendance().privateLesson("B", "3", "90"); }},
      {"StartSession", {"rooms"}, nullptr,
       [](const Desk&) {
         Room room = Desk::room("Room 2");
         if (startSession(room, "B", "Third Prep", "40", "10") != StartOutcome::Started)
           throw std::runtime_error("Room 2 did not start");
       }},
      {"EndSession", {"rooms", "report", "statement", "teachers", "total"}, nullptr,
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         Sessions(d.clock, d.work).endSession(room);
       }},
      // The walk marks the deferred student owing with the booking.
      {"EndSessionWithADeferredAttendance", {"rooms", "report", "statement", "teachers", "total", "students", "owed"},
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         Student sami = Desk::student(kSami);
         Attendance(kNoMessage, d.clock).attendSpecial(room, sami, "0", "مؤجل", "0", "0", AttendPlace::RoomsPage);
       },
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         Sessions(d.clock, d.work).endSession(room);
       }},
      // The room screen's walk settles two deferred sessions with the student.
      {"WalkWithTheSettlingNote", {"students", "owed"}, settlingSamiInRoom2,
       [](const Desk& d) {
         Room two = Desk::room("Room 2");
         walkSession(two, d.clock);
       }},
      {"GiveBackOfASettlingAttendance", {"rooms", "todayhistory", "outbox", "students", "owed", "receipts"},
       [](const Desk& d) {
         settlingSamiInRoom2(d);
         Room two = Desk::room("Room 2");
         walkSession(two, d.clock);
       },
       [](const Desk& d) {
         Room two = Desk::room("Room 2");
         d.attendance().giveBack(two, Desk::student(kSami), AttendPlace::RoomsPage);
       }},
      {"GiveBackOfADeferredAttendance", {"rooms", "todayhistory", "outbox", "students", "owed", "receipts"},
       [](const Desk& d) { deferSami(d, "Room 1"); },
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         d.attendance().giveBack(room, Desk::student(kSami), AttendPlace::RoomsPage);
       }},
      {"RemindAParent", {"owed", "outbox"}, [](const Desk& d) { deferSami(d, "Room 1"); },
       [](const Desk& d) { remindParent(kSami, gatewayMessages(), d.clock); }},
      // A deferred attendance: its receipt prints what it leaves owing.
      {"DeferredAttendance", {"rooms", "students", "teachers", "todayhistory", "outbox", "receipts"}, nullptr,
       [](const Desk& d) {
         Room room = Desk::room("Room 1");
         Student hana = Desk::student(kHana);
         d.attendance().attendSpecial(room, hana, "0", "مؤجل", "0", "0", AttendPlace::RoomsPage);
       }},
      {"BookSale", {"books", "todayhistory", "total", "outbox", "receipts"}, nullptr, [](const Desk& d) { d.sales().sellBook(kBookKey, Desk::student(kMona)); }},
      {"BookReturn", {"books", "todayhistory", "total", "outbox", "receipts"}, nullptr, [](const Desk& d) { d.sales().returnBook(kBookKey, Desk::student(kOmar)); }},
      {"CodeSaleBySerial", {"onlinecodes", "todayhistory", "receipts"}, nullptr,
       [](const Desk& d) {
         const OnlineCode* batch = Variables().onlinecodes.get(Key(kCodeKey)).record<OnlineCode>();
         if (!batch) throw std::runtime_error("no batch of codes");
         const SerialLookup found = findCodeBySerial(batch->serial);
         if (found.result != SerialLookup::Result::Found) throw std::runtime_error("the serial finds no batch");
         d.sales().sellCode(found.code->name, Desk::student(kSami), false);
       }},
      {"CodeSaleToAStudent", {"onlinecodes", "todayhistory", "outbox", "receipts"}, nullptr, [](const Desk& d) { d.sales().sellCode(kCodeKey, Desk::student(kHana)); }},
      {"CodeReturn", {"onlinecodes", "todayhistory", "outbox", "receipts"}, nullptr, [](const Desk& d) { d.sales().returnCode(kCodeKey, Desk::student(kMona)); }},
      {"BookEdit", {"books"}, nullptr,
       [](const Desk& d) { d.sales().editBook(kBookKey, {"Algebra", "65", "12", "", "A", "Third Prep"}); }},
      {"NewTeacherFromChoices", {"teachers", "subjects", "grades"},
       [](const Desk&) {
         subjectChoice().toggle("Math", false);
         gradeChoice().toggle("Third Prep", false);
       },
       [](const Desk&) { addTeacherFromChoices("C"); }},
      {"RegistrationWithTwoTeachers", {"students", "teachers", "teachersSelected", "outbox"},
       [](const Desk&) {
         for (const char* name : {"A", "B"})
           selectTeacher(*Variables().teachers.get(Key(name)).record<Teacher>());
       },
       [](const Desk& d) {
         const Registration r = d.registration();
         r.saveAndWelcome(r.student(form("Laila", "01000000005", "1005")));
       }},
      {"CorrectionWithAPhoneChange", {"students", "teachers", "teachersSelected"},
       [](const Desk& d) {
         d.registration().beginCorrection(Desk::student(kOmar));
         selectTeacher(*Variables().teachers.get(Key("B")).record<Teacher>());
       },
       [](const Desk& d) {
         const Registration r = d.registration();
         const Student original = Desk::student(kOmar);
         const Student corrected = r.corrected(original, form("Omar Adel", "01000000009", "1001"));
         r.saveCorrection(original, corrected);
       }},
      // The owed lines follow the student to the new phone.
      {"CorrectionOfAnOwingStudentsPhone", {"students", "teachersSelected", "owed"},
       [](const Desk& d) {
         deferSami(d, "Room 1");
         d.registration().beginCorrection(Desk::student(kSami));
       },
       [](const Desk& d) {
         const Registration r = d.registration();
         const Student original = Desk::student(kSami);
         r.saveCorrection(original, r.corrected(original, form("Sami", "01000000008", "1003")));
       }},
      // As All Students deletes a row.
      {"DeleteStudent", {"students"}, nullptr, [](const Desk&) { Management().deleteStudent(kSami); }},
      {"StageMove", {"students"}, nullptr, [](const Desk&) { moveStage("Third Prep", "First Secondry"); }},
      // "Print cards" for every student without one: the card ids it gives
      // out, the counter and the run's record.
      {"CardPrintRun", {"students", kCardsBox},
       [](const Desk&) {
         Student hana = Desk::student(kHana);
         hana.cardId.clear();
         Management().addStudent(hana);
       },
       [](const Desk& d) {
         const Cards cards(d.clock);
         cards.issue(cards.studentsWithoutPrintedCard(), "PDF");
       }},
      // The drawer's count is stored with the move, or neither.
      {"SaveAndClear", {"allhistory", "todayhistory", "outbox", "cashcount"}, nullptr,
       [](const Desk& d) { saveAndClear(d, "180"); }},
      // The closed day waits for the central store with the move, or neither.
      {"SaveAndClearWithTheCentralStore", {"allhistory", "todayhistory", "outbox", kCentralQueueBox, "cashcount"},
       [](const Desk& d) {
         testing::writeFile(d.work.toStdString() + "/" + kCentralConfFile, "service=centre\n");
       },
       [](const Desk& d) { saveAndClear(d, std::nullopt); }},
  };
  return table;
}

// What a trial run counted.
struct Counts {
  int writes = -1;   // to the data folder's files
  int commits = -1;  // journal records
  unsigned told = 0;  // what DeskChanges was told, all together
};

// Runs an action in this (child) process on the data folder `folder` and
// ends it: kStopped just before write `stopAt` (0: never), kReturned once it
// returned, after writing its Counts to `countFd` (when >= 0).
[[noreturn]] void runChild(const std::string& folder, const Desk& desk, const Action& action, int stopAt,
                           int countFd) {
  static int argc = 1;
  static char name[] = "action_crash_test";
  static char* argv[] = {name, nullptr};
  static int left = 0;
  static int writes = 0;
  Counts counts;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  try {
    auto s = openDataStore(folder, [](const std::string&) {});
    Variables::attach(s.get());
    Outbox outbox(s->box(kOutboxBox), desk.work, desk.clock);
    Outbox::attach(&outbox);
    left = stopAt;
    writes = 0;
    store::gBeforeWrite = [] {
      ++writes;
      if (left > 0 && --left == 0) ::_exit(kStopped);
    };
    QObject::connect(&DeskChanges::instance(), &DeskChanges::changed,
                     [&counts](Changes what) { counts.told |= static_cast<unsigned>(what.toInt()); });
    counts.commits = static_cast<int>(testing::commitsOf([&] { action.perform(desk); }));
    store::gBeforeWrite = nullptr;
    counts.writes = writes;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", action.name, e.what());
    ::_exit(kThrew);
  }
  if (countFd >= 0 && ::write(countFd, &counts, sizeof counts) != sizeof counts) ::_exit(kThrew);
  ::_exit(kReturned);
}

class ActionCrashTest : public ::testing::TestWithParam<Action> {
 protected:
  void SetUp() override {
    S::load(kAppLocale);
    fs::create_directory(work());
    // The children's applications want a runtime folder of their own.
    const std::string runtime = root.path() + "/runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    listenWithoutAnswering();
    testing::writeFile(work() + "/settings.txt", "127.0.0.1TessarEncoding" + std::to_string(port_) +
                                                     "TessarEncodingsendTessarEncodingNorth");
    testing::writeFile(work() + "/admins.txt", "North TessarEncoding0100/0111");
    buildDay(root.path() + "/base");
  }
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
  }

  std::string work() const { return root.path() + "/work"; }
  Desk desk(Clock clock) const { return {QString::fromStdString(work()), std::move(clock)}; }

  // The administrators' reports go to a port on 127.0.0.1 that takes
  // connections and never answers, so nothing leaves the machine and no
  // answer ends a run.
  void listenWithoutAnswering() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener_, 8), 0);
    socklen_t length = sizeof at;
    ASSERT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length), 0);
    port_ = ntohs(at.sin_port);
  }

  // A morning at the desk, through the services: two teachers, a subject,
  // four students, Room 1 running with Omar and Mona, Room 2's session with
  // Sami booked and the room free, a private lesson, a book sold to Omar and
  // a batch of codes sold to Mona.
  void buildDay(const std::string& folder) {
    auto s = openDataStore(folder, [](const std::string&) {});
    Variables::attach(s.get());
    auto now = std::make_shared<QDateTime>(kDay, QTime(9, 0, 0));
    const Desk d = desk(Clock::from([now] {
      *now = now->addSecs(1);
      return *now;
    }));
    const MessageSend quiet = [](const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, Gateway::Done) {};
    const MessagesSend quietTogether = [](std::vector<GatewayRequest>) {};
    addSubject("Math");
    Management().addTeacher("A", {"Third Prep"}, {"Math"});
    Management().addTeacher("B", {"Third Prep"}, {"Math"});
    const Registration registration(quietTogether, d.clock);
    const std::vector<std::pair<const char*, const char*>> students = {
        {"Omar", "1001"}, {"Mona", "1002"}, {"Sami", "1003"}, {"Hana", "1004"}};
    const char* const phones[] = {kOmar, kMona, kSami, kHana};
    for (std::size_t i = 0; i < students.size(); ++i)
      registration.save(registration.student(form(students[i].first, phones[i], students[i].second)));

    const Attendance attendance(quiet, d.clock);
    Room one = createRoom();
    ASSERT_EQ(startSession(one, "A", "Third Prep", "50", "20"), StartOutcome::Started);
    for (const char* phone : {kOmar, kMona}) {
      Student st = Desk::student(phone);
      attendance.attendAtRoomFee(one, st, "50", AttendPlace::RoomsPage);
    }
    Room two = createRoom();
    ASSERT_EQ(startSession(two, "B", "Third Prep", "40", "10"), StartOutcome::Started);
    Student sami = Desk::student(kSami);
    attendance.attendAtRoomFee(two, sami, "40", AttendPlace::RoomScreen);
    ASSERT_EQ(Sessions(d.clock, d.work).endSession(two).kind, SessionEnd::Kind::Saved);
    attendance.privateLesson("A", "4", "150");

    const Sales sales(quiet, d.clock);
    sales.addBook({"Algebra", "60", "10", "20", "A", "Third Prep"});
    sales.sellBook(kBookKey, Desk::student(kOmar));
    sales.addCode({"Physics Online", "90", "10", "", "B", "Third Prep"});
    sales.sellCode(kCodeKey, Desk::student(kMona));
    Variables::attach(nullptr);
  }

  TempDir root;
  int listener_ = -1;
  int port_ = 0;
};

// Forks a child that runs the action on `folder`; returns its exit status
// (-1 when it did not exit) and, for a trial run, what it counted.
int runInChild(const std::string& folder, const Desk& desk, const Action& action, int stopAt, Counts* counts) {
  int fds[2] = {-1, -1};
  if (counts && ::pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (counts) ::close(fds[0]);
    runChild(folder, desk, action, stopAt, counts ? fds[1] : -1);
  }
  if (counts) {
    ::close(fds[1]);
    if (::read(fds[0], counts, sizeof *counts) != sizeof *counts) *counts = Counts{};
    ::close(fds[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(ActionCrashTest, StoppedBeforeAnyWriteLeavesTheFolderWholeBeforeOrAfter) {
  const Action& action = GetParam();
  const std::string before = root.path() + "/before";
  copyFolder(root.path() + "/base", before);
  if (action.prepare) {
    auto s = openDataStore(before, [](const std::string&) {});
    Variables::attach(s.get());
    action.prepare(desk(kActionClock));
    Variables::attach(nullptr);
  }
  const std::string run = root.path() + "/run";
  copyFolder(before, run);
  const Found was = openFolder(run);
  EXPECT_EQ(was.problems, std::vector<std::string>{}) << "before " << action.name;

  // A trial run counts the writes and commits and gives the state after the
  // action, as a folder opened afresh finds it.
  copyFolder(before, run);
  Counts counts;
  ASSERT_EQ(runInChild(run, desk(kActionClock), action, 0, &counts), kReturned) << action.name << " failed";
  const Found after = openFolder(run);
  EXPECT_EQ(after.problems, std::vector<std::string>{}) << "after " << action.name;
  EXPECT_EQ(counts.commits, 1) << action.name << " is one action: one commit";
  std::vector<std::string> changed;
  for (const auto& [box, keys] : after.contents)
    if (was.contents.at(box) != keys) changed.push_back(box);
  std::vector<std::string> stated = action.changes;
  std::sort(stated.begin(), stated.end());
  ASSERT_EQ(changed, stated) << action.name << " changed " << join(changed) << ", not the boxes it must change";
  EXPECT_EQ(counts.told, static_cast<unsigned>(toldOf(stated).toInt()))
      << action.name << " told the screens of other changes than those of " << join(stated);
  const int writes = counts.writes;
  ASSERT_GT(writes, 0) << action.name;

  for (int k = 1; k <= writes; ++k) {
    copyFolder(before, run);
    const int status = runInChild(run, desk(kActionClock), action, k, nullptr);
    ASSERT_EQ(status, kStopped) << action.name << " did not reach write " << k << " of " << writes;
    const Found got = openFolder(run);
    // Every box, not only those the action changes.
    std::vector<std::string> asBefore, asAfter, neither;
    for (const auto& [box, keys] : got.contents) {
      const bool same = was.contents.at(box) == after.contents.at(box);
      if (keys == was.contents.at(box) && !same) {
        asBefore.push_back(box);
      } else if (keys == after.contents.at(box) && !same) {
        asAfter.push_back(box);
      } else if (keys != was.contents.at(box)) {
        neither.push_back(box + (same ? " (the same before and after)" : ""));
      }
    }
    const bool whole = neither.empty() && (asBefore.empty() || asAfter.empty());
    EXPECT_TRUE(whole) << action.name << " stopped before write " << k << " of " << writes
                       << ": as before: " << join(asBefore) << "; as after: " << join(asAfter)
                       << "; neither: " << join(neither);
    EXPECT_EQ(got.problems, std::vector<std::string>{})
        << action.name << " stopped before write " << k << " of " << writes;
  }
}

INSTANTIATE_TEST_SUITE_P(DeskActions, ActionCrashTest, ::testing::ValuesIn(actions()),
                         [](const ::testing::TestParamInfo<Action>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ordavo
