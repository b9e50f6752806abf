// The central store against a real PostgreSQL server: a throwaway cluster
// for the whole program, a fresh database for each test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <iostream>

#include "../classes/read_back.h"
#include "adapters/adapters.h"
#include "adapters/records.h"
#include "central_admin.h"
#include "classes/central/central_store.h"
#include "pg_cluster.h"
#include "store/store.h"

namespace ordavo {
namespace {

using central::Session;
using testing::PgCluster;

// Runs pushes and reports against live databases and checks the outcome with plain SQL. main
// starts the cluster and sets this pointer before the tests run, and SetUp relies on it. Tests
// mostly push days built by dayOf through a CentralStore connected as a branch's desk role, then
// read the tables over a separate session, so they see committed rows only. The roles belong to
// the whole cluster and outlive a test's database, while the schema and its rows are made anew for
// each test.
PgCluster* cluster = nullptr;

constexpr const char* kNorthRole = "ordavo_desk_north";
constexpr const char* kSouthRole = "ordavo_desk_south";

CentralEntry entry(std::string key, std::string kind, std::string teacher, std::string stage,
                   std::string price, std::string share = "") {
  // The values are positional and nearly all texts, so a change in the order of CentralEntry's
  // fields could compile and still fill the wrong ones.
  return {std::move(key), std::move(kind), "1007", "Mona Adel", std::move(teacher), std::move(stage),
          std::move(price), std::move(share), "desk"};
}

// A day of a branch: attendances to two teachers' sessions, a returned
// attendance, two books sold and one taken back, a code, a private lesson.
CentralDay dayOf(const std::string& branch, const std::string& date, const std::string& total) {
  // The total is whatever the caller passes and is not worked out from the entries, so a test can
  // tell that the desk's own figure was stored.
  CentralDay d{branch, date, total, date + " 21:10:00", {}};
  d.entries = {
      entry("9-0-1", "Attend To Room", "Mr Samy", "First Prep", "50"),
      entry("9-0-2", "Attend To Room", "Mr Samy", "First Prep", "50"),
      entry("9-0-3", "Attend To Room", "Ms Hoda", "Third Secondry", "80"),
      entry("9-5-0", "Return Attend From Room", "Ms Hoda", "Third Secondry", "80"),
      entry("10-0-0", "Sell Book", "Mr Samy", "First Prep", "20", "20"),
      entry("10-0-1", "Sell Book", "Mr Samy", "First Prep", "20", "20"),
      entry("10-1-0", "Return Book", "Mr Samy", "First Prep", "100", "20"),
      entry("11-0-0", "Sell Code", "Ms Hoda", "Third Secondry", "150"),
      entry("12-0-0", "Attend To Room", "Ms Hoda", "", "300"),
  };
  return d;
}

class CentralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    db_ = "t_" + name;
    // PostgreSQL folds unquoted names to lower case in CREATE DATABASE, but a connection must give
    // the exact name. With capitals left in, the database would be created under one name and
    // looked for under another.
    for (char& c : db_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Session admin(cluster->conninfo());
    // Clears what an earlier round in the same cluster left, as with a repeated run; there is no
    // drop at the end of a test.
    admin.query("DROP DATABASE IF EXISTS " + db_);
    admin.query("CREATE DATABASE " + db_);
    // The schema has to exist before the branches can be added to it.
    CentralStore(conninfo()).init();
    Session s(conninfo());
    // The same two roles are added for each test, so from the second test on they already exist in
    // the cluster.
    central::addBranch(s, "North", kNorthRole);
    central::addBranch(s, "South", kSouthRole);
  }

  std::string conninfo(const std::string& user = "") const { return cluster->conninfo(user, db_); }

  // Returns the first cell of the first row, or an empty text when there is none. The session is
  // new on each call, so a push that has not committed does not show.
  std::string one(const std::string& sql, const std::vector<std::string>& params = {}) {
    Session s(conninfo());
    const auto rows = s.query(sql, params);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
  }

