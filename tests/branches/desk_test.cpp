// A desk and a real central server together: a throwaway cluster, a desk
// data folder with a day worked through the ledger, central.conf naming the
// cluster, and the sender pushing with the program's own push. The server is
// down while the day is saved and cleared and comes back later.
#include <gtest/gtest.h>

#include <QDir>
#include <iostream>

#include "../classes/gui_app.h"
#include "../classes/local_gateway.h"
#include "../classes/report_fixture.h"
#include "central_admin.h"
#include "classes/branches/queue.h"
#include "classes/branches/server.h"
#include "classes/common/decimal_text.h"
#include "classes/day_close/day_close.h"
#include "pg_cluster.h"

namespace ordavo {
namespace {

using central::Session;
using store::Key;
using testing::PgCluster;

PgCluster* cluster = nullptr;

constexpr const char* kDb = "centre";
constexpr const char* kNorthRole = "ordavo_desk_north";

class CentralDeskTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    if (!cluster->resume().empty()) FAIL() << "the cluster is not running";
    Session admin(cluster->conninfo());
    admin.query(std::string("DROP DATABASE IF EXISTS ") + kDb + " WITH (FORCE)");
    admin.query(std::string("CREATE DATABASE ") + kDb);
    CentralStore(cluster->conninfo("", kDb)).init();
    Session s(cluster->conninfo("", kDb));
    central::addBranch(s, "North", kNorthRole);

    testing::writeFile(work() + "/settings.txt", gateway.settingsText());
    testing::writeFile(work() + "/admins.txt", "North TessarEncoding0100");
    // The desk reaches the server as its branch's role, as a branch desk does.
    testing::writeFile(work() + "/central.conf", cluster->conninfo(kNorthRole, kDb) + "\n");
  }

  void TearDown() override {
    if (sender) {
      EXPECT_TRUE(testing::waitFor([this] { return !sender->pushing(); }));
    }
    CentralSender::attach(nullptr);
    sender.reset();
    ReportTest::TearDown();
  }

  // The sender as the program starts it, with the program's own push.
  void startSender(int firstBackoffMs, int maxBackoffMs, const CentralLimits& limits = {}) {
    sender = std::make_unique<CentralSender>(queue(), centralPushTo(workDir(), limits));
    sender->setBackoff(firstBackoffMs, maxBackoffMs);
    CentralSender::attach(sender.get());
    sender->start();
  }

  static store::Box& queue() { return Variables::dataStore().box(kCentralQueueBox); }

  // A registered student of the desk.
  static Student registered(const std::string& card) {
    Student s = student(card, "S" + card, "Third Prep");
    Variables().students.put(Key("010" + card), store::Value::of(s));
    return s;
  }

  // A day at the desk: two attendances, a book and a code sold, each to a
  // registered student.
  void workTheDay() {
    at(2026, 3, 5, 9, 30, 0);
    const Room math = room("Room 1", "Mr. A");
    for (const char* card : {"1", "2"}) {
      ledger().attendToRoom(registered(card), math, "50");
      tick();
    }
    ledger().sellBook(registered("3"), book("Algebra", "Mr. A", "Third Prep", "60", "20"));
    tick();
    ledger().sellCode(registered("1"), code("Online", "Mr. A", "Third Prep", "150"));
    at(2026, 3, 5, 22, 0, 0);
  }

  void setBranch(const std::string& branch) {
    std::string text = gateway.settingsText();
    text.replace(text.rfind("North"), 5, branch);
    testing::writeFile(work() + "/settings.txt", text);
  }

  bool saveAndClear(const std::optional<std::string>& counted = std::nullopt) {
    std::optional<bool> closed;
    SaveAndClear close(workDir(), clock());
    close.setCashCount(countCash(counted, clock()));
    close.setGatewayTimeout(5000);
    close.run([](const QString&, CloseNotice) {}, [&closed](bool c) { closed = c; });
    EXPECT_TRUE(testing::waitFor([&] { return closed.has_value(); }));
    return closed.value_or(false);
  }

  bool settled() { return !sender->pushing(); }

