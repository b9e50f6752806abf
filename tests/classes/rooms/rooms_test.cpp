/*
 * Takes a room through its life: created, filled in by the start choices, walked for its totals,
 * ended into workbooks and bookings, and filled from imported rows. The tests share one data
 * store, reached through Variables(), and one working folder inside the fixture's temporary
 * directory. The usual path sets room.attendance, stores the room with updateRoom, calls
 * endSession, then compares the Room in hand with the stored one. Time comes from the fixture's
 * clock, so a stamp such as "05-03-2025/9:5:3" can be written out; a test that books several
 * sessions moves the clock on a second before each.
 */
#include "classes/rooms/rooms.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "../../store/durable_write.h"
#include "classes/common/decimal_text.h"
#include "../box_contents.h"
#include "classes/rooms/session_workbooks.h"
#include "generated/l10n.h"
#include "session_fixture.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

// Adds a working folder for the workbooks to the session fixture. The sample room, students,
// teacher and clock come from the base, and the tests change them freely.
class RoomsTest : public testing::SessionTest {
 protected:
  // The base goes first because the path of the working folder is built from its temporary
  // directory.
  void SetUp() override {
    SessionTest::SetUp();
    work = QString::fromStdString(dir.path() + "/work");
    QDir().mkpath(work);
  }
  // Gives a new Sessions on each call, so what one call leaves for the next is in the store, the
  // Room or the folder, not in the service object.
  Sessions sessions() { return Sessions(clock(), work); }
  std::string totalToday() {
    const Value* t = Variables().total.find(Key("05-03-2025"));
    return t ? t->asText() : "<none>";
  }
  // The stamp is the date, a slash and the time without leading zeros: five past nine and three
  // seconds is "9:5:3".
  Value reportOf(const std::string& stamp) { return Variables().report.get(Key(stamp)); }
  QString file(const QString& name) { return work + "/" + name; }

  QString work;
};

// A new room is numbered from the count of rooms, but moves on while the name is taken. The number
// freed by deleting "Room 1" is not handed out again here.
TEST_F(RoomsTest, NewRoomsNeverReplaceOne) {
  Variables v;
  v.rooms.clear();
  EXPECT_EQ(createRoom().name, "Room 1");
  EXPECT_EQ(createRoom().name, "Room 2");
  EXPECT_EQ(createRoom().name, "Room 3");
  EXPECT_EQ(createRoom().name, "Room 4");
  // Marks one room as started, so that a new room stored over it would show up below as a room not
  // started.
  Room second = *storedRoom("Room 2");
  second.started = true;
  updateRoom(second);
  deleteRoom("Room 1");
  // Three rooms left: "Room 4" is taken, so the next is Room 5.
  EXPECT_EQ(createRoom().name, "Room 5");
  EXPECT_TRUE(storedRoom("Room 2")->started);
  // The amounts of a new room are the text "0", not empty, while the stage and the teacher's name
  // are empty.
  const Room fresh = *storedRoom("Room 5");
  EXPECT_EQ(fresh.price, "0");
  EXPECT_EQ(fresh.stage, "");
  EXPECT_EQ(fresh.attendCount, "0");
  EXPECT_EQ(fresh.centerPercentage, "0");
  EXPECT_EQ(fresh.mrTotal, "0");
  EXPECT_EQ(fresh.centerTotal, "0");
  EXPECT_FALSE(fresh.started);
  EXPECT_TRUE(fresh.attendance.empty());
  EXPECT_EQ(fresh.teacher.name, "");
}

// The rooms as the desk shows them: a number in a name counts by its value,
// the rest as text without regard to case; the keys stay as stored.
struct RoomOrder {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores, as GoogleTest requires.
  const char* label;
  // The order in which the rooms are put into the box, chosen to differ from the order expected.
  std::vector<std::string> stored;
  std::vector<std::string> shown;
};

// Built on the plain data folder fixture, not the session one: the whole list is compared, so a
// room stored by the set-up would fail each case.
class RoomsInOrder : public testing::DataFolderTest, public ::testing::WithParamInterface<RoomOrder> {};

TEST_P(RoomsInOrder, AsPeopleCountThem) {
  Variables v;
  for (const std::string& name : GetParam().stored) {
    Room r;
    r.name = name;
    v.rooms.put(Key(name), Value::of(r));
  }
  // A value that is not a Room under a room's key has to be left out of the list. The loop below
  // reads a name from each pointer it is given, and no expected list has "Room 0".
  v.rooms.put(Key("Room 0"), Value("not a room"));
  std::vector<std::string> shown;
  for (const auto& room : roomsInOrder()) shown.push_back(room->name);
  EXPECT_EQ(shown, GetParam().shown);
  // Looks the keys up in their exact spelling, so "Room 02" or "room 3" rewritten for sorting
  // would be noticed.
  for (const std::string& name : GetParam().stored) EXPECT_TRUE(v.rooms.containsKey(Key(name))) << name;
}

