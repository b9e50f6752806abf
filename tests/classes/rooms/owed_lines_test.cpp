// Owed lines: each deferred attendance owes its fee once, however often the
// session is walked; the settling note pays what was owed before it; a
// deferral given back owes nothing; students stored before lines owe what
// their record says; the Owing list, its workbook and the parents' reminders.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "box_contents.h"
#include "classes/common/desk_error.h"
#include "classes/messages/gateway.h"
#include "classes/rooms/attendance.h"
#include "classes/rooms/owed_lines.h"
#include "classes/rooms/owing.h"
#include "classes/rooms/rooms.h"
#include "generated/l10n.h"
#include "session_fixture.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

class OwedLinesTest : public testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    S::load(kAppLocale);
    other = room;
    other.name = "Room 3";
    other.price = "70";
    Variables().rooms.put(Key(other.name), Value::of(other));
    work = QString::fromStdString(dir.path() + "/work");
    QDir().mkpath(work);
  }
  Sessions sessions() { return Sessions(clock(), work); }

  Attendance attendance() { return Attendance(recorder(), clock()); }
  // Another running room like Room 2, stored, without attendances.
  Room freshRoom(const std::string& name) {
    Room r = room;
    r.name = name;
    r.attendance.clear();
    Variables().rooms.put(Key(r.name), Value::of(r));
    return r;
  }

  // An attendance with `note` at the Rooms page, a second later than the last.
  void attendWith(Room& r, const Student& s, std::string_view note) {
    now = now.addSecs(1);
    Student copy = storedStudent(s.phone);
    attendance().attendSpecial(r, copy, "0", std::string(note), "0", "0", AttendPlace::RoomsPage);
  }
  // The walk as the room screen makes it; returns its commits.
  std::uint64_t walk(Room& r) {
    return testing::commitsOf([&] { EXPECT_EQ(walkSession(r, clock()).storeError, ""); });
  }
  std::vector<OwedLine> lines(const std::string& phone, bool openOnly = true) {
    std::vector<OwedLine> out;
    Variables().owed.forEachWithPrefix(owedLinesPrefix(phone), [&](const Key&, const Value& v) {
      if (auto l = owedLineFrom(v); l && (!openOnly || l->open())) out.push_back(*l);
    });
    return out;
  }

  Room other;
  QString work;
};

TEST_F(OwedLinesTest, EachDeferralOwesItsFeeOnceHoweverOftenTheSessionIsWalked) {
  attendWith(room, omar, kNoteDeferred);
  EXPECT_EQ(walk(room), 1u);
  for (int again = 0; again < 3; ++again) EXPECT_EQ(walk(room), 0u) << "walk " << again + 2 << " stored something";
  ASSERT_EQ(lines(omar.phone).size(), 1u);
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "50");

  // A second deferral, in another room, owes its own fee beside the first.
  attendWith(other, omar, kNoteDeferred);
  EXPECT_EQ(walk(other), 1u);
  EXPECT_EQ(walk(room), 0u);
  const Student owing = storedStudent(omar.phone);
  EXPECT_TRUE(owing.isDelayed());
  EXPECT_EQ(owing.delayedAmount, "120");
  EXPECT_EQ(delayedLine(owing), "Omar has 120 EGP Delayed");

  // The same room's next session that day is another debt, not the same one.
  Room next = stored();
  ASSERT_EQ(sessions().endSession(next).kind, SessionEnd::Kind::Saved);
  ASSERT_EQ(startSession(next, "A", "Third Prep", "50", "20"), StartOutcome::Started);
  attendWith(next, omar, kNoteDeferred);
  walk(next);
  const std::vector<OwedLine> three = lines(omar.phone);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "170");
  EXPECT_EQ(three[0].session, "Room 2 A Third Prep 05-03-2025");
  EXPECT_EQ(three[0].date, "2025-03-05");
  EXPECT_EQ(three[0].teacher, "A");
  EXPECT_EQ(three[0].stage, "Third Prep");
  EXPECT_EQ(three[0].cardId, "1001");
}

TEST_F(OwedLinesTest, TheSettlingNotePaysWhatWasOwedBeforeItAndNothingAfter) {
  attendWith(room, omar, kNoteDeferred);
  walk(room);
  attendWith(other, omar, kNoteDeferred);
  walk(other);
  Room third = freshRoom("Room 4");
  attendWith(third, omar, kNoteOld);
  EXPECT_EQ(walk(third), 1u);
  Student settled = storedStudent(omar.phone);
  EXPECT_FALSE(settled.isDelayed());
  EXPECT_EQ(settled.delayedAmount, "0");
  const std::vector<OwedLine> paid = lines(omar.phone, false);
  ASSERT_EQ(paid.size(), 2u);
  for (const OwedLine& l : paid) {
    EXPECT_EQ(l.paidOn, "2025-03-05 09:05:06");
    EXPECT_EQ(l.paidIn, "Room 4 A Third Prep 05-03-2025");
  }
  EXPECT_EQ(walk(third), 0u);

  // Deferred after the settling: still owed when the settling's room is walked again.
  Room fifth = freshRoom("Room 5");
  attendWith(fifth, omar, kNoteDeferred);
  walk(fifth);
  EXPECT_EQ(walk(third), 0u);
  EXPECT_EQ(lines(omar.phone).size(), 1u);
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "50");
}