  // What the server holds, read as its owner.
  static std::string one(const std::string& sql) {
    Session s(cluster->conninfo("", kDb));
    const auto rows = s.query(sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
  }
  static std::string daysHeld() {
    return one("SELECT string_agg(branch || ' ' || date || ' ' || total || ' ' || entries, ',' "
               "ORDER BY date) FROM ordavo.days");
  }
  static std::string entriesHeld() { return one("SELECT count(*) FROM ordavo.entries"); }
  static std::string summedHeld() { return one("SELECT coalesce(sum(entries), 0) FROM ordavo.daily_summary"); }

  // The server down, the day closed, the server back: the day arrives once
  // with the desk's own total and entries. `comeBack` brings it to the server.
  void closeWhileDownThenArrive(const std::function<void()>& comeBack) {
    workTheDay();
    const std::string desksTotal = Ledger(clock()).todaysEarnings();
    ASSERT_FALSE(desksTotal.empty());
    ASSERT_NE(desksTotal, "0");

    ASSERT_EQ(cluster->halt(), "");
    // The drawer holds 20 less than the day earned.
    const std::string counted = formatDecimal(*parseDecimal(desksTotal) - 20);
    ASSERT_TRUE(saveAndClear(counted)) << "the desk closes its day without the server";
    const store::Value* saved = Variables().allhistory.find(Key("2026-03-05"));
    ASSERT_NE(saved, nullptr);
    const std::size_t desksEntries = saved->asList().size();
    ASSERT_EQ(desksEntries, 4u);
    ASSERT_EQ(queue().length(), 1u);
    EXPECT_EQ(centralDayOf(queue().entries().begin()->second.value)->entries[0].studentName, "S1")
        << "the desk names its students";
    EXPECT_EQ(Variables().todayhistory.length(), 0u);
    ASSERT_EQ(queue().length(), 1u);

    // The push fails; the day stays waiting with why.
    ASSERT_TRUE(testing::waitFor([this] { return !sender->lastError().isEmpty() && settled(); }));
    EXPECT_EQ(sender->waiting(), 1u);
    EXPECT_EQ(queue().length(), 1u);
    EXPECT_TRUE(sender->lastError().startsWith(QStringLiteral("Cannot reach the central store")))
        << sender->lastError().toStdString();

    ASSERT_EQ(cluster->resume(), "");
    comeBack();
    ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && settled(); }))
        << sender->lastError().toStdString();
    EXPECT_TRUE(sender->lastError().isEmpty()) << sender->lastError().toStdString();
    EXPECT_EQ(daysHeld(), "North 2026-03-05 " + desksTotal + " " + std::to_string(desksEntries));
    EXPECT_EQ(entriesHeld(), std::to_string(desksEntries));
    EXPECT_EQ(summedHeld(), std::to_string(desksEntries));
    EXPECT_EQ(one("SELECT counted || ' ' || difference FROM ordavo.days"), counted + " -20.0");

    // The same day queued again (a second close of the saved day) is stored once.
    queueCentralDay(queue(), centralDay("North", "2026-03-05", desksTotal, "2026-03-05 23:00:00",
                                        saved->asList()));
    sender->queued();
    ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && settled(); }))
        << sender->lastError().toStdString();
    EXPECT_TRUE(sender->lastError().isEmpty()) << sender->lastError().toStdString();
    EXPECT_EQ(daysHeld(), "North 2026-03-05 " + desksTotal + " " + std::to_string(desksEntries));
    EXPECT_EQ(entriesHeld(), std::to_string(desksEntries));
    EXPECT_EQ(summedHeld(), std::to_string(desksEntries));
    EXPECT_EQ(one("SELECT count(*) FROM ordavo.conflicts"), "0");

    // And once more from the closed desk's folder, as push-history sends it.
    CentralSender::attach(nullptr);
    sender.reset();
    Variables::attach(nullptr);
    store.reset();
    CentralStore owner(cluster->conninfo("", kDb));
    const central::HistoryPushed again = central::pushHistory(owner, dir.path() + "/velmora", "North");
    EXPECT_EQ(again.days, 1u);
    EXPECT_EQ(again.entries.stored, 0u);
    EXPECT_EQ(again.entries.already, desksEntries);
    EXPECT_EQ(again.entries.conflicts, 0u) << "push-history names the students as the desk did";
    EXPECT_EQ(one("SELECT count(*) FROM ordavo.conflicts"), "0");
    EXPECT_EQ(daysHeld(), "North 2026-03-05 " + desksTotal + " " + std::to_string(desksEntries));
    EXPECT_EQ(entriesHeld(), std::to_string(desksEntries));
    EXPECT_EQ(one("SELECT counted || ' ' || difference FROM ordavo.days"), counted + " -20.0")
        << "closes without a count leave the day's count";
  }

  testing::LocalGateway gateway;
  std::unique_ptr<CentralSender> sender;
};

