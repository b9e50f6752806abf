/*
 * Runs ledger operations against a store in a test folder and checks the entries, keys and totals
 * they leave behind. The fixture supplies sample records and a clock variable that a ledger reads
 * when it is called, so a test moves the day by changing it. Sales, returns and attendance land in
 * todayhistory, money in total under the day's date, and session ends in report and statement
 * under one stamp. Cases of a table share one store, so they set or clear the boxes they compare,
 * or move the clock on.
 */
#include "classes/day/ledger.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDateTime>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "classes/common/variables.h"
#include "data_folder_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

class LedgerTest : public testing::DataFolderTest {
 protected:
  LedgerTest() {
    teacher.name = "Mr. A";
    teacher.subjects = "[Math]";
    teacher.grades = {"First Secondry", "Third Prep"};
    teacher.stageCounts = {{"First Secondry", 4}, {"Third Prep", 2}};
    // This list must not be empty: entries carry the teacher without sessions, and with nothing
    // here a test could not see the difference.
    teacher.sessions = StringList{"01-03-2025/4:0:0", "02-03-2025/5:10:0"};

    student.name = "Omar";
    student.phone = "01000000001";
    student.stage = "Second Secondry";
    student.cardId = "1042";

    room.name = "Room 2";
    room.stage = "Third Prep";
    room.teacher = teacher;
    room.price = "50";
    room.centerPercentage = "20";
    // Matches neither 3 x 20 = 60 nor 20% of 3 x 50 = 30, so a total worked out from the
    // attendance instead of taken from this field would show.
    room.centerTotal = "35.0";
    // Out of alphabetical order, so that the statement can be seen to keep the order of
    // attendance.
    for (const char* id : {"c3", "c1", "c2"}) {
      room.attendance.emplace_back(Value(id), Value(store::Map{{Value("price"), Value("50")}}));
    }

    book.name = "Algebra/Mr. A/First Secondry";
    book.stage = "First Secondry";
    book.teacher = teacher;
    book.price = "120";
    book.centerPercentage = "20";

    code.name = "Physics Online/Mr. A/Third Secondry";
    code.stage = "Third Secondry";
    code.teacher = teacher;
    code.price = "90";
  }

  Ledger ledger() {
    // The clock reads `now` through `this` when asked, so a Ledger made earlier follows later
    // changes of `now`.
    return Ledger(Clock::from([this] { return now; }));
  }

  // With no text the key is removed, which sets up a day that has no total yet, as opposed to a
  // total of zero.
  void setTotal(const std::string& date, std::optional<std::string> text) {
    Variables v;
    if (text) {
      v.total.put(Key(date), Value(*text));
    } else if (v.total.containsKey(Key(date))) {
      v.total.deleteKey(Key(date));
    }
  }

  std::optional<std::string> total(const std::string& date = "05-03-2025") {
    const Value* t = Variables().total.find(Key(date));
    return t ? std::optional<std::string>(t->asText()) : std::nullopt;
  }

  // A value that is not a HistoryPack is reported with its key, and a blank entry comes back so
  // that the caller does not read through a null pointer.
  HistoryPack entryAt(const std::string& key) {
    const HistoryPack* h = Variables().todayhistory.get(Key(key)).record<HistoryPack>();
    EXPECT_NE(h, nullptr) << key;
    return h ? *h : HistoryPack{};
  }

  // Closes and opens the data folder again, so reads see what was written.
  void reopen() {
    Variables::attach(nullptr);
    store.reset();
    store = openDataStore(dir.path() + "/velmora");
    Variables::attach(store.get());
  }

  QDateTime now{QDate(2025, 3, 5), QTime(9, 5, 3)};
  Teacher teacher;
  Student student;
  Room room;
  Book book;
  OnlineCode code;
};

// "user" as an older folder may still hold it: with the password.
const store::Map kUserRecord{{Value("username"), Value("desk")},
                             {Value("password"), Value("stored-hash")}};
// What every entry carries: who worked, never a password.
const store::Map kUserInEntry{{Value("username"), Value("desk")}, {Value("password"), Value("")}};

