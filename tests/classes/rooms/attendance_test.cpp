#include "classes/rooms/attendance.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "classes/day/ledger.h"
#include "classes/day/saved_history.h"
#include "classes/day_close/day_close.h"
#include "classes/rooms/marks.h"
#include "local_gateway.h"
#include "session_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

using Names = std::vector<std::string>;
Names names(const StringList& list) { return Names(list.begin(), list.end()); }

class AttendanceTest : public testing::SessionTest {
 protected:
  Attendance attendance() { return Attendance(recorder(), clock()); }
};

TEST_F(AttendanceTest, AtTheRoomsFeeFromTheRoomsPage) {
  Student s = omar;
  const ParentMessage m = attendance().attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);

  const Room r = stored();
  EXPECT_EQ(r.attendCount, "1.0");
  ASSERT_EQ(r.attendance.size(), 1u);
  EXPECT_EQ(cardIdOf(r.attendance[0].first), "1001");
  const Value& e = r.attendance[0].second;
  EXPECT_EQ(text(e, "price"), "50");
  EXPECT_EQ(text(e, "mark"), "0");
  EXPECT_EQ(text(e, "Note"), "");
  EXPECT_EQ(text(e, "centerPrice"), "20");
  EXPECT_EQ(text(e, "mrPrice"), "30.0");
  EXPECT_EQ(text(e, "parent"), "<none>");
  ASSERT_NE(entryStudent(e), nullptr);
  EXPECT_EQ(names(entryStudent(e)->teachers), (Names{"A"}));

  const auto ledger = entries();
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].category, "Attend To Room");
  EXPECT_EQ(ledger[0].price, "20");
  EXPECT_EQ(ledger[0].studentId, "1001");
  EXPECT_EQ(ledger[0].roomName, "Room 2");
  EXPECT_EQ(ledger[0].teacher.name, "A");
  EXPECT_EQ(ledger[0].stage, "Third Prep");

  EXPECT_EQ(room, r);  // the caller's copy is what was stored
  EXPECT_EQ(m.kind, "Attend To Room");
  EXPECT_EQ(m.phone, "01100000001");
  EXPECT_EQ(m.teacherName, "A");
  EXPECT_EQ(m.studentId, "1001");
  // The parent's message is handed over within the attendance's own action.
  EXPECT_EQ(sent, (std::vector<testing::SentMessage>{{"01100000001", "Attend To Room", "A", "1001", "Omar", ""}}));
}

TEST_F(AttendanceTest, SpecialFormFromTheRoomsPage) {
  Student s = omar;
  attendance().attendSpecial(room, s, "40", std::string(kNoteDiscounted), "25", "", AttendPlace::RoomsPage);
  const Value& e = stored().attendance.at(0).second;
  EXPECT_EQ(text(e, "price"), "40");
  EXPECT_EQ(text(e, "Note"), kNoteDiscounted);
  EXPECT_EQ(text(e, "mrPrice"), "25");
  EXPECT_EQ(text(e, "centerPrice"), "0");
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].price, "");
}

TEST_F(AttendanceTest, FromTheRoomScreenTheLedgerHoldsTheFee) {
  Student s = omar;
  attendance().attendAtRoomFee(room, s, "50", AttendPlace::RoomScreen);
  Student m = mona;
  attendance().attendSpecial(room, m, "70", std::string(kNoteTwin), "", "", AttendPlace::RoomScreen);
  const Room r = stored();
  EXPECT_EQ(text(r.attendance[0].second, "parent"), "01100000001");
  EXPECT_EQ(text(r.attendance[1].second, "mrPrice"), "0");
  EXPECT_EQ(text(r.attendance[1].second, "centerPrice"), "0");
  // Both in one second: the second key is "9-5-3 (2)".
  EXPECT_TRUE(Variables().todayhistory.containsKey(Key("9-5-3 (2)")));
  std::vector<std::string> prices;
  for (const auto& [k, e] : Variables().todayhistory.entries()) prices.push_back(e.value.record<HistoryPack>()->price);
  EXPECT_EQ(prices, (std::vector<std::string>{"50", "70"}));
  EXPECT_EQ(r.attendCount, "2.0");
}