  std::string db_;
};

TEST_F(CentralTest, InitTwiceKeepsTheSchemaAndItsData) {
  CentralStore(conninfo(kNorthRole)).push(dayOf("North", "2026-03-01", "40.0"));
  CentralStore again(conninfo());
  again.init();
  again.init();
  EXPECT_EQ(one("SELECT string_agg(version::text, ',') FROM ordavo.schema_version"), "1");
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.entries"), "9");
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.branches"), "2");
}

// The desk prepares the store before its first push, as its own role: with
// the schema there that changes nothing and the push goes through; without
// it the desk cannot make it and says so.
TEST_F(CentralTest, ADeskRoleLeavesTheSchemaToItsOwner) {
  CentralStore desk(conninfo(kNorthRole));
  EXPECT_NO_THROW(desk.init());
  EXPECT_EQ(desk.push(dayOf("North", "2026-03-01", "40.0")).stored, 9u);
  EXPECT_EQ(one("SELECT string_agg(version::text, ',') FROM ordavo.schema_version"), "1");

  Session admin(cluster->conninfo());
  admin.query("DROP DATABASE IF EXISTS t_bare");
  admin.query("CREATE DATABASE t_bare");
  // The desk role may connect to the empty database but not build the schema there. The temporary
  // store is gone by the end of the statement, which matters because PostgreSQL will not drop a
  // database that is still in use.
  EXPECT_THROW(CentralStore(cluster->conninfo(kNorthRole, "t_bare")).init(), CentralError);
  admin.query("DROP DATABASE t_bare");
}

TEST_F(CentralTest, TheRollUpEqualsTheDesksOwnDayTotals) {
  struct Pushed {
    std::string branch, role, date, total;
  };
  // Ordered by branch and then date, as the Days sheet is compared row by row. A negative and a
  // zero total are included, and each branch lacks one date of the range.
  const std::vector<Pushed> days = {
      {"North", kNorthRole, "2026-03-01", "410.0"}, {"North", kNorthRole, "2026-03-02", "-20.5"},
      {"North", kNorthRole, "2026-03-04", "0"},     {"South", kSouthRole, "2026-03-01", "1250.25"},
      {"South", kSouthRole, "2026-03-02", "300.0"}, {"South", kSouthRole, "2026-03-03", "75.0"},
  };
  for (const Pushed& p : days) {
    const PushOutcome o = CentralStore(conninfo(p.role)).push(dayOf(p.branch, p.date, p.total));
    EXPECT_EQ(o.stored, 9u);
  }

  Session s(conninfo(PgCluster::kSuperuser));
  QTemporaryDir dir;
  // The plan is written to a workbook file and read back, so the checks cover what a reader of the
  // file would find.
  const QString path = writeWorkbook(central::rollup(s, "2026-03-01", "2026-03-04"), dir.path());
  const testing::Workbook book = testing::readWorkbook(path);
  ASSERT_EQ(book.names, (std::vector<std::string>{"Days", "Teachers", "Months", "Missing Days"}));

  const testing::Rows& rows = book["Days"];
  ASSERT_EQ(rows.size(), days.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Branch", "Date", "Earnings", "Entries", "Sessions",
                                               "Attendances", "Book Sales", "Code Sales"}));
  for (std::size_t i = 0; i < days.size(); ++i) {
    // Two sessions with a stage and one private lesson; three attendances
    // less one given back; two books less one returned.
    EXPECT_EQ(rows[i + 1], (std::vector<std::string>{days[i].branch, days[i].date, days[i].total, "9",
                                                     "3", "2", "1", "1"}));
  }
  const testing::Rows& months = book["Months"];
  ASSERT_EQ(months.size(), 3u);
  // 410.0 - 20.5 + 0 = 389.5 for North over its three days; South has 1250.25 + 300.0 + 75.0 =
  // 1625.25.
  EXPECT_EQ(months[1][0] + " " + months[1][1] + " " + months[1][2] + " " + months[1][3],
            "North 2026-03 3 389.5");
  EXPECT_EQ(months[2][0] + " " + months[2][1] + " " + months[2][2] + " " + months[2][3],
            "South 2026-03 3 1625.25");
  // Mr Samy: four attendances at 50 (two per day at each branch, less none).
  const testing::Rows& teachers = book["Teachers"];
  ASSERT_EQ(teachers.size(), 3u);
  // Six branch days in all: 2 branches, 6 x 2 = 12 attendances, 12 x 50 = 600, 6 x (2 - 1) = 6
  // books and no codes.
  EXPECT_EQ(teachers[1], (std::vector<std::string>{"Mr Samy", "2", "12", "600", "6", "0"}));
  // The gaps are judged against the range asked for, so South's 2026-03-04 is missing although it
  // comes after its last pushed day.
  EXPECT_EQ(book["Missing Days"],
            (testing::Rows{{"Branch", "Date"}, {"North", "2026-03-03"}, {"South", "2026-03-04"}}));

  // One branch alone.
  const testing::Workbook south =
      testing::readWorkbook(writeWorkbook(central::rollup(s, "2026-03-02", "2026-03-04", "South"), dir.path()));
  // A header and South's two days, 2026-03-02 and 2026-03-03; the teacher's branch count falls to
  // 1.
  ASSERT_EQ(south["Days"].size(), 3u);
  EXPECT_EQ(south["Days"][1][2], "300.0");
  EXPECT_EQ(south["Teachers"][1][1], "1");
}

