// Closed days on their way to the central store: the day as the server keeps
// it, the queue item Save & Clear stores with the day's move, and the sender
// that pushes the waiting days against a stand-in server that stores each
// entry once, as the real one does, and can be down.
#include "classes/branches/queue.h"
#include "classes/common/desk_changes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "classes/day_close/day_close.h"
#include "gui_app.h"
#include "local_gateway.h"
#include "report_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using store::Key;
using store::List;
using store::Map;
using store::Value;

// A server in memory: an entry is stored once per branch, date and key; a
// push while it is down stores nothing.
class StandInServer {
 public:
  PushOutcome push(const CentralDay& day) {
    const int now = ++running_;
    int seen = maxRunning_.load();
    while (now > seen && !maxRunning_.compare_exchange_weak(seen, now)) {
    }
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { --n; }
    } leave{running_};
    while (hold) QThread::msleep(1);
    std::lock_guard lock(mutex_);
    ++tries_;
    tried_.push_back(day.date);
    if (failuresLeft_ > 0) {
      --failuresLeft_;
      throw CentralError("connection to server at \"127.0.0.1\", port 5432 failed: Connection refused");
    }
    // Row-level security: the desk's role is North's.
    if (day.branch != "North") {
      throw CentralError("ERROR:  new row violates row-level security policy for table \"closes\"",
                         CentralError::Kind::Refused);
    }
    PushOutcome outcome;
    for (const CentralEntry& e : day.entries) {
      const auto [it, added] = entries_.emplace(std::tuple(day.branch, day.date, e.key), e);
      if (added) {
        ++outcome.stored;
      } else {
        ++(it->second == e ? outcome.already : outcome.conflicts);
      }
    }
    days_.push_back(day.date);
    if (loseAnswers_ > 0) {
      // Stored, but the answer never reaches the desk.
      --loseAnswers_;
      throw CentralError("server closed the connection unexpectedly");
    }
    return outcome;
  }

  CentralPush pusher() {
    return [this](const CentralDay& day) { return push(day); };
  }
  void failNext(int n) {
    std::lock_guard lock(mutex_);
    failuresLeft_ = n;
  }
  void loseNextAnswer() {
    std::lock_guard lock(mutex_);
    loseAnswers_ = 1;
  }
  std::size_t stored() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  std::vector<std::string> days() {  // the dates of the pushes that stored, in order
    std::lock_guard lock(mutex_);
    return days_;
  }
  int tries() {
    std::lock_guard lock(mutex_);
    return tries_;
  }
  std::vector<std::string> tried() {  // the dates of every try, in order
    std::lock_guard lock(mutex_);
    return tried_;
  }
  int maxRunning() const { return maxRunning_; }

  std::atomic<bool> hold{false};

 private:
  std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, std::string>, CentralEntry> entries_;
  std::vector<std::string> days_;
  std::vector<std::string> tried_;
  int failuresLeft_ = 0;
  int loseAnswers_ = 0;
  int tries_ = 0;
  std::atomic<int> running_{0};
  std::atomic<int> maxRunning_{0};
};

// ------------------------------------------------------------ the day

Teacher named(const std::string& name) {
  Teacher t;
  t.name = name;
  return t;
}

HistoryPack entry(const std::string& category, const std::string& card, const std::string& price,
                  const std::string& time = "10-0-0") {
  HistoryPack h;
  h.category = category;
  h.studentId = card;
  h.teacher = named("Mr. A");
  h.price = price;
  h.stage = "Third Prep";
  h.date = "05-03-2025";
  h.time = time;
  h.user = Map{{Value("username"), Value("desk1")}};
  return h;
}

class CentralDayTest : public testing::DataFolderTest {};