TEST_F(AttendanceTest, TheFirstAttendanceAddsTheTeacherOnce) {
  Student s = omar;
  attendance().attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);
  // A session booked meanwhile grew the stored teacher: attending again must
  // not put the room's older copy back.
  Teacher grown = storedTeacher();
  grown.sessions->push_back("04-03-2025/3:0:0");
  Variables().teachers.put(Key("A"), Value::of(grown));
  Student again = omar;  // the desk's copy from before
  attendance().attendAtRoomFee(room, again, "50", AttendPlace::RoomsPage);

  const Teacher t = storedTeacher();
  EXPECT_EQ(t.stageCounts, (StageCounts{{"Third Prep", 3}}));
  EXPECT_EQ(t.sessions, (StringList{"01-03-2025/4:0:0", "04-03-2025/3:0:0"}));
  EXPECT_EQ(names(storedStudent(omar.phone).teachers), (Names{"A"}));
  EXPECT_EQ(names(again.teachers), (Names{"A"}));
  const Room r = stored();
  EXPECT_EQ(r.attendance.size(), 1u);  // the entry was replaced
  EXPECT_EQ(r.attendCount, "2.0");
}

TEST_F(AttendanceTest, GivingBackWritesTheReturnAndKeepsTheTeacher) {
  Student s = omar;
  attendance().attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);
  now = now.addSecs(5);
  const ParentMessage m = attendance().giveBack(room, s, AttendPlace::RoomsPage);

  const Room r = stored();
  EXPECT_TRUE(r.attendance.empty());
  EXPECT_EQ(r.attendCount, "0.0");
  const auto ledger = entries();
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[1].category, "Return Attend From Room");
  EXPECT_EQ(ledger[1].price, "20");
  EXPECT_EQ(m.kind, "Return From Room");
  EXPECT_EQ(names(storedStudent(omar.phone).teachers), (Names{"A"}));
  EXPECT_EQ(storedTeacher().stageCounts, (StageCounts{{"Third Prep", 3}}));

  EXPECT_THROW(attendance().giveBack(room, s, AttendPlace::RoomsPage), DeskError);
}

TEST_F(AttendanceTest, FromTheRoomScreenTheReturnHoldsTheFee) {
  Student s = omar;
  attendance().attendSpecial(room, s, "45", std::string(kNoteAdministration), "30", "15", AttendPlace::RoomScreen);
  now = now.addSecs(1);
  attendance().giveBack(room, s, AttendPlace::RoomScreen);
  EXPECT_EQ(entries().back().price, "45");
}

// The room screen gives back by the card id typed, naming the student of the
// room's own entry; that entry goes with the give-back, and the student must
// still be read whole for the ledger and the message. The room here is the
// only holder of its entry (as a room not read from the box would be).
TEST_F(AttendanceTest, GivingBackTheStudentOfTheRoomsOwnEntry) {
  Student held = omar;
  held.name = "Omar Abdelrahman Mahmoud El-Sayed";  // longer than any short-text buffer
  held.parrentPhone = "0110000000100000000000001";
  Variables().students.put(Key(held.phone), Value::of(held));
  room.attendance = {{Value("1001"), entry(held, "50", "", "30.0", "20")}};
  Variables().rooms.put(Key(room.name), Value::of(room));
  room.attendance = {{Value("1001"), entry(held, "50", "", "30.0", "20")}};  // a copy of its own
  const Student* inRoom = entryStudent(room.attendance[0].second);
  ASSERT_TRUE(inRoom);

  const ParentMessage m = attendance().giveBack(room, *inRoom, AttendPlace::RoomScreen);
  EXPECT_EQ(m.studentName, held.name);
  EXPECT_EQ(m.phone, held.parrentPhone);
  EXPECT_EQ(m.studentId, "1001");
  EXPECT_TRUE(room.attendance.empty());
  EXPECT_EQ(entries().back().studentId, "1001");
}