// Plain text order would put "Room 10" before "Room 2", and "١٠" (10) before "٩" (9). With numbers
// compared by value, "Room 02" counts as 2 and lands between 1 and 3, and in "Room 10 A" the
// number decides before the letter after it does.
INSTANTIATE_TEST_SUITE_P(
    Names, RoomsInOrder,
    ::testing::Values(RoomOrder{"Numbers", {"Room 10", "Room 2", "Room 1"}, {"Room 1", "Room 2", "Room 10"}},
                      RoomOrder{"NamesWithoutNumbers", {"Room 10", "Lab", "Room 2", "Hall"}, {"Hall", "Lab", "Room 2", "Room 10"}},
                      RoomOrder{"LeadingZeroOtherCase", {"room 3", "Room 02", "Room 1", "Room 12"}, {"Room 1", "Room 02", "room 3", "Room 12"}},
                      RoomOrder{"ANumberInside", {"Room 2 B", "Room 10 A", "Room 2 A"}, {"Room 2 A", "Room 2 B", "Room 10 A"}},
                      RoomOrder{"ArabicDigits", {"قاعة ١٠", "قاعة ٩"}, {"قاعة ٩", "قاعة ١٠"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Each choice is checked in the stored room, not in r, because the point is that nothing waits for
// the start. The room still counts as not started after all four choices.
TEST_F(RoomsTest, EveryStartChoiceIsStoredAtOnce) {
  Room r = createRoom();
  chooseTeacher(r, "A");
  EXPECT_EQ(storedRoom(r.name)->teacher, storedTeacher());
  chooseStage(r, "Third Prep");
  setRoomPrice(r, "60");
  setRoomShare(r, "25");
  const Room s = *storedRoom(r.name);
  EXPECT_EQ(s.stage, "Third Prep");
  EXPECT_EQ(s.price, "60");
  EXPECT_EQ(s.centerPercentage, "25");
  EXPECT_FALSE(s.started);
  // An empty name takes the choice back: the stored room then holds a default Teacher, not the one
  // chosen before.
  chooseTeacher(r, "");
  EXPECT_EQ(storedRoom(r.name)->teacher, Teacher{});
}

// The outcome is checked together with the started flag in both the Room passed in and the stored
// one, so a refusal that changed just one of them would fail.
TEST_F(RoomsTest, Start) {
  struct Case {
    const char *teacher, *stage, *price, *share;
    StartOutcome outcome;
  };
  // A missing field gives CheckDetails; a field that is filled in but does not read as a number,
  // such as "5o" with a letter o, gives NotANumber. Zero is a number, so a free session with no
  // share does start.
  const Case cases[] = {
      {"", "Third Prep", "50", "20", StartOutcome::CheckDetails},
      {"A", "", "50", "20", StartOutcome::CheckDetails},
      {"A", "Third Prep", "", "20", StartOutcome::CheckDetails},
      {"A", "Third Prep", "50", "", StartOutcome::CheckDetails},
      {"A", "Third Prep", "5o", "20", StartOutcome::NotANumber},
      {"A", "Third Prep", "50", "x", StartOutcome::NotANumber},
      {"A", "Third Prep", "0", "0", StartOutcome::Started},
      // A teacher deleted after the dialog offered it: no session without one.
      {"Gone", "Third Prep", "50", "20", StartOutcome::CheckDetails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.teacher) + "|" + c.stage + "|" + c.price + "|" + c.share);
    // A room of its own for each case, so a session started by one case cannot affect the next.
    Room r = createRoom();
    EXPECT_EQ(startSession(r, c.teacher, c.stage, c.price, c.share), c.outcome);
    EXPECT_EQ(storedRoom(r.name)->started, c.outcome == StartOutcome::Started);
    EXPECT_EQ(r.started, c.outcome == StartOutcome::Started);
  }
}

TEST_F(RoomsTest, TheRoomScreensWalk) {
  // Two ordinary attendances at 100 with a room share of 30.
  room.price = "100";
  room.centerPercentage = "30";
  room.attendance = {{Value("1001"), entry(omar, "100", "", "70.0", "30")},
                     {Value("1002"), entry(mona, "100", "", "70.0", "30")}};
  SessionWalk walk = walkSession(room);
  EXPECT_EQ(walk.feeTotal, "200.0");
  EXPECT_EQ(room.mrTotal, "140.0");
  EXPECT_EQ(room.centerTotal, "60.0");
  ASSERT_EQ(walk.rows.size(), 2u);
  EXPECT_EQ(walk.rows[0].mrPrice, "70.0");
  EXPECT_EQ(walk.rows[0].centerPrice, "30");

  // A twin: its own shares, and its count, which does not grow on a second walk.
  room.attendance.emplace_back(Value("1003"), entry(sami, "60", std::string(kNoteTwin), "50", "10"));
  // Walks twice because the totals and counts must start from nothing each time. The twin adds 10
  // to the center (60 + 10 = 70.0) and 50 to the teacher (140 + 50 = 190.0); sums carried over
  // from the first walk would come out higher.
  walkSession(room);
  walk = walkSession(room);
  EXPECT_EQ(room.centerTotal, "70.0");
  EXPECT_EQ(room.mrTotal, "190.0");
  EXPECT_EQ(walk.noteCounts, (std::array<int, 5>{0, 0, 1, 0, 0}));

  // Without attendances the totals left by the earlier walk are replaced, and they read "0", not
  // "0.0".
  room.attendance.clear();
  walk = walkSession(room);
  EXPECT_EQ(walk.feeTotal, "0");
  EXPECT_EQ(room.mrTotal, "0");
  EXPECT_EQ(room.centerTotal, "0");
}

// The walk also changes stored students. A deferred attendance leaves the student owing 50
// although the entry's own price is "0", so the debt is not read from that price; an entry with
// the old-debt note clears the flag and sets the amount to "0".
TEST_F(RoomsTest, TheWalkMarksOwingStudents) {
  room.attendance = {{Value("1001"), entry(omar, "0", std::string(kNoteDeferred), "0", "0")}};
  Student owing = mona;
  owing.delayed = true;
  owing.delayedAmount = "100";
  // The debt has to be in the students box as well as in the entry, since the checks below look at
  // whether the walk cleared the stored one.
  Variables().students.put(Key(owing.phone), Value::of(owing));
  room.attendance.emplace_back(Value("1002"), entry(owing, "150", std::string(kNoteOld), "100", "50"));
  const SessionWalk walk = walkSession(room);
  EXPECT_EQ(walk.noteCounts, (std::array<int, 5>{0, 0, 0, 1, 1}));
  EXPECT_TRUE(storedStudent(omar.phone).isDelayed());
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "50");
  EXPECT_FALSE(storedStudent(mona.phone).isDelayed());
  EXPECT_EQ(storedStudent(mona.phone).delayedAmount, "0");
  // The line is made from the Student passed in, not from the store: the local copy of Mona still
  // owes 100 after her stored debt is cleared, and the fixture's Omar owes nothing although the
  // stored one does.
  EXPECT_EQ(delayedLine(owing), "Mona has 100 EGP Delayed");
  EXPECT_EQ(delayedLine(omar), "");
}

// Follows one normal end through all it leaves behind: report, statement, the day's total, the
// teacher's list of sessions, the freed room and two workbooks.
TEST_F(RoomsTest, EndingTwoOrdinaryAttendances) {
  room.attendance = {{Value("1001"), entry(omar, "50", "", "30.0", "20")},
                     {Value("1002"), entry(mona, "50", "", "30.0", "20")}};
  updateRoom(room);
  const SessionEnd end = sessions().endSession(room);
  EXPECT_EQ(end.kind, SessionEnd::Kind::Saved);
  EXPECT_EQ(end.message, "Room 2 A Third Prep 05-03-2025.xlsx Saved");
  // Only the center's share goes into the day's total and the report: 20 + 20 = 40.0 out of fees
  // of 100.
  EXPECT_EQ(totalToday(), "40.0");
  const Value report = reportOf("05-03-2025/9:5:3");
  ASSERT_TRUE(report.isMap());
  EXPECT_EQ(*report.find("Teacher Name"), Value("A"));
  EXPECT_EQ(*report.find("Stage"), Value("Third Prep"));
  // The count is stored as an integer and the total as text, and the comparison with a Value of
  // each kind holds them to that.
  EXPECT_EQ(*report.find("Students Count"), Value(std::int64_t{2}));
  EXPECT_EQ(*report.find("Total"), Value("40.0"));
  EXPECT_EQ(Variables().statement.get(Key("05-03-2025/9:5:3")), Value(store::TextList{"1001", "1002"}));
  // The stamp that keys the report and the statement is added at the end of the teacher's
  // sessions, which links the three.
  EXPECT_EQ(storedTeacher().sessions, (StringList{"01-03-2025/4:0:0", "05-03-2025/9:5:3"}));

  const Room r = stored();
  // endSession resets the caller's Room as well as the stored one, so a caller does not go on with
  // a running copy.
  EXPECT_EQ(r, room);
  EXPECT_FALSE(r.started);
  EXPECT_TRUE(r.attendance.empty());
  EXPECT_EQ(r.price, "0");
  EXPECT_EQ(r.centerPercentage, "0");
  EXPECT_EQ(r.stage, "First Secondry");
  EXPECT_EQ(r.teacher.name, "A");  // the first teacher of the box
  // The total of the session just ended stays on the freed room, while the price, the share and
  // the attendances are reset.
  EXPECT_EQ(r.centerTotal, "40.0");
  EXPECT_TRUE(QFile::exists(file("Mr Room 2 A Third Prep 05-03-2025.xlsx")));
  EXPECT_TRUE(QFile::exists(file("Center Room 2 A Third Prep 05-03-2025.xlsx")));
}

// Calls submitRoom directly to look at how the booked total is summed, without the rest of ending
// a session.
TEST_F(RoomsTest, SessionTotals) {
  struct Case {
    const char* what;
    std::vector<std::pair<Value, Value>> attendance;
    const char* total;
  };
  // In the first case the shares 15 and 20 add up to 35.0. The imported row carries no shares, so
  // its 20.0 has to be worked out from the fee of 50. An entry with a note that is not known adds
  // nothing, even with a fee and shares on it.
  const Case cases[] = {
      {"administration and ordinary",
       {{Value("1001"), entry(omar, "40", std::string(kNoteAdministration), "25", "15")},
        {Value("1002"), entry(mona, "50", "", "30.0", "20")}},
       "35.0"},
      // An imported row has no note and no shares: with a fee, ordinary...
      {"imported",
       {{Value("1001"), Value(store::Map{{Value("student"), Value::of(omar)}, {Value("price"), Value("50")}})}},
       "20.0"},
      // ...without one, nothing was paid and nothing is added.
      {"imported without a fee",
       {{Value("1001"), Value(store::Map{{Value("student"), Value::of(omar)}})},
        {Value("1002"), entry(mona, "50", "", "30.0", "20")}},
       "20.0"},
      {"unknown note", {{Value("1001"), entry(omar, "40", "?", "25", "15")}}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Moves on a second so that each case is booked under its own stamp and its report can be told
    // from the others.
    now = now.addSecs(1);
    Room r = room;
    r.attendance = c.attendance;
    updateRoom(r);
    const std::string stamp = sessions().submitRoom(r);
    EXPECT_EQ(*reportOf(stamp).find("Total"), Value(c.total));
  }
}

// Ending an empty room still books a report and a statement, with a count of 0 and a total of "0",
// but the room stays running and no workbook is written.
TEST_F(RoomsTest, EndingWithoutAttendancesBooksAnEmptySession) {
  const SessionEnd end = sessions().endSession(room);
  EXPECT_EQ(end.kind, SessionEnd::Kind::Empty);
  EXPECT_EQ(end.message, "Room 2 " + std::string(S::current().empty()));
  EXPECT_EQ(*reportOf("05-03-2025/9:5:3").find("Students Count"), Value(std::int64_t{0}));
  EXPECT_EQ(*reportOf("05-03-2025/9:5:3").find("Total"), Value("0"));
  EXPECT_EQ(Variables().statement.get(Key("05-03-2025/9:5:3")), Value(store::TextList{}));
  EXPECT_TRUE(stored().started);
  EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
}

// Nothing calls walkSession here: ending the session has to mark the debt itself, even when the
// room was not walked before.
TEST_F(RoomsTest, DeferredLeavesTheStudentOwing) {
  room.attendance = {{Value("1001"), entry(omar, "0", std::string(kNoteDeferred), "0", "0")}};
  updateRoom(room);
  sessions().endSession(room);
  EXPECT_TRUE(storedStudent(omar.phone).isDelayed());
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "50");
}

// Both workbooks of an ended session are on the disk under their names
// before the session is booked: synced, renamed into place, folder synced.
TEST_F(RoomsTest, AnEndedSessionsWorkbooksArePutInPlaceDurably) {
  room.attendance = {{Value("1001"), entry(omar, "50", "", "30.0", "20")}};
  updateRoom(room);
  store::FileSystemDouble disk;
  {
    // The block limits the double to this one call, so its record holds the writing of the
    // workbooks and is looked at once it is no longer in use.
    store::file::Use use(disk);
    EXPECT_EQ(sessions().endSession(room).kind, SessionEnd::Kind::Saved);
  }
  EXPECT_TRUE(testing::placedDurably(disk, "/Mr Room 2 A Third Prep 05-03-2025.xlsx"));
  EXPECT_TRUE(testing::placedDurably(disk, "/Center Room 2 A Third Prep 05-03-2025.xlsx"));
}

// Whatever the walk marks, End Session is one action: the students it marks
// owing (or clears), the booking and the freed room are stored by one commit
// before it returns, so a stop never leaves a debt for a session not booked,
// nor a booked session whose room still runs.
TEST_F(RoomsTest, EndSessionIsOneCommitWhateverTheWalkMarks) {
  // Stored before the cases run, since the third one pays this debt off and has to find it in the
  // students box.
  Student owing = sami;
  owing.delayed = true;
  owing.delayedAmount = "50";
  Variables().students.put(Key(owing.phone), Value::of(owing));
  struct Case {
    const char* what;
    std::vector<std::pair<Value, Value>> attendance;
    SessionEnd::Kind kind;
  };
  const Case cases[] = {
      {"ordinary", {{Value("1002"), entry(mona, "50", "", "30.0", "20")}}, SessionEnd::Kind::Saved},
      {"deferred",
       {{Value("1001"), entry(omar, "0", std::string(kNoteDeferred), "0", "0")},
        {Value("1002"), entry(mona, "50", "", "30.0", "20")}},
       SessionEnd::Kind::Saved},
      {"an old debt paid", {{Value("1003"), entry(owing, "100", std::string(kNoteOld), "70", "30")}},
       SessionEnd::Kind::Saved},
      {"empty", {}, SessionEnd::Kind::Empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now.addSecs(1);
    // Each case starts from a fresh copy of the running room, because a session that is saved
    // frees the Room it was given.
    Room r = room;
    r.attendance = c.attendance;
    updateRoom(r);
    const std::size_t reports = Variables().report.length();
    // Only endSession runs inside the counted call; storing the room beforehand is outside it and
    // does not add to the 1 expected.
    const std::uint64_t commits = testing::commitsOf([&] { EXPECT_EQ(sessions().endSession(r).kind, c.kind); });
    EXPECT_EQ(commits, 1u);
    // Nothing may be left waiting in a box either: a single commit that missed a change would pass
    // the count but fail here.
    EXPECT_EQ(testing::unstoredBoxes(*store), std::vector<std::string>{});
    EXPECT_EQ(Variables().report.length(), reports + 1);
    EXPECT_EQ(stored().started, c.kind == SessionEnd::Kind::Empty);
  }
  // Checked after the loop: the deferred case left Omar owing, and the case with the old debt
  // cleared Sami.
  EXPECT_TRUE(storedStudent(omar.phone).isDelayed());
  EXPECT_FALSE(storedStudent(sami.phone).isDelayed());
}

// A teacher's workbook that cannot be written leaves the session unbooked
// and running, so ending it again books it once.
TEST_F(RoomsTest, AWorkbookThatCannotBeWrittenBooksNothing) {
  room.attendance = {{Value("1001"), entry(omar, "50", "", "30.0", "20")},
                     {Value("1002"), entry(mona, "0", std::string(kNoteDeferred), "0", "0")}};
  updateRoom(room);
  // Kept to compare with both the caller's Room and the stored one, as ending a session changes
  // both when it succeeds.
  const Room before = room;
  // A folder in the way of the teacher's workbook.
  const QString blocker = file("Mr Room 2 A Third Prep 05-03-2025.xlsx");
  // The folder bears the workbook's own name and is not empty, so no file can be put in its place.
  ASSERT_TRUE(QDir().mkpath(blocker + "/inside"));
  try {
    // A try block, not EXPECT_THROW, because the text of the error is checked too: the desk has to
    // be told which file is in trouble.
    sessions().endSession(room);
    ADD_FAILURE() << "not refused";
  } catch (const DeskError& e) {
    EXPECT_NE(std::string(e.what()).find("Mr Room 2 A Third Prep 05-03-2025.xlsx"), std::string::npos) << e.what();
  }
  // The way has to be clear before the session is ended again below.
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  EXPECT_EQ(room, before);
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(totalToday(), "<none>");
  EXPECT_EQ(Variables().report.length(), 0u);
  EXPECT_EQ(storedTeacher().sessions, teacher.sessions);
  // Mona's entry is deferred, so the walk would mark her as owing; that mark must not outlive the
  // refused end.
  EXPECT_FALSE(storedStudent(mona.phone).isDelayed()) << "owing for a session not booked";

  // The same Room ends normally the second time. The total is 20.0, Omar's share once, which shows
  // that the refused attempt added nothing.
  EXPECT_EQ(sessions().endSession(room).kind, SessionEnd::Kind::Saved);
  EXPECT_EQ(totalToday(), "20.0");
  EXPECT_TRUE(storedStudent(mona.phone).isDelayed());
}

// Once the teacher's workbook is written, a center's workbook that cannot
// be (its longer name is too long for the file system, or something is in
// its way) does not keep the session from ending: it is booked once, the
// room is freed, and the desk is told the center's file is missing.
TEST_F(RoomsTest, ACentersWorkbookThatCannotBeWrittenStopsNothing) {
  struct Case {
    const char* what;
    std::string teacher;
    bool blockCenter;
  };
  // "Room 2 " + name + " Third Prep 05-03-2025": "Mr " + that + ".xlsx" is
  // 253 bytes long, "Center " + that + ".xlsx" 257.
  const Case cases[] = {{"a long title", std::string(216, 'T'), false}, {"in the way", "A", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now.addSecs(1);
    Teacher t = teacher;
    t.name = c.teacher;
    // Stored anew for each case from the fixture's teacher, who has one session, so each case ends
    // with exactly two.
    Variables().teachers.put(Key(t.name), Value::of(t));
    Room r = room;
    r.teacher = t;
    r.attendance = {{Value("1001"), entry(omar, "50", "", "30.0", "20")}};
    updateRoom(r);
    const std::string title = sessionTitle(r, now);
    const QString center = file(QString::fromStdString("Center " + title + ".xlsx"));
    if (c.blockCenter) {
      ASSERT_TRUE(QDir().mkpath(center + "/inside"));
    }
    const std::size_t reports = Variables().report.length();
    const std::string totalBefore = totalToday();

    const SessionEnd end = sessions().endSession(r);
    EXPECT_EQ(end.kind, SessionEnd::Kind::Saved);
    EXPECT_EQ(end.message, title + ".xlsx Saved");
    // rfind with position 0 matches only at the start of the text. The rest is left open because
    // the file's name differs between the cases.
    EXPECT_EQ(end.centerMissing.rfind("The center's file is missing: Could not write \"Center ", 0), 0u)
        << end.centerMissing;
    EXPECT_TRUE(QFile::exists(file(QString::fromStdString("Mr " + title + ".xlsx"))));
    // Asks for a file, not just for something of that name: in the second case the blocking folder
    // is still there.
    EXPECT_FALSE(QFileInfo(center).isFile());
    EXPECT_FALSE(stored().started);
    EXPECT_EQ(Variables().report.length(), reports + 1);
    EXPECT_EQ(totalToday(), formatDecimal(parseDecimal(totalBefore).value_or(0) + 20));
    EXPECT_EQ(storedTeacher(c.teacher).sessions->size(), 2u);
    if (c.blockCenter) {
      ASSERT_TRUE(QDir(center).removeRecursively());
    }
  }
}

// A second "End Session" that reaches a card not yet redrawn finds the room
// free: it is refused and books nothing.
TEST_F(RoomsTest, EndingARoomThatIsNotRunningIsRefused) {
  room.attendance = {{Value("1001"), entry(omar, "50", "", "30.0", "20")}};
  updateRoom(room);
  ASSERT_EQ(sessions().endSession(room).kind, SessionEnd::Kind::Saved);
  Room freed = stored();
  // Both copies have to be refused: the Room that the first end reset and the one read back from
  // the store.
  for (Room* r : {&room, &freed}) {
    EXPECT_THROW(sessions().endSession(*r), DeskError);
  }
  EXPECT_EQ(Variables().report.length(), 1u);
  EXPECT_EQ(Variables().statement.length(), 1u);
  EXPECT_EQ(storedTeacher().sessions, (StringList{"01-03-2025/4:0:0", "05-03-2025/9:5:3"}));
  EXPECT_EQ(totalToday(), "20.0");
  EXPECT_EQ(stored(), freed);
}

// The teacher's name becomes part of a file name. Each slash turns into "-" and each ".." into
// ".", so "../../x/.." ends up as ".-.-x-." and both files stay directly in the working folder.
TEST_F(RoomsTest, ATeachersNameNeverLeadsOutOfTheWorkingFolder) {
  Teacher odd = teacher;
  odd.name = "../../x/..";
  Variables().teachers.put(Key(odd.name), Value::of(odd));
  room.teacher = odd;
  room.attendance = {{Value("1001"), entry(omar, "50", "", "30.0", "20")}};
  updateRoom(room);
  const SessionEnd end = sessions().endSession(room);
  EXPECT_EQ(end.message, "Room 2 .-.-x-. Third Prep 05-03-2025.xlsx Saved");
  EXPECT_EQ(QDir(work).entryList(QDir::Files),
            (QStringList{"Center Room 2 .-.-x-. Third Prep 05-03-2025.xlsx",
                         "Mr Room 2 .-.-x-. Third Prep 05-03-2025.xlsx"}));
}

TEST_F(RoomsTest, BothWorkbooksReadBack) {
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
  // Three students to tell the lists apart: Hala has the teacher and the stage but did not come,
  // Zain has the teacher but another stage and must appear in neither workbook, and Omar has two
  // teachers, written as "A, B".
  Student absent = student("Hala", "01000000004", "1004", "01100000004");
  absent.teachers = {"A"};
  Student otherStage = student("Zain", "01000000005", "1005", "");
  otherStage.teachers = {"A"};
  otherStage.stage = "First Prep";
  Student attended = omar;
  attended.teachers = {"A", "B"};
  for (const Student* s : {&absent, &otherStage, &attended}) Variables().students.put(Key(s->phone), Value::of(*s));
  room.attendance = {{Value("1001"), entry(attended, "60", "", "30.0", "40")},
                     {Value("1002"), entry(mona, "55", std::string(kNoteTwin), "45", "10")}};
  // The share is an amount, not a percentage: Omar's price in the teacher's workbook is 60 - 40 =
  // 20.0, where 40 per cent would leave 36. The totals add the shares held in the entries: 30 + 45
  // = 75.0 and 40 + 10 = 50.0.
  room.price = "60";
  room.centerPercentage = "40";
  const auto lines = sessionLines(room);
  exportToExcel(lines, "T", room, work);

  // Each row is compared as JSON text: cells in quotes are texts, the bare totals are numbers and
  // null is an empty cell.
  EXPECT_EQ(testing::openpyxlRows(file("Mr T.xlsx")),
            (std::vector<std::string>{R"(["Sheet1"])", R"(["Name", "Phone", "Price", "Mark", "Note"])",
                         R"(["Omar", "01000000001", "20.0", "0", null])",
                         R"(["Mona", "01000000002", "45.0", "0", "توأم"])",
                         R"(["Total :", 115.0, "Mr Total: ", 75.0, null])"}));
  // The students who did not come are listed after the totals row, with "false" and no price; the
  // import relies on that to leave them out.
  EXPECT_EQ(testing::openpyxlRows(file("Center T.xlsx")),
            (std::vector<std::string>{
                R"(["Sheet1"])",
                R"(["ID", "Name", "Phone", "Parent", "Stage", "Branch", "Assign Date", "Parent Job", "School", "Teachers", "Price", "Attendance", "Mark", "Note"])",
                R"(["1001", "Omar", "01000000001", "01100000001", "Third Prep", "2dby", "01-09-2024", "Engineer", "Nasr", "A, B", "60", "true", "0", null])",
                R"(["1002", "Mona", "01000000002", "01100000002", "Third Prep", "2dby", "01-09-2024", "Engineer", "Nasr", null, "55", "true", "0", "توأم"])",
                R"(["Total :", 115.0, "Mr Total: ", 75.0, "Center Total: ", 50.0, null, null, null, null, null, null, null, null])",
                R"(["1004", "Hala", "01000000004", "01100000004", "Third Prep", "2dby", "01-09-2024", "Engineer", "Nasr", "A", null, "false", null, null])"}));
}

TEST_F(RoomsTest, AFeeThatIsNotANumberStopsTheWorkbooks) {
  room.attendance = {{Value("1001"), entry(omar, "fifty", "", "30.0", "20")}};
  EXPECT_THROW(exportToExcel(sessionLines(room), "T", room, work), DeskError);
  // Hidden files are listed too, so a half-written temporary file left behind would also fail
  // this.
  EXPECT_TRUE(QDir(work).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RoomsTest, ImportingRows) {
  room.attendance = {{Value("1002"), entry(mona, "50", "", "30.0", "20")}};
  // Builds a row of 14 cells with just the cells the import needs: the phone in the third, then
  // the price and the mark in the eleventh and twelfth. A null phone leaves its cell empty.
  auto row = [](const char* phone, WorkbookCell price, WorkbookCell mark) {
    WorkbookRow r(14);
    if (phone) r[2] = phone;
    r[10] = std::move(price);
    r[11] = std::move(mark);
    return r;
  };
  const std::vector<WorkbookRow> rows = {row("Phone", "Price", "Mark"), row("01000000002", "60", "7"),
                                         row("01000000003", std::nullopt, std::nullopt),
                                         row("09999999999", "50", "1"), row(nullptr, "1", "1")};
  // Rows are matched to students by phone. Mona and the student with card 1003 are found; the
  // heading, the unknown number and the row without a phone make up the 3 skipped.
  const ImportCount count = importRows(room, rows);
  EXPECT_EQ(count.attended, 2);
  EXPECT_EQ(count.skipped, 3);
  const Room r = stored();
  ASSERT_EQ(r.attendance.size(), 2u);
  // Mona was already attended: the import replaces her entry and does not add a second one, so her
  // new price is 60 and there is no note any more.
  EXPECT_EQ(text(r.attendance[0].second, "price"), "60");
  EXPECT_EQ(text(r.attendance[0].second, "mark"), "7");
  EXPECT_EQ(text(r.attendance[0].second, "Note"), "<none>");
  EXPECT_EQ(cardIdOf(r.attendance[1].first), "1003");
  EXPECT_EQ(text(r.attendance[1].second, "price"), "<none>");
  EXPECT_EQ(entryPrice(r.attendance[1].second), "");
  EXPECT_EQ(r.attendCount, "0");

  // Omar is a known student, so it is the price "abc" that stops the import. The whole import is
  // refused, leaving the Room and the store as they were.
  Room unchanged = r;
  EXPECT_THROW(importRows(unchanged, {row("01000000001", "abc", "1")}), DeskError);
  EXPECT_EQ(unchanged, r);
  EXPECT_EQ(stored(), r);
}

// The center's workbook of an ended session dropped on a room: the student
// who came is attended; those it lists as not come ("false" in the twelfth
// cell, no price) are not. A row without a price (Mona's, added by hand) is
// attended but paid nothing, so it adds to no total.
TEST_F(RoomsTest, ImportingTheCentersSessionWorkbook) {
  // Gives Omar and Sami the teacher, so that the export lists Sami as not come. Mona is left
  // without one and is missing from the file until her row is added by hand.
  for (Student s : {omar, sami}) {
    s.teachers = {"A"};
    Variables().students.put(Key(s.phone), Value::of(s));
  }
  Room other = room;
  other.attendance = {{Value("1001"), entry(omar, "50", "", "30.0", "20")}};
  ASSERT_EQ(exportToExcel(sessionLines(other), "Other", other, work), "");
  std::vector<WorkbookRow> rows = readexcel(file("Center Other.xlsx").toStdString());
  ASSERT_EQ(rows.size(), 4u);  // header, Omar, totals, Sami who did not come
  WorkbookRow byHand(14);
  byHand[2] = mona.phone;
  rows.push_back(byHand);

  // Five rows: Omar and Mona attended, Sami absent, and the heading and the totals row skipped.
  const ImportCount count = importRows(room, rows);
  EXPECT_EQ(count.attended, 2);
  EXPECT_EQ(count.absent, 1);
  EXPECT_EQ(count.skipped, 2);
  ASSERT_EQ(room.attendance.size(), 2u);
  EXPECT_EQ(cardIdOf(room.attendance[0].first), "1001");
  EXPECT_EQ(cardIdOf(room.attendance[1].first), "1002");

  // Walks a copy, because the walk writes its totals into the Room it is given and the original is
  // still to be ended.
  Room walked = room;
  const SessionWalk walk = walkSession(walked);
  EXPECT_EQ(walk.feeTotal, "50.0");
  EXPECT_EQ(walked.centerTotal, "20.0");
  EXPECT_EQ(walked.mrTotal, "30.0");

  const SessionEnd end = sessions().endSession(room);
  ASSERT_EQ(end.kind, SessionEnd::Kind::Saved);
  EXPECT_EQ(totalToday(), "20.0");
  EXPECT_EQ(*reportOf("05-03-2025/9:5:3").find("Total"), Value("20.0"));
  EXPECT_EQ(Variables().statement.get(Key("05-03-2025/9:5:3")), Value(store::TextList{"1001", "1002"}));
  // The skip comes this late so that the checks on the store above run even where openpyxl is not
  // installed.
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl not available";
  const std::vector<std::string> teachers = testing::openpyxlRows(file("Mr Room 2 A Third Prep 05-03-2025.xlsx"));
  // Sheet names, heading, Omar, Mona and totals. Mona's price is empty, not 0, and the totals are
  // those of Omar alone.
  ASSERT_EQ(teachers.size(), 5u);
  EXPECT_EQ(teachers[3], R"(["Mona", "01000000002", null, null, null])");
  EXPECT_EQ(teachers[4], R"(["Total :", 50.0, "Mr Total: ", 30.0, null])");
}

}  // namespace
}  // namespace ordavo