// The teachers' sheet takes whole months from the monthly summary and the
// days around them from the daily one: every range counts each day once.
TEST_F(CentralTest, TeachersCountEachDayOfTheRangeOnce) {
  CentralStore desk(conninfo(kNorthRole));
  // The dates sit on the edges of months, where adding up both summaries could count a day twice
  // or drop it.
  for (const char* date : {"2026-01-31", "2026-02-01", "2026-02-28", "2026-03-01", "2026-03-31", "2026-04-01"}) {
    desk.push(dayOf("North", date, "1"));
  }
  struct Case {
    const char* from;
    const char* to;
    int days;  // pushed days in the range
  };
  // From 2026-02-02 to 2026-03-31, for example, February is only partly covered and March is
  // whole: 02-28, 03-01 and 03-31 make 3 days. From 2026-01-15 to 2026-02-14 no month is whole,
  // and 01-31 and 02-01 make 2.
  const Case cases[] = {
      {"2026-01-01", "2026-12-31", 6}, {"2026-02-01", "2026-03-31", 4}, {"2026-01-31", "2026-04-01", 6},
      {"2026-02-02", "2026-03-31", 3}, {"2026-02-01", "2026-02-28", 2}, {"2026-02-02", "2026-02-27", 0},
      {"2026-02-28", "2026-03-01", 2}, {"2026-03-01", "2026-03-01", 1}, {"2026-01-15", "2026-02-14", 2},
  };
  Session s(conninfo());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const WorkbookPlan plan = central::rollup(s, c.from, c.to, "", central::RollupSheets::Teachers);
    ASSERT_EQ(plan.sheets.size(), 1u);
    const auto& rows = plan.sheets[0].rows;
    // With no pushed day in the range the sheet is its header alone, not teachers with zeros.
    if (c.days == 0) {
      EXPECT_EQ(rows.size(), 1u);
      continue;
    }
    ASSERT_EQ(rows.size(), 3u);
    // Mr Samy: two attendances at 50 and one book net, a day.
    EXPECT_EQ(rows[1], (WorkbookRow{"Mr Samy", "1", std::to_string(2 * c.days),
                                    std::to_string(100 * c.days), std::to_string(c.days), "0"}));
  }
}

TEST_F(CentralTest, TextsArriveAsTheDeskStoredThem) {
  CentralDay d = dayOf("North", "2026-03-01", "1");
  d.entries.resize(1);
  // Tabs, line breaks and backslashes have a meaning in PostgreSQL's COPY text format. The
  // backslash followed by the letter n must also come back as two characters, not as a line break.
  d.entries[0].studentName = "Mona\tAdel\\n\nback\\slash\r";
  d.entries[0].teacher = "مستر سامي";
  CentralStore(conninfo(kNorthRole)).push(d);
  EXPECT_EQ(one("SELECT student_name FROM ordavo.entries"), d.entries[0].studentName);
  EXPECT_EQ(one("SELECT teacher FROM ordavo.entries"), d.entries[0].teacher);
}