TEST_F(CentralDayTest, EveryKindOfEntryGoesWithItsFieldsAndComesBackFromTheQueue) {
  Student omar;
  omar.name = "Omar";
  omar.cardId = "1001";
  Variables().students.put(Key("0100"), Value::of(omar));

  struct Case {
    HistoryPack pack;
    CentralEntry want;  // without its key
  };
  HistoryPack privateLesson = entry("Attend To Room", "", "150");
  privateLesson.stage = "";
  privateLesson.roomName = "Private/American";
  HistoryPack noUser = entry("Return Code", "1001", "90");
  noUser.user.reset();
  HistoryPack code = entry("Sell Code", "1001", "90");
  code.codeTitle = Value("Physics");
  const std::vector<Case> cases = {
      {entry("Attend To Room", "1001", "50"), {"", "Attend To Room", "1001", "Omar", "Mr. A", "Third Prep", "50", "", "desk1"}},
      {entry("Return Attend From Room", "1001", "50"),
       {"", "Return Attend From Room", "1001", "Omar", "Mr. A", "Third Prep", "50", "", "desk1"}},
      // A sale's price is the center's share of the book; a return's is the
      // full price, which holds no share.
      {entry("Sell Book", "1001", "20"), {"", "Sell Book", "1001", "Omar", "Mr. A", "Third Prep", "20", "20", "desk1"}},
      {entry("Return Book", "1001", "60"), {"", "Return Book", "1001", "Omar", "Mr. A", "Third Prep", "60", "", "desk1"}},
      {code, {"", "Sell Code", "1001", "Omar", "Mr. A", "Third Prep", "90", "", "desk1"}},
      {noUser, {"", "Return Code", "1001", "Omar", "Mr. A", "Third Prep", "90", "", ""}},
      {entry("Sell Book", "7777", "20"), {"", "Sell Book", "7777", "", "Mr. A", "Third Prep", "20", "20", "desk1"}},
      {privateLesson, {"", "Attend To Room", "", "", "Mr. A", "", "150", "", "desk1"}},
  };
  List saved;
  for (const Case& c : cases) saved.push_back(Value::of(c.pack));
  saved.push_back(Value("not an entry"));  // left out

  const CentralDay day = centralDay("North", "2025-03-05", "40.0", "2025-03-05 22:10:00", saved);
  EXPECT_EQ(day.branch, "North");
  EXPECT_EQ(day.date, "2025-03-05");
  EXPECT_EQ(day.total, "40.0");
  EXPECT_EQ(day.closedAt, "2025-03-05 22:10:00");
  ASSERT_EQ(day.entries.size(), cases.size());
  std::set<std::string> keys;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CentralEntry got = day.entries[i];
    keys.insert(got.key);
    EXPECT_FALSE(got.key.empty());
    got.key.clear();
    EXPECT_EQ(got, cases[i].want) << "case " << i << " (" << cases[i].pack.category << ")";
  }
  EXPECT_EQ(keys.size(), cases.size()) << "every entry has a key of its own";

  // Through the queue box and back, after the store is opened again.
  queueCentralDay(Variables::dataStore().box(kCentralQueueBox), day);
  Variables::attach(nullptr);
  store.reset();
  store = openDataStore(dir.path() + "/velmora");
  Variables::attach(store.get());
  const Value* stored = Variables::dataStore().box(kCentralQueueBox).find(Key(0));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(centralDayOf(*stored), day);
}