TEST_F(LedgerTest, EachKindWritesItsFields) {
  struct Case {
    const char* kind;
    std::function<std::string(Ledger&)> write;
    const char* key;
    const char* category;
    const char* price;
    const char* stage;
    const char* bookTitle;
    const char* bookStage;
    const char* roomName;
    const char* codeTitle;
    const char* codeStage;
    const char* studentId;
  };
  // The price depends on the kind: a book sale records the center's 20 and its return the full
  // 120, a code 90 both ways, and attendance the amount passed in.
  const Case cases[] = {
      {"attend", [&](Ledger& l) { return l.attendToRoom(student, room, "20"); }, "9-5-3",
       "Attend To Room", "20", "Second Secondry", "", "", "Room 2", "", "", "1042"},
      {"return attend", [&](Ledger& l) { return l.returnAttendFromRoom(student, room, "15"); },
       "9-5-3", "Return Attend From Room", "15", "Second Secondry", "", "", "Room 2", "", "", "1042"},
      // A group's lesson: no student, whoever is selected at the desk.
      {"private lesson", [&](Ledger& l) { return l.attendPrivateLesson(teacher, ""); },
       "9-5-3", "Attend To Room", "", "", "", "", "Private/American", "", "", ""},
      {"sell book", [&](Ledger& l) { return l.sellBook(student, book); }, "9:5:3", "Sell Book",
       "20", "Second Secondry", "Algebra", "First Secondry", "", "", "", "1042"},
      {"return book", [&](Ledger& l) { return l.returnBook(student, book); }, "9-5-3",
       "Return Book", "120", "Second Secondry", "Algebra", "First Secondry", "", "", "", "1042"},
      {"sell code", [&](Ledger& l) { return l.sellCode(student, code); }, "9-5-3", "Sell Code",
       "90", "Second Secondry", "", "", "", "Physics Online", "Third Secondry", "1042"},
      {"return code", [&](Ledger& l) { return l.returnCode(student, code); }, "9-5-3",
       "Return Code", "90", "Second Secondry", "", "", "", "Physics Online", "Third Secondry", "1042"},
  };
  Teacher copy = teacher;
  copy.sessions = std::nullopt;

  for (bool signedIn : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + (signedIn ? ", signed in" : ", nobody signed in"));
      {
        Variables v;
        // Emptied for each case, because the clock stands still: entries left over would break the
        // count of 1 and give repeated keys a " (2)".
        v.todayhistory.clear();
        if (signedIn) {
          v.settings.put(Key(kUser), Value(kUserRecord));
        } else if (v.settings.containsKey(Key(kUser))) {
          v.settings.deleteKey(Key(kUser));
        }
      }
      Ledger l = ledger();
      EXPECT_EQ(c.write(l), c.key);
      // The comparisons below then read what reached the disk and not what the open store still
      // held.
      reopen();
      ASSERT_EQ(Variables().todayhistory.length(), 1u);
      HistoryPack h = entryAt(c.key);
      EXPECT_EQ(h.category, c.category);
      EXPECT_EQ(h.studentId, c.studentId);
      EXPECT_EQ(h.teacher, copy);  // the whole record, without its sessions
      EXPECT_EQ(h.price, c.price);
      EXPECT_EQ(h.stage, c.stage);
      EXPECT_EQ(h.bookTitle, c.bookTitle);
      EXPECT_EQ(h.bookStage, c.bookStage);
      EXPECT_EQ(h.roomName, c.roomName);
      EXPECT_EQ(h.codeTitle, Value(c.codeTitle));
      EXPECT_EQ(h.codeStage, Value(c.codeStage));
      EXPECT_EQ(h.date, "05-03-2025");
      // This holds for the book sale too, whose key is 9:5:3: the time field is not a copy of the
      // key.
      EXPECT_EQ(h.time, "9-5-3");
      EXPECT_EQ(h.user, signedIn ? std::optional<store::Map>(kUserInEntry) : std::nullopt);
    }
  }
}