// Nothing is stored when a typed amount is refused.
TEST_F(AttendanceTest, AmountsThatAreNotNumbersStoreNothing) {
  struct Case {
    const char* what;
    std::function<void(Room&, Student&)> run;
  };
  const Case cases[] = {
      {"fee with a point", [&](Room& r, Student& s) { attendance().attendAtRoomFee(r, s, "12.5", AttendPlace::RoomsPage); }},
      {"teacher share", [&](Room& r, Student& s) {
         attendance().attendSpecial(r, s, "40", std::string(kNoteAdministration), "2a", "10", AttendPlace::RoomsPage);
       }},
      {"center share", [&](Room& r, Student& s) {
         attendance().attendSpecial(r, s, "40", std::string(kNoteAdministration), "25", "1,5", AttendPlace::RoomScreen);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room r = room;
    Student s = omar;
    try {
      c.run(r, s);
      ADD_FAILURE() << "not refused";
    } catch (const DeskError& e) {
      EXPECT_STREQ(e.what(), kEnterValidNumber);
    }
    EXPECT_EQ(r, room);
    EXPECT_EQ(stored(), room);
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(storedStudent(omar.phone).teachers.empty());
    EXPECT_EQ(storedTeacher().stageCounts, teacher.stageCounts);
  }
}

// The ledger's box refuses its write (past the file size limit): the room,
// the student and the teacher are put back as they were.
TEST_F(AttendanceTest, AFailedLedgerWriteUndoesTheAttendance) {
  store::Box& ledger = Variables::dataStore().box("todayhistory");
  ledger.put(Key("padding"), Value(std::string(64 * 1024, 'x')));
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = ledger.fileSize();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Student s = omar;
  Room r = room;
  EXPECT_THROW(attendance().attendAtRoomFee(r, s, "50", AttendPlace::RoomsPage), store::StoreError);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(r, room);
  EXPECT_EQ(stored(), room);
  EXPECT_TRUE(storedStudent(omar.phone).teachers.empty());
  EXPECT_EQ(storedTeacher().stageCounts, teacher.stageCounts);
}

TEST_F(AttendanceTest, PrivateLesson) {
  Variables().total.put(Key("05-03-2025"), Value("100"));
  attendance().privateLesson("A", "7", "350");
  Variables v;
  EXPECT_EQ(v.total.get(Key("05-03-2025")), Value("450.0"));
  const Value report = v.report.get(Key("05-03-2025/9:5:3"));
  ASSERT_TRUE(report.isMap());
  EXPECT_EQ(*report.find("Teacher Name"), Value("A"));
  EXPECT_EQ(*report.find("Students Count"), Value("7"));
  EXPECT_EQ(*report.find("Total"), Value("350"));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].roomName, "Private/American");
  EXPECT_EQ(entries()[0].price, "350");
  EXPECT_EQ(entries()[0].stage, "");
  EXPECT_EQ(entries()[0].studentId, "");  // a group's lesson: nobody's
  EXPECT_TRUE(sent.empty());
}

// Omar is attended and given back just before a private lesson (he is the
// student the desk still has selected). Once the day is saved, his history
// holds his attendance and its return but not the lesson, and neither does
// the history of a student without a card id; the saved day still holds the
// lesson, and today's total and the report line are as before.
TEST_F(AttendanceTest, APrivateLessonIsInNoStudentsSavedHistory) {
  Student s = omar;
  attendance().attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);
  now = now.addSecs(1);
  attendance().giveBack(room, s, AttendPlace::RoomsPage);
  now = now.addSecs(1);
  attendance().privateLesson("A", "4", "150");
  EXPECT_EQ(Variables().total.get(Key("05-03-2025")), Value("150.0"));
  EXPECT_EQ(*Variables().report.get(Key("05-03-2025/9:5:5")).find("Total"), Value("150"));

  moveDay("2025-03-05", todaysKeys());

  std::vector<std::string> omars;
  for (const HistoryPack& h : SavedHistory().entriesOfStudent(omar.cardId)) omars.push_back(h.category);
  EXPECT_EQ(omars, (std::vector<std::string>{"Attend To Room", "Return Attend From Room"}));
  EXPECT_TRUE(SavedHistory().entriesOfStudent("").empty());
  const auto day = SavedHistory().entriesOfDate("2025-03-05");
  ASSERT_TRUE(day);
  ASSERT_EQ(day->size(), 3u);
  EXPECT_EQ(day->back().roomName, kPrivateRoomName);
  EXPECT_EQ(day->back().price, "150");
}

// Days saved before held the lesson under the selected student's card id:
// read as stored, it stays in that student's history.
TEST_F(AttendanceTest, AnOlderDaysLessonWithAStudentIsReadAsStored) {
  Ledger(clock()).attendToRoom(omar, room, "20");
  HistoryPack old = entries()[0];
  old.roomName = kPrivateRoomName;
  old.stage = "";
  old.price = "150";
  Variables().allhistory.put(Key("2024-01-02"), Value(store::List{Value::of(old)}));

  const auto saved = SavedHistory().entriesOfStudent(omar.cardId);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], old);
}