// The server knows an entry by its key: the same saved day gives the same
// keys each time, also when a later Save & Clear of the date put new entries
// before it; two entries alike in every field are two entries.
TEST_F(CentralDayTest, KeysStayWhenTheSameDayIsMadeAgainOrGrows) {
  const List first = {Value::of(entry("Sell Book", "1", "20", "9-5-3")), Value::of(entry("Sell Book", "1", "20", "9-5-3")),
                      Value::of(entry("Attend To Room", "2", "50", "9-5-3"))};
  const CentralDay once = centralDay("North", "2025-03-05", "40", "t", first);
  EXPECT_EQ(centralDay("North", "2025-03-05", "40", "t", first), once);
  std::set<std::string> keys;
  for (const CentralEntry& e : once.entries) keys.insert(e.key);
  EXPECT_EQ(keys.size(), 3u);

  // The afternoon's 9-5-3 (the 12-hour clock) and another sale, saved first.
  List grown = {Value::of(entry("Attend To Room", "3", "50", "9-5-3")), Value::of(entry("Sell Code", "1", "90", "9-6-0"))};
  grown.insert(grown.end(), first.begin(), first.end());
  const CentralDay later = centralDay("North", "2025-03-05", "130", "t", grown);
  ASSERT_EQ(later.entries.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(later.entries[i + 2], once.entries[i]) << i;
  std::set<std::string> all;
  for (const CentralEntry& e : later.entries) all.insert(e.key);
  EXPECT_EQ(all.size(), 5u);
}

TEST(CentralDayValue, WhatCannotBeADayIsNone) {
  const Value good = centralDayValue(
      CentralDay{"North", "2025-03-05", "0", "t", {CentralEntry{"k", "Sell Book", "1", "", "A", "s", "1", "1", "u"}}});
  ASSERT_TRUE(centralDayOf(good));
  auto without = [&good](const std::string& field) {
    Map m;
    for (const auto& [k, v] : good.asMap())
      if (k.asText() != field) m.emplace_back(k, v);
    return Value(m);
  };
  auto withEntry = [&good](Value entryValue) {
    Map m = good.asMap();
    for (auto& [k, v] : m)
      if (k.asText() == "entries") v = Value(List{std::move(entryValue)});
    return Value(m);
  };
  Map entryWithoutKey = good.find("entries")->asList()[0].asMap();
  entryWithoutKey.erase(entryWithoutKey.begin());
  Map entryWithNumber = good.find("entries")->asList()[0].asMap();
  entryWithNumber[1].second = Value(5);
  const std::vector<std::pair<const char*, Value>> cases = {
      {"a text", Value("North")},
      {"no branch", without("branch")},
      {"no entries", without("entries")},
      {"no closing time", without("closedAt")},
      {"an entry that is a text", withEntry(Value("x"))},
      {"an entry without its key", withEntry(Value(entryWithoutKey))},
      {"an entry's kind a number", withEntry(Value(entryWithNumber))},
  };
  for (const auto& [name, value] : cases) EXPECT_FALSE(centralDayOf(value)) << name;
}

// A day carries its close's cash count through the queue; one queued before
// the count was kept reads as not counted.
TEST(CentralDayValue, TheCashCountGoesWithTheDay) {
  CentralDay day{"North", "2025-03-05", "40.0", "t", {}};
  day.cash = {"20.0", "40.0", "-20.0", "mona"};
  EXPECT_EQ(centralDayOf(centralDayValue(day)), day);
  const Value now = centralDayValue(day);
  Map older;
  for (const auto& [k, v] : now.asMap())
    if (k.asText() != "cash") older.emplace_back(k, v);
  const std::optional<CentralDay> read = centralDayOf(Value(older));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cash, CentralCash{});
  EXPECT_EQ(read->total, "40.0");
}

TEST(CentralConninfo, TheFirstLineWithTextTrimmed) {
  testing::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  EXPECT_FALSE(centralConninfo(folder)) << "no central.conf";
  EXPECT_FALSE(centralConfigured(folder));
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt},
      {" \n\t\r\n  ", std::nullopt},
      {"service=north", "service=north"},
      {"\n\n  host=127.0.0.1 port=5432 dbname=centre  \r\nservice=other\n", "host=127.0.0.1 port=5432 dbname=centre"},
  };
  for (const auto& [text, want] : cases) {
    testing::writeFile(dir.path() + "/central.conf", text);
    EXPECT_TRUE(centralConfigured(folder));
    EXPECT_EQ(centralConninfo(folder), want) << text;
  }
}

// ------------------------------------------------------------ Save & Clear

class CentralCloseTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    testing::writeFile(work() + "/settings.txt", gateway.settingsText());
    testing::writeFile(work() + "/admins.txt", "North TessarEncoding0100");
  }
  void TearDown() override {
    // No push may still be out when the data folder goes.
    if (sender) {
      EXPECT_TRUE(testing::waitFor([this] { return !sender->pushing(); }));
    }
    CentralSender::attach(nullptr);
    sender.reset();
    ReportTest::TearDown();
  }

  void useCentral() { testing::writeFile(work() + "/central.conf", "host=127.0.0.1 dbname=centre\n"); }

  void startSender() {
    sender = std::make_unique<CentralSender>(queue(), server.pusher());
    sender->setBackoff(20, 80);
    CentralSender::attach(sender.get());
    sender->start();
  }

  static store::Box& queue() { return Variables::dataStore().box(kCentralQueueBox); }

  void sell(const std::string& card) {
    ledger().sellBook(student(card, "S" + card, "Third Prep"), book("Algebra", "Mr. A", "Third Prep", "60", "20"));
    tick();
  }

  std::optional<bool> saveAndClear(const std::function<void()>& beforeMove = {},
                                   const std::optional<std::string>& counted = std::nullopt) {
    std::optional<bool> closed;
    SaveAndClear close(workDir(), clock());
    close.setCashCount(countCash(counted, clock()));
    close.setGatewayTimeout(5000);
    if (beforeMove) close.setBeforeMove(beforeMove);
    close.run([](const QString&, CloseNotice) {}, [&closed](bool c) { closed = c; });
    EXPECT_TRUE(testing::waitFor([&] { return closed.has_value(); }));
    return closed;
  }

  // The days in the queue, in their order.
  std::vector<CentralDay> waiting() {
    std::vector<CentralDay> out;
    for (const auto& [key, e] : queue().entries()) {
      auto day = centralDayOf(e.value);
      EXPECT_TRUE(day) << key.toString();
      if (day) out.push_back(*day);
    }
    return out;
  }

  testing::LocalGateway gateway;
  StandInServer server;
  std::unique_ptr<CentralSender> sender;
};

TEST_F(CentralCloseTest, SaveAndClearQueuesTheWholeSavedDayOnlyWithACentralConf) {
  sell("1");
  ASSERT_EQ(saveAndClear(), true);
  EXPECT_EQ(queue().length(), 0u) << "no central.conf: nothing queued";

  useCentral();
  at(2025, 3, 5, 22, 10, 0);
  sell("2");
  ASSERT_EQ(saveAndClear(), true);
  const std::vector<CentralDay> days = waiting();
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].branch, "North");
  EXPECT_EQ(days[0].date, "2025-03-05");
  EXPECT_EQ(days[0].total, "40.0");
  EXPECT_EQ(days[0].closedAt, "2025-03-05 22:10:01");
  // The whole list saved under the date, the earlier close's entry too.
  EXPECT_EQ(days[0],
            centralDay("North", "2025-03-05", "40.0", "2025-03-05 22:10:01",
                       Variables().allhistory.get(Key("2025-03-05")).asList()));
  ASSERT_EQ(days[0].entries.size(), 2u);
  EXPECT_EQ(days[0].entries[0].cardId, "2");
  EXPECT_EQ(days[0].entries[1].cardId, "1");

  EXPECT_EQ(days[0].cash, CentralCash{}) << "not counted";

  // A day with no earnings yet goes with "0"; queued days keep their order,
  // each with the count of its close.
  at(2025, 3, 6);
  Variables().settings.put(Key(kUser), Value(store::Map{{Value("username"), Value("mona")}}));
  ASSERT_EQ(saveAndClear({}, "12.5"), true);
  const std::vector<CentralDay> both = waiting();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].date, "2025-03-06");
  EXPECT_EQ(both[1].total, "0");
  EXPECT_TRUE(both[1].entries.empty());
  EXPECT_EQ(both[1].cash, (CentralCash{"12.5", "0", "12.5", "mona"}));
}