TEST_F(OwedLinesTest, ADeferralGivenBackOwesNothingInTheSameCommit) {
  attendWith(room, omar, kNoteDeferred);
  walk(room);
  attendWith(other, omar, kNoteDeferred);
  walk(other);
  const std::uint64_t commits =
      testing::commitsOf([&] { attendance().giveBack(other, storedStudent(omar.phone), AttendPlace::RoomsPage); });
  EXPECT_EQ(commits, 1u);
  EXPECT_EQ(testing::unstoredBoxes(*store), std::vector<std::string>{});
  ASSERT_EQ(lines(omar.phone).size(), 1u);
  EXPECT_EQ(lines(omar.phone)[0].room, "Room 2");
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "50");
  attendance().giveBack(room, storedStudent(omar.phone), AttendPlace::RoomsPage);
  EXPECT_EQ(lines(omar.phone).size(), 0u);
  EXPECT_FALSE(storedStudent(omar.phone).isDelayed());
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "0");
}

// A student stored before lines were kept owes what the record says, as one
// line: listed, added to, settled, and not counted again for the entry of a
// session that ran before lines.
TEST_F(OwedLinesTest, ADebtStoredBeforeLinesIsOneLine) {
  struct Case {
    const char* what;
    std::function<void()> then;
    std::string owes;
    std::size_t openLines;
  };
  const Case cases[] = {
      {"as stored", [] {}, "80", 1},
      {"deferred once more",
       [this] {
         attendWith(room, mona, kNoteDeferred);
         walk(room);
       },
       "130", 2},
      {"settled",
       [this] {
         attendWith(room, mona, kNoteOld);
         walk(room);
       },
       "0", 0},
      {"an entry deferred before lines were kept",
       [this] {
         room.attendance = {{Value("1002"), entry(mona, "0", std::string(kNoteDeferred), "0", "0")}};
         walk(room);
         walk(room);
       },
       "80", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variables().owed.deleteAll(Variables().owed.keys());
    room = stored();
    Student earlier = mona;
    earlier.delayed = true;
    earlier.delayedAmount = "80";
    Variables().students.put(Key(earlier.phone), Value::of(earlier));
    c.then();
    EXPECT_EQ(storedStudent(mona.phone).delayedAmount, c.owes);
    EXPECT_EQ(openLinesOf(storedStudent(mona.phone)).size(), c.openLines);
    const std::vector<OwingRow> list = owingList();
    ASSERT_EQ(list.size(), c.openLines ? 1u : 0u);
    if (!list.empty()) EXPECT_EQ(list[0].totalText, c.owes);
  }
}

TEST_F(OwedLinesTest, TheOwingListIsLargestFirstWithItsWorkbook) {
  attendWith(room, omar, kNoteDeferred);
  walk(room);
  now = now.addDays(2);
  attendWith(other, sami, kNoteDeferred);
  walk(other);
  attendWith(room, sami, kNoteDeferred);  // Sami in the session walked already
  walk(room);
  now = now.addDays(1);
  Room fourth = freshRoom("Room 4");
  attendWith(fourth, mona, kNoteDeferred);
  walk(fourth);

  const std::vector<OwingRow> list = owingList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Sami");
  EXPECT_EQ(list[0].totalText, "120");
  EXPECT_EQ(list[0].oldest, "2025-03-07");
  EXPECT_EQ(list[0].parentPhone, "01100000003");
  EXPECT_EQ(list[0].lines.size(), 2u);
  // Omar and Mona owe alike: the older debt first.
  EXPECT_EQ(list[1].name, "Omar");
  EXPECT_EQ(list[1].oldest, "2025-03-05");
  EXPECT_EQ(list[2].name, "Mona");

  // The workbook as a spreadsheet reads it: the total a number.
  if (testing::pythonWithOpenpyxl().isEmpty()) GTEST_SKIP() << "python3 with openpyxl is needed";
  const QString path = writeOwingWorkbook(list, work, clock());
  EXPECT_TRUE(path.endsWith(QStringLiteral("/Owing of 08-03-2025.xlsx"))) << path.toStdString();
  const std::vector<std::string> rows = testing::openpyxlRows(path);
  ASSERT_EQ(rows.size(), 5u) << rows.front();
  EXPECT_EQ(rows[1], R"(["ID", "Name", "Parent Phone", "Total", "Oldest", "Sessions"])");
  EXPECT_EQ(rows[2],
            R"(["1003", "Sami", "01100000003", 120.0, "07-03-2025", "Room 3 A Third Prep 07-03-2025: 70; Room 2 A Third Prep 07-03-2025: 50"])");
  EXPECT_EQ(rows[4].substr(0, 28), R"(["1002", "Mona", "0110000000)");
}

TEST_F(OwedLinesTest, ARemindGoesOnceAWeekWithTheSessionsOwed) {
  attendWith(room, omar, kNoteDeferred);
  walk(room);
  attendWith(other, omar, kNoteDeferred);
  walk(other);
  sent.clear();  // the attendances' own messages
  EXPECT_EQ(testing::commitsOf([&] { remindParent(omar.phone, recorder(), clock()); }), 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].phone, "01100000001");
  EXPECT_EQ(sent[0].kind, kOwedReminderKind);
  EXPECT_EQ(sent[0].extra, "- Room 2 A Third Prep 05-03-2025: 50 EGP\n- Room 3 A Third Prep 05-03-2025: 70 EGP\n= 120 EGP");
  EXPECT_EQ(owingList()[0].lastReminded, "2025-03-05");
  MessageFields fields{"North", "", "1001", "Omar", sent[0].extra, now};
  const std::string text = messageText(fields, kOwedReminderKind);
  EXPECT_NE(text.find(S::catalogueText(Language::Arabic, S::Key::owedReminder)), std::string::npos);
  EXPECT_NE(text.find("Room 3 A Third Prep 05-03-2025: 70 EGP"), std::string::npos);

  struct Case {
    int daysLater;
    bool goes;
  };
  for (const Case c : {Case{0, false}, Case{6, false}, Case{7, true}, Case{8, false}}) {
    SCOPED_TRACE(c.daysLater);
    const QDateTime was = now;
    now = QDateTime(QDate(2025, 3, 5).addDays(c.daysLater), QTime(10, 0, 0));
    const std::size_t before = sent.size();
    if (c.goes) {
      remindParent(omar.phone, recorder(), clock());
    } else {
      const std::uint64_t commits = testing::commitsOf(
          [&] { EXPECT_THROW(remindParent(omar.phone, recorder(), clock()), DeskError); });
      EXPECT_EQ(commits, 0u);
    }
    EXPECT_EQ(sent.size(), before + (c.goes ? 1 : 0));
    now = was;
  }
  // Nobody owing, or no parent to remind: refused.
  EXPECT_THROW(remindParent(mona.phone, recorder(), clock()), DeskError);
  Student orphan = storedStudent(sami.phone);
  orphan.parrentPhone = " ";
  Variables().students.put(Key(orphan.phone), Value::of(orphan));
  attendWith(room, orphan, kNoteDeferred);
  walk(room);
  EXPECT_THROW(remindParent(sami.phone, recorder(), clock()), DeskError);
}