TEST_F(CentralTest, ADayPushedTwiceIsStoredOnce) {
  const CentralDay d = dayOf("North", "2026-03-01", "410.0");
  CentralStore desk(conninfo(kNorthRole));
  EXPECT_EQ(desk.push(d).stored, 9u);
  const PushOutcome again = desk.push(d);
  EXPECT_EQ(again.stored, 0u);
  EXPECT_EQ(again.already, 9u);
  EXPECT_EQ(again.conflicts, 0u);
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.entries"), "9");
  EXPECT_EQ(one("SELECT count(*) || ' ' || sum(total) FROM ordavo.days"), "1 410.0");
  // The summaries counted each entry once.
  EXPECT_EQ(one("SELECT sum(entries) || ' ' || sum(price) FROM ordavo.daily_summary"), "9 850");
  // 50 + 50 + 80 + 80 + 20 + 20 + 100 + 150 + 300 = 850: returns are added at their own price, not
  // taken off.
  EXPECT_EQ(one("SELECT sum(entries) || ' ' || sum(price) FROM ordavo.monthly_summary"), "9 850");
}

TEST_F(CentralTest, ALaterCloseOfTheSameDateAddsItsEntriesAndTotal) {
  CentralStore desk(conninfo(kNorthRole));
  CentralDay morning = dayOf("North", "2026-03-01", "40.0");
  // The first five entries have the same keys as in the evening's day, so the evening push has
  // four new ones to store.
  morning.entries.resize(5);
  desk.push(morning);
  CentralDay evening = dayOf("North", "2026-03-01", "410.0");
  // Later than the 21:10:00 that dayOf gives the morning. When the morning is pushed again, its
  // 40.0 must not replace the evening's 410.0.
  evening.closedAt = "2026-03-01 22:00:00";
  EXPECT_EQ(desk.push(evening).stored, 4u);
  // The morning's close arriving late changes nothing.
  desk.push(morning);
  EXPECT_EQ(one("SELECT total || ' ' || entries FROM ordavo.days"), "410.0 9");
  EXPECT_EQ(one("SELECT sum(entries) FROM ordavo.daily_summary"), "9");
}

// A push stopped after each of its steps leaves nothing behind, and the
// same day pushed afterwards is stored whole.
TEST_F(CentralTest, APushCutShortStoresNothing) {
  for (const char* stopAt : {"copied", "stored", "summed"}) {
    SCOPED_TRACE(stopAt);
    const CentralDay d = dayOf("North", "2026-03-01", "410.0");
    std::fflush(nullptr);
    // The push runs in a child process so that it can die in the middle, as a desk losing power
    // would. The parent goes on to inspect the database.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        CentralStore desk(conninfo(kNorthRole));
        desk.setPushStepHook([stopAt](const char* step) {
          // _exit runs no destructors or exit handlers: the connection just drops with its
          // transaction open, and the child cannot shut down the cluster the parent still uses.
          if (std::string(step) == stopAt) _exit(0);
        });
        desk.push(d);
      } catch (...) {
      }
      // A thrown error or a step name that never comes up ends here too. Code 3 then fails the
      // parent's check for 0, instead of passing as a push that was stopped in time.
      _exit(3);  // the push ended without reaching its stop
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (const char* table : {"entries", "days", "daily_summary", "monthly_summary", "conflicts"}) {
      EXPECT_EQ(one(std::string("SELECT count(*) FROM ordavo.") + table), "0") << table;
    }
  }
  EXPECT_EQ(CentralStore(conninfo(kNorthRole)).push(dayOf("North", "2026-03-01", "410.0")).stored, 9u);
  EXPECT_EQ(one("SELECT sum(entries) FROM ordavo.daily_summary"), "9");
}

// The server ends the desk's connection between two pushes (a restart):
// the next push opens a new one and stores its day.
TEST_F(CentralTest, APushAfterTheServerDroppedTheConnectionGoesThrough) {
  CentralStore desk(conninfo(kNorthRole));
  desk.push(dayOf("North", "2026-03-01", "1"));
  Session admin(conninfo());
  // The role is shared by the databases of the cluster, so the query also names this test's
  // database.
  const auto ended = admin.query(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1 AND datname = $2",
      {kNorthRole, db_});
  // One ended connection shows that the desk had kept it open after its push; with none, the next
  // push would prove nothing about reconnecting.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(desk.push(dayOf("North", "2026-03-02", "1")).stored, 9u);
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.days"), "2");
}