TEST_F(CentralCloseTest, AMoveThatCannotBeStoredQueuesNothing) {
  useCentral();
  sell("1");
  std::optional<testing::WritesFail> full;
  const auto closed = saveAndClear([&full] { full.emplace(0); });
  full.reset();
  EXPECT_EQ(closed, false);
  EXPECT_EQ(queue().length(), 0u);
  EXPECT_EQ(Variables().allhistory.find(Key("2025-03-05")), nullptr);
  // The same after opening the folder again.
  Variables::attach(nullptr);
  store.reset();
  store = openDataStore(dir.path() + "/velmora");
  Variables::attach(store.get());
  EXPECT_EQ(queue().length(), 0u);
  EXPECT_EQ(Variables().todayhistory.length(), 1u);
  // With room again, the day closes and waits once.
  EXPECT_EQ(saveAndClear(), true);
  EXPECT_EQ(waiting().size(), 1u);
}

// ------------------------------------------------------------ the sender

TEST_F(CentralCloseTest, ServerDownAtTheCloseTheDayArrivesLaterOnce) {
  useCentral();
  server.failNext(1000);
  startSender();
  sell("1");
  sell("2");
  ASSERT_EQ(saveAndClear(), true);
  // The close is done while the server is away; the day waits with why.
  ASSERT_TRUE(testing::waitFor([this] { return server.tries() >= 2 && !sender->lastError().isEmpty(); }));
  EXPECT_EQ(sender->waiting(), 1u);
  EXPECT_TRUE(sender->lastError().contains(QStringLiteral("Connection refused"))) << sender->lastError().toStdString();
  EXPECT_EQ(server.stored(), 0u);

  // The server comes back: the day arrives with its two entries.
  server.failNext(0);
  ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && !sender->pushing(); }));
  EXPECT_EQ(server.stored(), 2u);
  EXPECT_EQ(server.days(), std::vector<std::string>{"2025-03-05"});
  EXPECT_TRUE(sender->lastError().isEmpty());

  // The same day pushed again (as from the saved history) is stored once.
  queueCentralDay(queue(), centralDay("North", "2025-03-05", "40.0", "again",
                                      Variables().allhistory.get(Key("2025-03-05")).asList()));
  sender->queued();
  ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && !sender->pushing(); }));
  EXPECT_EQ(server.days().size(), 2u);
  EXPECT_EQ(server.stored(), 2u);
}

TEST_F(CentralCloseTest, TwoFailuresThenTheDayIsPushedOnceAndLeavesTheQueue) {
  useCentral();
  sell("1");
  ASSERT_EQ(saveAndClear(), true);
  server.failNext(2);
  startSender();
  std::vector<QString> errorsSeen;
  QObject::connect(&DeskChanges::instance(), &DeskChanges::changed, sender.get(), [this, &errorsSeen](Changes what) {
    if (what & Change::Central && !sender->lastError().isEmpty()) errorsSeen.push_back(sender->lastError());
  });
  ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && !sender->pushing(); }));
  EXPECT_EQ(server.tries(), 3);
  EXPECT_EQ(server.days(), std::vector<std::string>{"2025-03-05"});
  EXPECT_EQ(server.stored(), 1u);
  EXPECT_GE(errorsSeen.size(), 2u) << "the error shows while the day waits";
  EXPECT_TRUE(sender->lastError().isEmpty());
}

// A push stored by the server whose answer was lost leaves the day waiting;
// it is pushed again and stored once.
TEST_F(CentralCloseTest, APushWhoseAnswerWasLostIsPushedAgainAndStoredOnce) {
  useCentral();
  sell("1");
  sell("2");
  ASSERT_EQ(saveAndClear(), true);
  server.loseNextAnswer();
  startSender();
  ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && !sender->pushing(); }));
  EXPECT_EQ(server.days().size(), 2u);
  EXPECT_EQ(server.stored(), 2u);
}