TEST_F(AttendanceTest, PrivateLessonRefusals) {
  const std::pair<const char*, const char*> cases[] = {{"", "100"}, {"Nobody", "100"}, {"A", "1oo"}};
  for (const auto& [teacherName, money] : cases) {
    SCOPED_TRACE(std::string(teacherName) + " " + money);
    EXPECT_THROW(attendance().privateLesson(teacherName, "3", money), DeskError);
    Variables v;
    EXPECT_EQ(v.total.length(), 0u);
    EXPECT_EQ(v.report.length(), 0u);
    EXPECT_EQ(v.todayhistory.length(), 0u);
  }
}

TEST_F(AttendanceTest, NoMessageToAnEmptyPhone) {
  attendance().send({"  ", "Attend To Room", "A", "1001", "Omar", ""});
  attendance().send({"", "Attend To Room", "A", "1001", "Omar", ""});
  EXPECT_TRUE(sent.empty());
}

// The gateway is a real server on 127.0.0.1 holding its answers: the desk's
// operation is complete before any answer comes.
TEST_F(AttendanceTest, MessagesGoThroughTheGatewayWithoutHoldingTheDesk) {
  testing::LocalGateway gateway;
  ASSERT_TRUE(gateway.listening());
  testing::writeFile(dir.file("settings.txt"), gateway.settingsText());
  gateway.hold();
  const Attendance a(gatewayMessages(Gateway(QString::fromStdString(dir.path()), clock())), clock());
  Student s = omar;
  a.attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);
  EXPECT_EQ(stored().attendance.size(), 1u);
  ASSERT_TRUE(testing::waitUntil([&] { return gateway.targets().size() == 1; }));
  EXPECT_EQ(gateway.phones()[0], "201100000001");
  EXPECT_NE(gateway.messages()[0].find("سجل حضور في حصة مستر A"), std::string::npos);
  gateway.release();
}

class MarksTest : public testing::SessionTest {};

TEST_F(MarksTest, MarkAndFullMarkAreStoredAndSent) {
  room.attendance.emplace_back(Value("1001"), entry(omar, "50", "", "30.0", "20"));
  room.attendance.emplace_back(Value("1002"), entry(mona, "50", "", "30.0", "20"));
  const Marks marks(recorder());
  marks.changeMark(room, "1001", "17", "20");
  EXPECT_EQ(text(stored().attendance[0].second, "mark"), "17/20");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (testing::SentMessage{"01100000001", "mark", "A", "1001", "Omar", "17/20"}));
  EXPECT_EQ(markRows(room)[0].mark, "17/20");

  marks.changeMark(room, "1001", "18", "20");
  EXPECT_EQ(text(stored().attendance[0].second, "mark"), "18/20");
  marks.changeMark(room, "1002", "9", "");
  EXPECT_EQ(text(stored().attendance[1].second, "mark"), "9/");
  EXPECT_THROW(marks.changeMark(room, "1003", "9", "10"), DeskError);
}

TEST_F(MarksTest, SearchFindsOnlyAttendingStudents) {
  Student omar2 = student("Omar Said", "01000000009", "20 09", "");
  room.attendance.emplace_back(Value("1002"), entry(mona, "50", "", "30.0", "20"));
  room.attendance.emplace_back(Value("1001"), entry(omar, "50", "", "30.0", "20"));
  room.attendance.emplace_back(Value("20 09"), entry(omar2, "50", "", "30.0", "20"));
  auto names = [&](std::string_view q) {
    std::vector<std::string> out;
    for (const MarkRow& r : searchMarkRows(room, q)) out.push_back(r.name);
    return out;
  };
  EXPECT_EQ(names("Omar"), (std::vector<std::string>{"Omar", "Omar Said"}));
  EXPECT_EQ(names("2009"), (std::vector<std::string>{"Omar Said"}));
  EXPECT_EQ(names("01000000001"), (std::vector<std::string>{"Omar"}));
  EXPECT_EQ(names("Sami"), (std::vector<std::string>{}));  // stored, but not in the room
}

}  // namespace
}  // namespace ordavo