// The server comes back while the sender waits out its pause; "Push now"
// sends the day at once.
TEST_F(CentralDeskTest, ServerDownAtTheCloseTheDayArrivesOnPushNowAndOnce) {
  startSender(10 * 60 * 1000, 15 * 60 * 1000);
  closeWhileDownThenArrive([this] { sender->pushNow(); });
}

// With a short pause the sender tries again on its own until the server is back.
TEST_F(CentralDeskTest, ServerDownAtTheCloseTheDayArrivesOnItsOwnAndOnce) {
  startSender(50, 200);
  closeWhileDownThenArrive([] {});
}

// The branch in settings.txt spelled "north" where the server knows
// "North": the server refuses that day, the sender sets it aside with the
// reason at once, and the next day (settings.txt put right) arrives without
// waiting behind it. Sent again, the refused day goes under the branch the
// desk is set to now.
TEST_F(CentralDeskTest, ARefusedDayIsSetAsideAndSentAgainUnderTheBranchNow) {
  startSender(10 * 60 * 1000, 15 * 60 * 1000);  // a long pause: no day may wait for one
  setBranch("north");
  workTheDay();
  const std::string firstTotal = Ledger(clock()).todaysEarnings();
  ASSERT_TRUE(saveAndClear());
  ASSERT_TRUE(testing::waitFor([this] { return sender->refused().size() == 1 && settled(); }))
      << sender->lastError().toStdString();
  EXPECT_EQ(sender->refused()[0].day.branch, "north");
  EXPECT_TRUE(sender->refused()[0].reason.contains(QStringLiteral("row-level security")))
      << sender->refused()[0].reason.toStdString();
  EXPECT_TRUE(sender->lastError().isEmpty());
  EXPECT_EQ(sender->waiting(), 0u);

  setBranch("North");
  at(2026, 3, 6, 10, 0, 0);
  ledger().sellBook(registered("4"), book("Algebra", "Mr. A", "Third Prep", "60", "20"));
  at(2026, 3, 6, 22, 0, 0);
  ASSERT_TRUE(saveAndClear());
  ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && settled(); }))
      << sender->lastError().toStdString();
  EXPECT_EQ(daysHeld(), "North 2026-03-06 20.0 1");
  ASSERT_EQ(sender->refused().size(), 1u);

  sender->resendRefused(deskBranch(workDir()));
  ASSERT_TRUE(testing::waitFor([this] { return queue().length() == 0 && settled(); }))
      << sender->lastError().toStdString();
  EXPECT_EQ(daysHeld(), "North 2026-03-05 " + firstTotal + " 4,North 2026-03-06 20.0 1");
  EXPECT_TRUE(sender->refused().empty());
}

// central.conf names a server that takes the connection and never answers:
// the push ends within its bound saying why, the day waits in its place,
// and once central.conf names the real server "Push now" sends it.
TEST_F(CentralDeskTest, AStalledServerEndsThePushAndPushNowSendsTheDayLater) {
  testing::SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  testing::writeFile(work() + "/central.conf", silent.conninfo() + "\n");
  startSender(10 * 60 * 1000, 15 * 60 * 1000, CentralLimits{10, 30000, 10000, 1500});
  workTheDay();
  const std::string desksTotal = Ledger(clock()).todaysEarnings();
  ASSERT_TRUE(saveAndClear());
  ASSERT_TRUE(testing::waitFor([this] { return !sender->lastError().isEmpty() && settled(); }, 15000));
  EXPECT_TRUE(sender->lastError().contains(QStringLiteral("no answer within 1.5 s")))
      << sender->lastError().toStdString();
  EXPECT_EQ(sender->waiting(), 1u);
  EXPECT_TRUE(sender->refused().empty());

  testing::writeFile(work() + "/central.conf", cluster->conninfo(kNorthRole, kDb) + "\n");
  sender->pushNow();
  ASSERT_TRUE(testing::waitFor([this] { return sender->waiting() == 0 && settled(); }))
      << sender->lastError().toStdString();
  EXPECT_EQ(daysHeld(), "North 2026-03-05 " + desksTotal + " 4");
}

}  // namespace
}  // namespace ordavo

// One cluster for the whole program; without the server programs the test
// is skipped (CTest's SKIP_RETURN_CODE).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ordavo::testing::PgCluster pg;
  if (!pg.unavailable().empty()) {
    std::cout << "Skipped: " << pg.unavailable() << '\n';
    return 77;
  }
  if (const std::string why = pg.start("-c fsync=off"); !why.empty()) {
    std::cerr << "The test cluster did not start: " << why << '\n';
    return 1;
  }
  ordavo::cluster = &pg;
  const int rc = RUN_ALL_TESTS();
  pg.stop();
  return rc;
}