// Days left waiting by the last run go first, in the order they closed; one
// push at a time, however often the desk asks.
TEST_F(CentralCloseTest, WaitingDaysGoOldestFirstAndNeverTwoAtOnce) {
  for (const char* date : {"2025-03-03", "2025-03-04", "2025-03-05"})
    queueCentralDay(queue(), CentralDay{"North", date, "0", "t", {}});
  server.hold = true;
  startSender();
  ASSERT_TRUE(testing::waitFor([this] { return sender->pushing(); }));
  for (int i = 0; i < 5; ++i) {
    sender->pushNow();
    sender->queued();
    QCoreApplication::processEvents();
  }
  // Any second push would be running by now, held like the first.
  EXPECT_FALSE(testing::waitFor([this] { return server.maxRunning() > 1; }, 200));
  server.hold = false;
  ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && !sender->pushing(); }));
  EXPECT_EQ(server.maxRunning(), 1);
  EXPECT_EQ(server.days(), (std::vector<std::string>{"2025-03-03", "2025-03-04", "2025-03-05"}));
}

// A day that cannot be read stays where it is and holds up no other.
TEST_F(CentralCloseTest, AnUnreadableWaitingDayIsKeptAndPassed) {
  queue().put(Key(0), Value("not a day"));
  queueCentralDay(queue(), CentralDay{"North", "2025-03-05", "0", "t", {}});
  startSender();
  ASSERT_TRUE(testing::waitFor([this] { return server.days().size() == 1 && !sender->pushing(); }));
  EXPECT_EQ(sender->waiting(), 1u);
  EXPECT_TRUE(queue().containsKey(Key(0)));
}