TEST_F(CentralTest, ABranchWritesOnlyItsOwnRowsAndReportsOnlyRead) {
  CentralStore(conninfo(kSouthRole)).push(dayOf("South", "2026-03-01", "10"));

  CentralStore north(conninfo(kNorthRole));
  // Refused both for a date South has not sent and, in the next line, for one it has, so neither
  // adding nor overwriting gets through.
  EXPECT_THROW(north.push(dayOf("South", "2026-03-02", "10")), CentralError);
  EXPECT_THROW(north.push(dayOf("South", "2026-03-01", "99")), CentralError);
  // The connection stays usable after a refused push.
  EXPECT_EQ(north.push(dayOf("North", "2026-03-01", "10")).stored, 9u);

  {
    Session asNorth(conninfo(kNorthRole));
    // The tables hold 18 entries by now, but North counts only its own 9.
    EXPECT_EQ(asNorth.query("SELECT count(*) FROM ordavo.entries")[0][0], "9");
    // Another branch's rows are not even seen, so nothing is changed.
    EXPECT_EQ(asNorth.query("UPDATE ordavo.days SET total = 0 WHERE branch = 'South' RETURNING 1").size(), 0u);
    // Unlike the update above, which runs and touches no row, deleting and changing the branches
    // are refused with an error.
    EXPECT_THROW(asNorth.query("DELETE FROM ordavo.entries"), CentralError);
    EXPECT_THROW(asNorth.query("UPDATE ordavo.branches SET desk_role = 'ordavo_desk_north' "
                               "WHERE name = 'South'"),
                 CentralError);
  }
  EXPECT_EQ(one("SELECT string_agg(branch || ' ' || total, ',' ORDER BY branch) FROM ordavo.days"),
            "North 10,South 10");

  Session admin(conninfo());
  admin.query("CREATE ROLE head_office LOGIN IN ROLE ordavo_report");
  Session report(conninfo("head_office"));
  EXPECT_EQ(report.query("SELECT count(*) FROM ordavo.entries")[0][0], "18");
  EXPECT_THROW(report.query("DELETE FROM ordavo.days"), CentralError);
  EXPECT_THROW(CentralStore(conninfo("head_office")).push(dayOf("North", "2026-03-09", "1")), CentralError);
  // The role would outlive this test's database, and a repeated run would then fail at CREATE
  // ROLE.
  admin.query("DROP ROLE head_office");
}

TEST_F(CentralTest, AnEntryAgainWithOtherContentsIsKeptAside) {
  CentralStore desk(conninfo(kNorthRole));
  const CentralDay d = dayOf("North", "2026-03-01", "410.0");
  desk.push(d);
  CentralDay changed = d;
  // Entry 4 is the sale with key 10-0-0, stored at 20. Pushed a second time, the change is
  // reported as a conflict again but kept aside once, as the count of 1 below shows.
  changed.entries[4].price = "25";  // a book sale under the same key, at another share
  for (int i = 0; i < 2; ++i) {
    const PushOutcome o = desk.push(changed);
    EXPECT_EQ(o.stored, 0u);
    EXPECT_EQ(o.conflicts, 1u);
    EXPECT_EQ(o.already, 8u);
  }
  EXPECT_EQ(one("SELECT price FROM ordavo.entries WHERE entry_key = '10-0-0'"), "20");
  EXPECT_EQ(one("SELECT count(*) || ' ' || price FROM ordavo.conflicts GROUP BY price"), "1 25");

  // Two entries of one push under one key: the first is stored, the other kept aside.
  CentralDay twice = dayOf("North", "2026-03-02", "1");
  twice.entries[1].key = twice.entries[0].key;
  // Entries 0 and 1 differ in nothing but their key, so under one key they need another card id to
  // be in conflict.
  twice.entries[1].cardId = "2001";
  const PushOutcome o = desk.push(twice);
  EXPECT_EQ(o.stored, 8u);
  EXPECT_EQ(o.conflicts, 1u);

  Session s(conninfo());
  const auto branches = central::status(s);
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches[0].branch, "North");
  ASSERT_EQ(branches[0].conflicts.size(), 2u);
  EXPECT_EQ(branches[0].conflicts[0].key, "10-0-0");
  EXPECT_EQ(branches[0].conflicts[0].price, "25");
  EXPECT_EQ(branches[0].conflicts[1].key, "9-0-1");
  const std::string text = central::statusText(branches);
  // The two are the changed price of 10-0-0 and the second 9-0-1. South is listed as well, though
  // it never pushed a day.
  EXPECT_NE(text.find("2 conflicting entries kept aside"), std::string::npos) << text;
  EXPECT_NE(text.find("South: no day received"), std::string::npos) << text;
}