TEST_F(OwedLinesTest, ASettlingGivenBackLeavesOwedWhatItPaid) {
  attendWith(room, omar, kNoteDeferred);
  walk(room);
  attendWith(other, omar, kNoteDeferred);
  walk(other);
  Room third = freshRoom("Room 4");
  attendWith(third, omar, kNoteOld);
  walk(third);
  ASSERT_EQ(lines(omar.phone).size(), 0u);
  const std::uint64_t commits =
      testing::commitsOf([&] { attendance().giveBack(third, storedStudent(omar.phone), AttendPlace::RoomsPage); });
  EXPECT_EQ(commits, 1u);
  const std::vector<OwedLine> owed = lines(omar.phone);
  ASSERT_EQ(owed.size(), 2u);
  for (const OwedLine& l : owed) EXPECT_EQ(l.paidBy, "");
  EXPECT_TRUE(storedStudent(omar.phone).isDelayed());
  EXPECT_EQ(storedStudent(omar.phone).delayedAmount, "120");
}

// A corrected phone is the student's new key: the lines and the last
// reminder go with it, so the list shows the debt once, under the new phone.
TEST_F(OwedLinesTest, APhoneCorrectionTakesTheLinesAlong) {
  attendWith(room, omar, kNoteDeferred);
  walk(room);
  remindParent(omar.phone, recorder(), clock());
  const Student original = storedStudent(omar.phone);
  Student corrected = original;
  corrected.phone = "01000000009";
  const std::uint64_t commits =
      testing::commitsOf([&] { Registration(recorder(), clock()).saveCorrection(original, corrected); });
  EXPECT_EQ(commits, 1u);
  EXPECT_EQ(lines(original.phone).size(), 0u);
  ASSERT_EQ(lines(corrected.phone).size(), 1u);
  const std::vector<OwingRow> list = owingList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].phone, corrected.phone);
  EXPECT_EQ(list[0].totalText, "50");
  EXPECT_EQ(list[0].lastReminded, "2025-03-05");
  EXPECT_THROW(remindParent(corrected.phone, recorder(), clock()), DeskError);
}

}  // namespace
}  // namespace ordavo