// A day the server refuses (the branch in settings.txt spelled "north" where
// the server knows "North") is set aside at once and the days after it go
// without waiting; a day that did not reach the server keeps its place and
// goes first once the server is back.
TEST_F(CentralCloseTest, ARefusedDayGoesAsideAnUnreachedOneKeepsItsPlace) {
  struct Case {
    const char* name;
    const char* firstBranch;
    int unreachedTries;  // the first tries that do not reach the server
    int backoffMs;       // a refusal waits for none: a long pause shows it
    std::vector<std::string> stored;
    std::vector<std::string> tried;
    std::size_t refused;
  };
  const Case cases[] = {
      {"refused", "north", 0, 600000, {"2025-03-04", "2025-03-05"}, {"2025-03-03", "2025-03-04", "2025-03-05"}, 1},
      {"not reached",
       "North",
       2,
       20,
       {"2025-03-03", "2025-03-04", "2025-03-05"},
       {"2025-03-03", "2025-03-03", "2025-03-03", "2025-03-04", "2025-03-05"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue().deleteAll(queue().keys());
    queueCentralDay(queue(), CentralDay{c.firstBranch, "2025-03-03", "10", "2025-03-03 22:00:00", {}});
    for (const char* date : {"2025-03-04", "2025-03-05"}) queueCentralDay(queue(), CentralDay{"North", date, "0", "t", {}});
    StandInServer here;
    here.failNext(c.unreachedTries);
    CentralSender sending(queue(), here.pusher());
    sending.setBackoff(c.backoffMs, c.backoffMs);
    sending.start();
    ASSERT_TRUE(testing::waitFor([&] { return here.days().size() == c.stored.size() && !sending.pushing(); }, 10000))
        << sending.lastError().toStdString();
    EXPECT_EQ(here.days(), c.stored);
    EXPECT_EQ(here.tried(), c.tried);
    EXPECT_EQ(sending.waiting(), 0u);
    EXPECT_EQ(sending.refused().size(), c.refused);
    EXPECT_EQ(queue().length(), c.refused);
    EXPECT_TRUE(sending.lastError().isEmpty()) << "the server answered";
  }
}

// The refused day stays aside, with the server's reason, across a restart
// and is not tried again on its own; sent again under its own branch it is
// refused again, under the desk's branch now it arrives.
TEST_F(CentralCloseTest, ARefusedDayWaitsForTheDeskAndGoesUnderItsBranchNow) {
  queueCentralDay(queue(), CentralDay{"north", "2025-03-03", "10", "2025-03-03 22:00:00", {}});
  startSender();
  ASSERT_TRUE(testing::waitFor([this] { return sender->refused().size() == 1 && !sender->pushing(); }));
  EXPECT_EQ(sender->refused()[0].day.date, "2025-03-03");
  EXPECT_TRUE(sender->refused()[0].reason.contains(QStringLiteral("row-level security")))
      << sender->refused()[0].reason.toStdString();

  CentralSender::attach(nullptr);
  sender.reset();
  Variables::attach(nullptr);
  store.reset();
  store = openDataStore(dir.path() + "/velmora");
  Variables::attach(store.get());
  startSender();
  EXPECT_FALSE(testing::waitFor([this] { return server.tries() > 1; }, 300)) << "a refused day waits for the desk";
  ASSERT_EQ(sender->refused().size(), 1u);
  EXPECT_EQ(sender->refused()[0].day.branch, "north");
  EXPECT_EQ(sender->waiting(), 0u);

  sender->resendRefused(std::nullopt);
  ASSERT_TRUE(testing::waitFor([this] { return server.tries() == 2 && !sender->pushing(); }));
  ASSERT_TRUE(testing::waitFor([this] { return sender->refused().size() == 1; }));

  sender->resendRefused(std::string("North"));
  ASSERT_TRUE(testing::waitFor([this] { return queue().length() == 0 && !sender->pushing(); }));
  EXPECT_EQ(server.days(), std::vector<std::string>{"2025-03-03"});
  EXPECT_TRUE(sender->refused().empty());
  EXPECT_TRUE(sender->lastError().isEmpty());
}

// A Save & Clear that runs past midnight queues the day it closes with that
// day's total, not the new day's (none yet).
TEST_F(CentralCloseTest, ACloseRunningPastMidnightQueuesItsOwnDaysTotal) {
  useCentral();
  at(2025, 3, 5, 23, 59, 50);
  sell("1");
  ASSERT_EQ(saveAndClear([this] { at(2025, 3, 6, 0, 0, 5); }), true);
  const std::vector<CentralDay> days = waiting();
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].date, "2025-03-05");
  EXPECT_EQ(days[0].total, "20.0");
  EXPECT_EQ(days[0].closedAt, "2025-03-06 00:00:05");
  EXPECT_EQ(days[0].entries.size(), 1u);
}

// ------------------------------------------------------------ the connection

std::map<std::string, std::string> paramsOf(const std::string& conninfo, const CentralLimits& limits = {}) {
  const auto params = centralConnectionParams(conninfo, limits);
  return {params.begin(), params.end()};
}