TEST_F(CentralTest, StatusNamesTheLastDayAndTheDaysMissingBetween) {
  CentralStore desk(conninfo(kNorthRole));
  for (const char* date : {"2026-02-27", "2026-03-01", "2026-03-04"}) desk.push(dayOf("North", date, "1"));
  Session s(conninfo());
  const auto branches = central::status(s);
  ASSERT_FALSE(branches.empty());
  EXPECT_EQ(branches[0].lastDay, "2026-03-04");
  // Only gaps between the first and the last received day count here, across the end of February
  // too.
  EXPECT_EQ(branches[0].missingDays,
            (std::vector<std::string>{"2026-02-28", "2026-03-02", "2026-03-03"}));
}

TEST_F(CentralTest, HistoryOfADeskFolderIsSentOnce) {
  QTemporaryDir dir;
  const std::string data = dir.path().toStdString() + "/velmora";
  {
    // The inner scope closes this store before pushHistory reads the folder.
    store::Store st(data);
    registerRecordAdapters(st.registry());
    store::Box& all = st.openBox("allhistory");
    store::Box& total = st.openBox("total");
    auto pack = [](std::string kind, std::string time, std::string price) {
      HistoryPack h;
      h.category = std::move(kind);
      h.studentId = "1007";
      h.teacher.name = "Mr Samy";
      h.price = std::move(price);
      h.stage = "First Prep";
      h.date = "01-03-2026";
      h.time = std::move(time);
      return store::Value::of(h);
    };
    all.put(store::Key("2026-03-01"), store::Value(store::List{pack("Sell Book", "9-0-0", "20"),
                                                               pack("Attend To Room", "9-0-1", "50")}));
    // Same time and contents as an entry of the day before, yet it is stored as a third entry: an
    // entry's key holds within its own day.
    all.put(store::Key("2026-03-02"), store::Value(store::List{pack("Sell Book", "9-0-0", "20")}));
    // This box is keyed day first, unlike allhistory, so the two forms must be matched up. The
    // second day has no total and arrives as 0.
    total.put(store::Key("01-03-2026"), store::Value(std::string("20.0")));
  }
  CentralStore admin(conninfo());
  central::HistoryPushed first = central::pushHistory(admin, data, "North");
  EXPECT_EQ(first.days, 2u);
  EXPECT_EQ(first.entries.stored, 3u);
  central::HistoryPushed second = central::pushHistory(admin, data, "North");
  EXPECT_EQ(second.days, 2u);
  EXPECT_EQ(second.entries.stored, 0u);
  EXPECT_EQ(second.entries.already, 3u);
  EXPECT_EQ(one("SELECT string_agg(date || ' ' || total, ',' ORDER BY date) FROM ordavo.days"),
            "2026-03-01 20.0,2026-03-02 0");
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
  // A cluster that is thrown away needs no protection against a crash, so waiting for the disk is
  // turned off to save time.
  if (const std::string why = pg.start("-c fsync=off"); !why.empty()) {
    std::cerr << "The test cluster did not start: " << why << '\n';
    return 1;
  }
  ordavo::cluster = &pg;
  // The result is kept so that the cluster can be stopped before the program returns it.
  const int rc = RUN_ALL_TESTS();
  pg.stop();
  return rc;
}