TEST_F(LedgerTest, TotalMovesOnlyWithSalesLessonsAndSessions) {
  struct Case {
    const char* step;
    std::optional<std::string> before;
    std::function<void(Ledger&)> run;
    std::optional<std::string> after;
  };
  // A missing total counts as 0, so a return gives -20.0. A book return takes back the 20 the sale
  // added, not the 120 in its entry. Empty lesson money adds nothing, yet the total is written
  // anew, "150" becoming "150.0". Attendance and codes leave it alone, and a missing total stays
  // missing.
  const Case cases[] = {
      {"first book sale of the day", std::nullopt, [&](Ledger& l) { l.sellBook(student, book); },
       "20.0"},
      {"book sale", "150.0", [&](Ledger& l) { l.sellBook(student, book); }, "170.0"},
      {"book return takes the center's share", "150",
       [&](Ledger& l) { l.returnBook(student, book); }, "130.0"},
      {"book return below zero", std::nullopt, [&](Ledger& l) { l.returnBook(student, book); },
       "-20.0"},
      {"private lesson", "150.0",
       [&](Ledger& l) { l.attendPrivateLesson(teacher, "75.5"); }, "225.5"},
      {"private lesson without money", "150",
       [&](Ledger& l) { l.attendPrivateLesson(teacher, ""); }, "150.0"},
      {"session end", "0.1", [&](Ledger& l) { l.recordSessionEnd(room); }, "35.1"},
      {"attendance", "150.0", [&](Ledger& l) { l.attendToRoom(student, room, "20"); }, "150.0"},
      {"attendance back", std::nullopt,
       [&](Ledger& l) { l.returnAttendFromRoom(student, room, "20"); }, std::nullopt},
      {"code sale", "150.0", [&](Ledger& l) { l.sellCode(student, code); }, "150.0"},
      {"code return", "150.0", [&](Ledger& l) { l.returnCode(student, code); }, "150.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    setTotal("05-03-2025", c.before);
    setTotal("04-03-2025", "999.0");
    Ledger l = ledger();
    c.run(l);
    EXPECT_EQ(total(), c.after);
    EXPECT_EQ(total("04-03-2025"), "999.0");  // only today's key moves
  }
}

TEST_F(LedgerTest, AnAmountThatIsNotANumberWritesNothing) {
  struct Case {
    const char* step;
    std::optional<std::string> storedTotal;
    std::function<void(Ledger&)> run;
    const char* named;
  };
  Book badBook = book;
  badBook.centerPercentage = "12a";
  // An empty share is an error, while a private lesson takes empty money as nothing.
  Book emptyShare = book;
  emptyShare.centerPercentage = "";
  Room badRoom = room;
  badRoom.centerTotal = "1,5";
  const Case cases[] = {
      {"book sale", "150.0", [&](Ledger& l) { l.sellBook(student, badBook); }, "12a"},
      {"book return", std::nullopt, [&](Ledger& l) { l.returnBook(student, emptyShare); }, ""},
      {"private lesson", "150.0",
       [&](Ledger& l) { l.attendPrivateLesson(teacher, "abc"); }, "abc"},
      {"private lesson report", "150.0",
       [&](Ledger& l) { l.recordPrivateLessonReport("Mr. A", "3", "abc"); }, "abc"},
      {"session end", "150.0", [&](Ledger& l) { l.recordSessionEnd(badRoom); }, "1,5"},
      {"stored total", "oops", [&](Ledger& l) { l.sellBook(student, book); }, "oops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    setTotal("05-03-2025", c.storedTotal);
    Ledger l = ledger();
    try {
      c.run(l);
      ADD_FAILURE() << "did not throw";
    } catch (const DecimalError& e) {
      EXPECT_EQ(e.text(), c.named);
    }
    // The boxes start empty in this test, so a length above 0 would be left over from a failed
    // operation. The total keeps its text, even "oops", and stays missing where it was missing.
    Variables v;
    EXPECT_EQ(v.todayhistory.length(), 0u);
    EXPECT_EQ(v.report.length(), 0u);
    EXPECT_EQ(v.statement.length(), 0u);
    EXPECT_EQ(total(), c.storedTotal);
  }
}

// When the last write of an operation is refused by the file system (here:
// past the process's file size limit), the earlier writes are put back.
TEST_F(LedgerTest, AFailedWriteLeavesTheOperationUnrecorded) {
  struct Case {
    const char* step;
    const char* refusingBox;
    std::function<void(Ledger&)> run;
  };
  const Case cases[] = {
      {"book sale", "todayhistory", [&](Ledger& l) { l.sellBook(student, book); }},
      {"private lesson", "todayhistory",
       [&](Ledger& l) { l.attendPrivateLesson(teacher, "40"); }},
      {"session end", "statement", [&](Ledger& l) { l.recordSessionEnd(room); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    setTotal("05-03-2025", "150.0");
    // Fetched anew for each case, as reopen destroys the store that held the box of the case
    // before.
    store::Box& refusing = Variables::dataStore().box(c.refusingBox);
    // 64 KiB of padding makes this file larger than those of the other boxes, so a limit at its
    // size refuses its next write and leaves the others room.
    refusing.put(Key("padding"), Value(std::string(64 * 1024, 'x')));
    // Counted after the padding goes in, as the padding is itself an entry of todayhistory in two
    // of the cases.
    const std::size_t reports = Variables().report.length();
    const std::size_t entries = Variables().todayhistory.length();

    // By default SIGXFSZ ends the process; when it is ignored the write fails with an error
    // instead, which the store can turn into a StoreError.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // The soft limit alone is lowered, so the process may raise it to the old value again without
    // extra rights.
    limited.rlim_cur = refusing.fileSize();  // every other box file is far smaller
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Ledger l = ledger();
    EXPECT_THROW(c.run(l), store::StoreError);
    // Lifted before the default signal action returns, since a write past the limit would then end
    // the test program.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    reopen();
    EXPECT_EQ(total(), "150.0");
    EXPECT_EQ(Variables().report.length(), reports);
    EXPECT_EQ(Variables().todayhistory.length(), entries);
  }
}

TEST_F(LedgerTest, TodaysEarningsReadTodaysTotal) {
  Ledger l = ledger();
  // Yesterday has earnings and today has none, so the "0" below shows that an earlier day's total
  // is not used in its place.
  setTotal("04-03-2025", "80.0");
  EXPECT_EQ(l.todaysEarnings(), "0");
  l.sellBook(student, book);
  EXPECT_EQ(l.todaysEarnings(), "20.0");
  // The same ledger is asked again after the date changes, so it cannot have kept the day on which
  // it was made.
  now = now.addDays(1);
  EXPECT_EQ(l.todaysEarnings(), "0");
}

TEST_F(LedgerTest, SessionEndWritesReportAndStatementUnderOneStamp) {
  Room empty = room;
  empty.attendance.clear();
  empty.centerTotal = "0";
  struct Case {
    const char* session;
    const Room& ended;
    std::int64_t count;
    const char* total;
    store::TextList cardIds;
  };
  const Case cases[] = {
      {"three students", room, 3, "35.0", {"c3", "c1", "c2"}},
      {"nobody attended", empty, 0, "0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    // Moves on before a case, since within one second the second case would get a stamp ending in
    // " (2)". The first stamp is 05-03-2025/9:5:4.
    now = now.addSecs(1);
    std::string expected = "05-03-2025/" + Clock::timeColons(now).toStdString();
    Ledger l = ledger();
    EXPECT_EQ(l.recordSessionEnd(c.ended), expected);
    reopen();
    Variables v;
    EXPECT_EQ(v.report.get(Key(expected)),
              Value(store::Map{{Value("Teacher Name"), Value("Mr. A")},
                               {Value("Stage"), Value("Third Prep")},
                               {Value("Students Count"), Value(c.count)},
                               {Value("Total"), Value(c.total)}}));
    // The ids keep the order of attendance, and a session nobody attended stores an empty list,
    // not a missing key.
    EXPECT_EQ(v.statement.get(Key(expected)), Value(c.cardIds));
  }
}

TEST_F(LedgerTest, PrivateLessonReportKeepsTheTypedTexts) {
  struct Case {
    const char* count;
    const char* money;
  };
  // The count is not checked as a number: "two" and an empty text are stored as typed. Money may
  // be empty too, but other text that is no number throws, as an earlier test shows.
  const Case cases[] = {{"4", "300"}, {"", ""}, {"two", "12.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " / " + c.money);
    now = now.addSecs(1);
    Ledger l = ledger();
    std::string stamp = l.recordPrivateLessonReport("Mr. A", c.count, c.money);
    EXPECT_EQ(stamp, "05-03-2025/" + Clock::timeColons(now).toStdString());
    EXPECT_EQ(Variables().report.get(Key(stamp)),
              Value(store::Map{{Value("Teacher Name"), Value("Mr. A")},
                               {Value("Stage"), Value("")},
                               {Value("Students Count"), Value(c.count)},
                               {Value("Total"), Value(c.money)}}));
    // No card ids are given for such a lesson, so its stamp is in report alone.
    EXPECT_FALSE(Variables().statement.containsKey(Key(stamp)));
  }
}

TEST_F(LedgerTest, RepeatedClockReadingsGetDistinctKeys) {
  struct Case {
    const char* when;
    QTime second;  // the clock for the second operation of each kind
  };
  // Twelve hours later the clock without AM or PM reads 9:5:3 again, so the keys clash just as
  // they do within one second.
  const Case cases[] = {
      {"same second", QTime(9, 5, 3)},
      {"twelve hours later", QTime(21, 5, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    {
      Variables v;
      v.todayhistory.clear();
      v.report.clear();
      v.statement.clear();
    }
    now = QDateTime(QDate(2025, 3, 5), QTime(9, 5, 3));
    Ledger l = ledger();
    Student other = student;
    other.cardId = "2000";
    EXPECT_EQ(l.attendToRoom(student, room, "20"), "9-5-3");
    EXPECT_EQ(l.sellBook(student, book), "9:5:3");
    EXPECT_EQ(l.recordSessionEnd(room), "05-03-2025/9:5:3");

    now.setTime(c.second);
    // The numbers run by key text: the third dashed key gets (3) while the second one with colons
    // gets (2). Stamps are numbered apart from both, so the private lesson gets (3) after two
    // session ends.
    EXPECT_EQ(l.attendToRoom(other, room, "20"), "9-5-3 (2)");
    EXPECT_EQ(l.returnCode(other, code), "9-5-3 (3)");
    EXPECT_EQ(l.sellBook(other, book), "9:5:3 (2)");
    EXPECT_EQ(l.recordSessionEnd(room), "05-03-2025/9:5:3 (2)");
    EXPECT_EQ(l.recordPrivateLessonReport("Mr. A", "1", "10"), "05-03-2025/9:5:3 (3)");

    // Nothing was replaced; every entry still carries its own time.
    EXPECT_EQ(entryAt("9-5-3").studentId, "1042");
    EXPECT_EQ(entryAt("9-5-3 (2)").studentId, "2000");
    EXPECT_EQ(entryAt("9-5-3 (3)").category, "Return Code");
    EXPECT_EQ(entryAt("9:5:3").studentId, "1042");
    EXPECT_EQ(entryAt("9:5:3 (2)").studentId, "2000");
    for (const char* key : {"9-5-3", "9-5-3 (2)", "9-5-3 (3)", "9:5:3", "9:5:3 (2)"}) {
      EXPECT_EQ(entryAt(key).time, "9-5-3") << key;
    }
    Variables v;
    // Three dashed keys and two with colons make 5. The report box has two session ends and the
    // private lesson, the statement box the session ends alone.
    EXPECT_EQ(v.todayhistory.length(), 5u);
    EXPECT_EQ(v.report.length(), 3u);
    EXPECT_EQ(v.statement.length(), 2u);
  }
}

TEST_F(LedgerTest, SessionStampAvoidsKeysTakenInEitherBox) {
  // A stamp left in statement alone (say by an interrupted session end) is
  // not reused for the report either.
  Variables().statement.put(Key("05-03-2025/9:5:3"), Value(store::TextList{"old"}));
  Ledger l = ledger();
  std::string stamp = l.recordSessionEnd(room);
  EXPECT_EQ(stamp, "05-03-2025/9:5:3 (2)");
  // The number in brackets comes last, so the text before the slash is still the plain date.
  EXPECT_EQ(stamp.substr(0, stamp.find('/')), "05-03-2025");
  Variables v;
  EXPECT_EQ(v.statement.get(Key("05-03-2025/9:5:3")), Value(store::TextList{"old"}));
  // This stamp was free in report, yet the report does not take it: both halves of a session go
  // under the one new stamp, so a single key finds them.
  EXPECT_FALSE(v.report.containsKey(Key("05-03-2025/9:5:3")));
}

}  // namespace
}  // namespace ordavo