// Every TCP connection needs TLS (the server's name checked when a root
// certificate is named), whatever weaker mode the string asks for, and
// every wait has its bound; the string's own settings stay.
TEST(CentralConnection, TlsIsRequiredAndEveryWaitIsBounded) {
  const std::vector<std::pair<std::string, std::string>> modes = {
      {"host=127.0.0.1 port=5432 dbname=centre", "require"},
      {"host=centre.example sslmode=disable", "require"},
      {"host=centre.example sslmode=prefer", "require"},
      {"postgresql://centre.example/ordavo?sslmode=allow", "require"},
      {"service=centre", "require"},
      {"host=centre.example sslmode=verify-ca", "verify-ca"},
      {"host=centre.example sslrootcert=/etc/ordavo/root.crt", "verify-full"},
      {"postgresql://centre.example:5433/ordavo?sslmode=require&sslrootcert=/etc/ordavo/root.crt", "verify-full"},
  };
  for (const auto& [conninfo, mode] : modes) {
    SCOPED_TRACE(conninfo);
    const auto p = paramsOf(conninfo);
    EXPECT_EQ(p.at("sslmode"), mode);
    EXPECT_EQ(p.at("connect_timeout"), "10");
    EXPECT_EQ(p.at("keepalives"), "1");
    EXPECT_EQ(p.at("keepalives_idle"), "30");
    EXPECT_EQ(p.at("keepalives_interval"), "10");
    EXPECT_EQ(p.at("keepalives_count"), "3");
    EXPECT_EQ(p.at("tcp_user_timeout"), "60000");
  }
  // What the string leaves out libpq takes from the environment: a stronger
  // mode named there stays, a weaker one does not lower the floor.
  for (const auto& [variable, value, mode] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"PGSSLMODE", "verify-full", "verify-full"},
           {"PGSSLMODE", "disable", "require"},
           {"PGSSLROOTCERT", "/etc/ordavo/root.crt", "verify-full"}}) {
    qputenv(variable, value);
    EXPECT_EQ(paramsOf("service=centre").at("sslmode"), mode) << variable << "=" << value;
    EXPECT_EQ(paramsOf("service=centre sslmode=verify-ca").at("sslmode"),
              std::string(variable) == "PGSSLROOTCERT" ? "verify-full" : "verify-ca");
    qunsetenv(variable);
  }
  const auto uri = paramsOf("postgresql://ordavo_desk_north@centre.example:5433/ordavo");
  EXPECT_EQ(uri.at("host"), "centre.example");
  EXPECT_EQ(uri.at("port"), "5433");
  EXPECT_EQ(uri.at("user"), "ordavo_desk_north");
  EXPECT_EQ(uri.at("dbname"), "ordavo");

  // A shorter connect timeout given stays; none, 0 or a longer one is bounded.
  for (const auto& [given, want] : std::vector<std::pair<std::string, std::string>>{
           {"connect_timeout=3", "3"}, {"connect_timeout=0", "5"}, {"connect_timeout=600", "5"}, {"", "5"}}) {
    EXPECT_EQ(paramsOf("host=h " + given, CentralLimits{5, 1000, 1000, 2000}).at("connect_timeout"), want) << given;
  }
}

// A password in the connection string, in any form libpq reads, is refused
// before anything is sent, and the refusal does not repeat it.
TEST(CentralConnection, APasswordInTheConnectionStringIsRefused) {
  testing::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  for (const std::string conninfo :
       {"host=127.0.0.1 dbname=centre password=s3cret", "host=127.0.0.1 password = 's3 cret' dbname=centre",
        "postgresql://ordavo_desk_north:s3cret@127.0.0.1/centre", "postgresql://127.0.0.1/centre?password=s3cret",
        "postgres://127.0.0.1:5432/centre?sslmode=require&password=s3cret"}) {
    SCOPED_TRACE(conninfo);
    try {
      centralConnectionParams(conninfo);
      ADD_FAILURE() << "taken";
    } catch (const CentralError& e) {
      EXPECT_NE(std::string(e.what()).find("~/.pgpass"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("s3"), std::string::npos) << e.what();
      EXPECT_FALSE(e.refused()) << "a desk's setting, not a day the server refused";
    }
    EXPECT_THROW(CentralStore{conninfo}, CentralError);
    // As the desk's sender meets it in central.conf.
    testing::writeFile(dir.path() + "/central.conf", conninfo + "\n");
    EXPECT_THROW(centralPushTo(folder)(CentralDay{"North", "2025-03-05", "0", "2025-03-05 22:00:00", {}}),
                 CentralError);
  }
  EXPECT_NO_THROW(centralConnectionParams("host=127.0.0.1 dbname=centre passfile=/home/desk/.pgpass"));
  // A string libpq cannot read (a password typed without its "=") is
  // refused without repeating what libpq stumbled on.
  try {
    centralConnectionParams("host=127.0.0.1 dbname=centre s3cret");
    ADD_FAILURE() << "taken";
  } catch (const CentralError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be read"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("s3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace ordavo
