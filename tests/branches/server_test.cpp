// The central store against a real PostgreSQL server: a throwaway cluster
// for the whole program, a fresh database for each test.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "../classes/read_back.h"
#include "adapters/adapters.h"
#include "adapters/records.h"
#include "central_admin.h"
#include "classes/branches/server.h"
#include "classes/common/variables.h"
#include "pg_cluster.h"
#include "store/error.h"
#include "store/store.h"

namespace ordavo {
namespace {

using central::Session;
using testing::PgCluster;

PgCluster* cluster = nullptr;

constexpr const char* kNorthRole = "ordavo_desk_north";
constexpr const char* kSouthRole = "ordavo_desk_south";

CentralEntry entry(std::string key, std::string kind, std::string teacher, std::string stage,
                   std::string price, std::string share = "") {
  return {std::move(key), std::move(kind), "1007", "Mona Adel", std::move(teacher), std::move(stage),
          std::move(price), std::move(share), "desk"};
}

// A day of a branch: attendances to two teachers' sessions, a returned
// attendance, two books sold and one taken back, a code, a private lesson.
CentralDay dayOf(const std::string& branch, const std::string& date, const std::string& total) {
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
    for (char& c : db_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Session admin(cluster->conninfo());
    admin.query("DROP DATABASE IF EXISTS " + db_);
    admin.query("CREATE DATABASE " + db_);
    CentralStore(conninfo()).init();
    Session s(conninfo());
    central::addBranch(s, "North", kNorthRole);
    central::addBranch(s, "South", kSouthRole);
  }

  std::string conninfo(const std::string& user = "") const { return cluster->conninfo(user, db_); }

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
  EXPECT_EQ(one("SELECT string_agg(version::text, ',') FROM ordavo.schema_version"),
            std::to_string(CentralStore::schemaVersion()));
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
  EXPECT_EQ(one("SELECT string_agg(version::text, ',') FROM ordavo.schema_version"),
            std::to_string(CentralStore::schemaVersion()));

  Session admin(cluster->conninfo());
  admin.query("DROP DATABASE IF EXISTS t_bare");
  admin.query("CREATE DATABASE t_bare");
  EXPECT_THROW(CentralStore(cluster->conninfo(kNorthRole, "t_bare")).init(), CentralError);
  admin.query("DROP DATABASE t_bare");
}

TEST_F(CentralTest, TheRollUpEqualsTheDesksOwnDayTotals) {
  struct Pushed {
    std::string branch, role, date, total;
  };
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
  const QString path = writeWorkbook(central::rollup(s, "2026-03-01", "2026-03-04"), dir.path());
  const testing::Workbook book = testing::readWorkbook(path);
  ASSERT_EQ(book.names, (std::vector<std::string>{"Days", "Teachers", "Months", "Missing Days", "Charts"}));

  // Read back as openpyxl gives them: whole numbers bare, dates as midnight.
  const testing::Rows& rows = book["Days"];
  ASSERT_EQ(rows.size(), days.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Branch", "Date", "Earnings", "Entries", "Sessions",
                                               "Attendances", "Book Sales", "Code Sales", "Counted",
                                               "Difference"}));
  const std::vector<std::string> totals = {"410", "-20.5", "0", "1250.25", "300", "75"};
  for (std::size_t i = 0; i < days.size(); ++i) {
    // Two sessions with a stage and one private lesson; three attendances
    // less one given back; two books less one returned; no cash count (its
    // difference an empty cell, which the reader leaves off).
    EXPECT_EQ(rows[i + 1], (std::vector<std::string>{days[i].branch, days[i].date + " 00:00:00", totals[i],
                                                     "9", "3", "2", "1", "1", "not counted"}));
  }
  const testing::Rows& months = book["Months"];
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[1][0] + " " + months[1][1] + " " + months[1][2] + " " + months[1][3],
            "North 2026-03-01 00:00:00 3 389.5");
  EXPECT_EQ(months[2][0] + " " + months[2][1] + " " + months[2][2] + " " + months[2][3],
            "South 2026-03-01 00:00:00 3 1625.25");
  // Mr Samy: four attendances at 50 (two per day at each branch, less none);
  // the center kept 20 of each of two books a day, less the one returned.
  const testing::Rows& teachers = book["Teachers"];
  ASSERT_EQ(teachers.size(), 3u);
  EXPECT_EQ(teachers[1], (std::vector<std::string>{"Mr Samy", "2", "12", "600", "6", "0", "120"}));
  EXPECT_EQ(book["Missing Days"], (testing::Rows{{"Branch", "Date"},
                                                 {"North", "2026-03-03 00:00:00"},
                                                 {"South", "2026-03-04 00:00:00"}}));

  // One branch alone.
  const testing::Workbook south =
      testing::readWorkbook(writeWorkbook(central::rollup(s, "2026-03-02", "2026-03-04", "South"), dir.path()));
  ASSERT_EQ(south["Days"].size(), 3u);
  EXPECT_EQ(south["Days"][1][2], "300");
  EXPECT_EQ(south["Teachers"][1][1], "1");
}

// A range nobody sent a day in still writes: every sheet its header, the
// charts' sheet its tables' headers and no chart to draw.
TEST_F(CentralTest, ARangeWithoutDaysWritesHeadersAndNoCharts) {
  CentralStore(conninfo(kNorthRole)).push(dayOf("North", "2026-03-01", "40.0"));
  Session s(conninfo());
  const WorkbookPlan plan = central::rollup(s, "2025-01-01", "2025-01-31");
  ASSERT_EQ(plan.sheets.size(), 5u);
  EXPECT_EQ(plan.sheets[0].rows.size(), 1u);
  EXPECT_TRUE(plan.sheets.back().charts.empty());
  EXPECT_EQ(plan.sheets.back().rows.at(0), (WorkbookRow{"Date", "", "Month", "", "Teacher", "Center Share"}));
  QTemporaryDir dir;
  const testing::Workbook book = testing::readWorkbook(writeWorkbook(plan, dir.path()));
  EXPECT_EQ(book["Charts"], (testing::Rows{{"Date", "", "Month", "", "Teacher", "Center Share"}}));
}

// The teachers' sheet takes whole months from the monthly summary and the
// days around them from the daily one: every range counts each day once.
TEST_F(CentralTest, TeachersCountEachDayOfTheRangeOnce) {
  CentralStore desk(conninfo(kNorthRole));
  for (const char* date : {"2026-01-31", "2026-02-01", "2026-02-28", "2026-03-01", "2026-03-31", "2026-04-01"}) {
    desk.push(dayOf("North", date, "1"));
  }
  struct Case {
    const char* from;
    const char* to;
    int days;  // pushed days in the range
  };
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
    if (c.days == 0) {
      EXPECT_EQ(rows.size(), 1u);
      continue;
    }
    ASSERT_EQ(rows.size(), 3u);
    // Mr Samy: two attendances at 50 and one book net, a day.
    const auto n = [](int v) { return SheetCell::ofNumber(v); };
    EXPECT_EQ(rows[1], (WorkbookRow{"Mr Samy", n(1), n(2 * c.days), n(100 * c.days), n(c.days), n(0), n(20 * c.days)}));
  }
}

TEST_F(CentralTest, TextsArriveAsTheDeskStoredThem) {
  CentralDay d = dayOf("North", "2026-03-01", "1");
  d.entries.resize(1);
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
  EXPECT_EQ(one("SELECT sum(entries) || ' ' || sum(price) FROM ordavo.monthly_summary"), "9 850");
}

TEST_F(CentralTest, ALaterCloseOfTheSameDateAddsItsEntriesAndTotal) {
  CentralStore desk(conninfo(kNorthRole));
  CentralDay morning = dayOf("North", "2026-03-01", "40.0");
  morning.entries.resize(5);
  desk.push(morning);
  CentralDay evening = dayOf("North", "2026-03-01", "410.0");
  evening.closedAt = "2026-03-01 22:00:00";
  EXPECT_EQ(desk.push(evening).stored, 4u);
  // The morning's close arriving late changes nothing.
  desk.push(morning);
  EXPECT_EQ(one("SELECT total || ' ' || entries FROM ordavo.days"), "410.0 9");
  EXPECT_EQ(one("SELECT sum(entries) FROM ordavo.daily_summary"), "9");
}

// Each close brings the drawer's count; the day keeps its latest count (a
// later close that skipped it, or an earlier one arriving late, leaves it),
// and the roll-up shows it per day.
TEST_F(CentralTest, EachCloseBringsItsCashCountAndTheDayKeepsTheLatest) {
  CentralStore desk(conninfo(kNorthRole));
  CentralDay morning = dayOf("North", "2026-03-01", "410.0");
  morning.cash = {"390.0", "410.0", "-20.0", "mona"};
  desk.push(morning);
  EXPECT_EQ(one("SELECT counted || ' ' || expected || ' ' || difference || ' ' || counted_by FROM ordavo.closes"),
            "390.0 410.0 -20.0 mona");
  EXPECT_EQ(one("SELECT counted || ' ' || difference FROM ordavo.days"), "390.0 -20.0");

  CentralDay skipped = dayOf("North", "2026-03-01", "450.0");
  skipped.closedAt = "2026-03-01 22:00:00";
  desk.push(skipped);
  EXPECT_EQ(one("SELECT total || ' ' || counted || ' ' || difference FROM ordavo.days"), "450.0 390.0 -20.0");
  EXPECT_EQ(one("SELECT count(*) FILTER (WHERE counted IS NULL) || '/' || count(*) FROM ordavo.closes"), "1/2");

  CentralDay evening = dayOf("North", "2026-03-01", "480.0");
  evening.closedAt = "2026-03-01 23:00:00";
  evening.cash = {"485.5", "480.0", "5.5", "omar"};
  desk.push(evening);
  desk.push(morning);  // late again: the evening's count stays
  EXPECT_EQ(one("SELECT counted || ' ' || difference FROM ordavo.days"), "485.5 5.5");

  desk.push(dayOf("North", "2026-03-02", "10.0"));
  Session s(conninfo(PgCluster::kSuperuser));
  QTemporaryDir dir;
  const testing::Workbook book =
      testing::readWorkbook(writeWorkbook(central::rollup(s, "2026-03-01", "2026-03-02"), dir.path()));
  const testing::Rows& rows = book["Days"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows[1].end() - 2, rows[1].end()), (std::vector<std::string>{"485.5", "5.5"}));
  // Not counted: no difference (an empty cell, which the reader leaves off).
  ASSERT_EQ(rows[2].size(), rows[0].size() - 1);
  EXPECT_EQ(rows[2].back(), "not counted");
}

// A push stopped after each of its steps leaves nothing behind, and the
// same day pushed afterwards is stored whole.
TEST_F(CentralTest, APushCutShortStoresNothing) {
  for (const char* stopAt : {"copied", "stored", "summed"}) {
    SCOPED_TRACE(stopAt);
    const CentralDay d = dayOf("North", "2026-03-01", "410.0");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        CentralStore desk(conninfo(kNorthRole));
        desk.setPushStepHook([stopAt](const char* step) {
          if (std::string(step) == stopAt) _exit(0);
        });
        desk.push(d);
      } catch (...) {
      }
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
  const auto ended = admin.query(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1 AND datname = $2",
      {kNorthRole, db_});
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(desk.push(dayOf("North", "2026-03-02", "1")).stored, 9u);
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.days"), "2");
}

TEST_F(CentralTest, ABranchWritesOnlyItsOwnRowsAndReportsOnlyRead) {
  CentralStore(conninfo(kSouthRole)).push(dayOf("South", "2026-03-01", "10"));

  CentralStore north(conninfo(kNorthRole));
  EXPECT_THROW(north.push(dayOf("South", "2026-03-02", "10")), CentralError);
  EXPECT_THROW(north.push(dayOf("South", "2026-03-01", "99")), CentralError);
  // The connection stays usable after a refused push.
  EXPECT_EQ(north.push(dayOf("North", "2026-03-01", "10")).stored, 9u);

  {
    Session asNorth(conninfo(kNorthRole));
    EXPECT_EQ(asNorth.query("SELECT count(*) FROM ordavo.entries")[0][0], "9");
    // Another branch's rows are not even seen (and no desk changes a day).
    EXPECT_EQ(asNorth.query("SELECT count(*) FROM ordavo.days WHERE branch = 'South'")[0][0], "0");
    EXPECT_THROW(asNorth.query("UPDATE ordavo.days SET total = 0 WHERE branch = 'South'"), CentralError);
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
  admin.query("DROP ROLE head_office");
}

TEST_F(CentralTest, AnEntryAgainWithOtherContentsIsKeptAside) {
  CentralStore desk(conninfo(kNorthRole));
  const CentralDay d = dayOf("North", "2026-03-01", "410.0");
  desk.push(d);
  CentralDay changed = d;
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
  EXPECT_EQ(branches[0].missingDays,
            (std::vector<std::string>{"2026-02-28", "2026-03-02", "2026-03-03"}));
}

// A desk's data folder: two saved days, the first with its total, and the
// student holding card 1007.
void makeDeskFolder(const std::string& data) {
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
  all.put(store::Key("2026-03-02"), store::Value(store::List{pack("Sell Book", "9-0-0", "20")}));
  total.put(store::Key("01-03-2026"), store::Value(std::string("20.0")));
  Student mona;
  mona.name = "Mona Adel";
  mona.cardId = "1007";
  st.openBox("students").put(store::Key("0100"), store::Value::of(mona));
}

// Sent from the folder, each entry names its student as the desk's own push
// does; sent again it stores nothing. While the desk has the folder open
// nothing is sent.
TEST_F(CentralTest, HistoryOfADeskFolderIsSentOnceWithItsStudents) {
  QTemporaryDir dir;
  const std::string data = dir.path().toStdString() + "/velmora";
  makeDeskFolder(data);
  CentralStore admin(conninfo());
  {
    const auto desk = openDataStore(data, [](const std::string&) {});
    EXPECT_THROW(central::pushHistory(admin, data, "North"), store::StoreError);
  }
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.entries"), "0");

  central::HistoryPushed first = central::pushHistory(admin, data, "North");
  EXPECT_EQ(first.days, 2u);
  EXPECT_EQ(first.entries.stored, 3u);
  EXPECT_EQ(one("SELECT string_agg(DISTINCT student_name, ',') FROM ordavo.entries"), "Mona Adel");
  central::HistoryPushed second = central::pushHistory(admin, data, "North");
  EXPECT_EQ(second.days, 2u);
  EXPECT_EQ(second.entries.stored, 0u);
  EXPECT_EQ(second.entries.already, 3u);
  EXPECT_EQ(one("SELECT string_agg(date || ' ' || total, ',' ORDER BY date) FROM ordavo.days"),
            "2026-03-01 20.0,2026-03-02 0");
}

// The tool itself: push-history takes the branch from settings.txt in the
// current folder (the desk's working folder), or in --settings FOLDER, or
// from --branch; it refuses while the desk has the data folder open.
TEST_F(CentralTest, PushHistoryFindsTheBranchInTheSettingsFolder) {
  QTemporaryDir dir;
  const QString data = dir.path() + "/velmora";
  makeDeskFolder(data.toStdString());
  for (const char* branch : {"North", "South"}) {
    QDir(dir.path()).mkdir(QString::fromLatin1(branch));
    QFile f(dir.path() + "/" + branch + "/settings.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("127.0.0.1TessarEncoding9TessarEncodingsendTessarEncoding") + branch);
  }
  const QString conn = QString::fromStdString(conninfo());
  struct Run {
    QStringList args;
    int exitCode;
    const char* says;
  };
  auto tool = [&](const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir.path() + "/North");
    p.start(QStringLiteral(ORDAVO_CENTRAL_EXE), QStringList{"push-history", data, "--conn", conn} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return std::pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
  };
  const std::vector<Run> runs = {
      {{}, 0, "2 day(s) of North sent: 3 entries new"},
      {{"--settings", dir.path() + "/South"}, 0, "2 day(s) of South sent: 3 entries new"},
      {{"--settings", dir.path() + "/South", "--branch", "North"}, 0, "2 day(s) of North sent: 0 entries new, 3 already"},
      {{"--settings", dir.path()}, 1, "settings.txt names none"},
  };
  for (const Run& r : runs) {
    const auto [code, out] = tool(r.args);
    EXPECT_EQ(code, r.exitCode) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromLatin1(r.says))) << out.toStdString();
  }
  {
    const auto desk = openDataStore(data.toStdString(), [](const std::string&) {});
    const auto [code, out] = tool({});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("already open"))) << out.toStdString();
  }
  EXPECT_EQ(one("SELECT string_agg(branch || ' ' || entries, ',' ORDER BY branch, date) FROM ordavo.days"),
            "North 2,North 1,South 2,South 1");
}

// A desk role may insert its entries and push; it cannot change what the
// roll-ups read (the days and the summaries), neither directly nor by a
// close dated so late that no true one could outdo it. The honest push
// still goes, again is stored once, and a later close brings its total.
TEST_F(CentralTest, ADeskCannotRewriteWhatTheRollUpReads) {
  CentralStore desk(conninfo(kNorthRole));
  const CentralDay d = dayOf("North", "2026-03-01", "410.0");
  ASSERT_EQ(desk.push(d).stored, 9u);
  const auto held = [this] {
    return one(
        "SELECT (SELECT string_agg(concat_ws(' ', branch, date, total, entries, closed_at, sessions, "
        "attendances, book_sales, code_sales), ',') FROM ordavo.days) || ' | ' || "
        "(SELECT sum(entries) || ' ' || sum(price) || ' ' || sum(center_share) FROM ordavo.daily_summary) || ' | ' || "
        "(SELECT sum(entries) || ' ' || sum(price) || ' ' || sum(center_share) FROM ordavo.monthly_summary)");
  };
  const std::string before = held();
  ASSERT_EQ(before, "North 2026-03-01 410.0 9 2026-03-01 21:10:00 3 2 1 1 | 9 850 60 | 9 850 60");
  const char* const rewrites[] = {
      "UPDATE ordavo.days SET total = 999999, closed_at = '9999-12-31'",
      "UPDATE ordavo.daily_summary SET price = 999999",
      "UPDATE ordavo.monthly_summary SET entries = 0",
      "DELETE FROM ordavo.days",
      "DELETE FROM ordavo.daily_summary",
      "DELETE FROM ordavo.monthly_summary",
      "TRUNCATE ordavo.days",
      "INSERT INTO ordavo.days (branch, date, total, entries, closed_at) "
      "VALUES ('North', '2026-03-02', 999999, 0, '9999-12-31')",
      "INSERT INTO ordavo.daily_summary VALUES ('North', '2026-03-01', 'Mr X', 'First Prep', 'Sell Book', 1, 999999, 0)",
      "INSERT INTO ordavo.monthly_summary VALUES ('North', '2026-03-01', 'Mr X', 'First Prep', 'Sell Book', 1, 999999, 0)",
      "INSERT INTO ordavo.closes (branch, date, total, closed_at) VALUES ('North', '2026-03-01', 999999, '9999-12-31')",
      "UPDATE ordavo.closes SET total = 999999",
      "UPDATE ordavo.entries SET price = '999999'",
      "DELETE FROM ordavo.entries",
      "SELECT ordavo.count_day('North', '2026-03-01')",
  };
  {
    Session asNorth(conninfo(kNorthRole));
    for (const char* sql : rewrites) EXPECT_THROW(asNorth.query(sql), CentralError) << sql;
  }
  EXPECT_EQ(held(), before);
  Session owner(conninfo());
  EXPECT_EQ(central::rollup(owner, "2026-03-01", "2026-03-31").sheets[0].rows.at(1).at(2), SheetCell::ofNumber(410));

  const PushOutcome again = desk.push(d);
  EXPECT_EQ(again.stored, 0u);
  EXPECT_EQ(again.already, 9u);
  EXPECT_EQ(held(), before);
  CentralDay evening = d;
  evening.total = "460.0";
  evening.closedAt = "2026-03-01 23:30:00";
  desk.push(evening);
  EXPECT_EQ(one("SELECT total || ' ' || entries || ' ' || closed_at FROM ordavo.days"), "460.0 9 2026-03-01 23:30:00");
}

// A server set up by the earlier program (schema version 1, where a desk
// could change its days and summaries) is brought to the new rules by the
// owner's init: what it held stays, a desk may no longer rewrite it, and
// pushes go on as before. Until then a desk says the server needs it.
TEST_F(CentralTest, InitBringsAnOlderServerToTheNewRules) {
  Session admin(cluster->conninfo());
  admin.query("DROP DATABASE IF EXISTS t_upgrade");
  admin.query("CREATE DATABASE t_upgrade");
  const std::string owner = cluster->conninfo("", "t_upgrade");
  const std::string north = cluster->conninfo(kNorthRole, "t_upgrade");
  auto held = [&owner](const std::string& sql) {
    Session s(owner);
    return s.query(sql).at(0).at(0);
  };
  {
    CentralStore(owner).initTo(1);
    Session s(owner);
    central::addBranch(s, "North", kNorthRole);
    // As the earlier program's push left a day.
    s.query("INSERT INTO ordavo.days (branch, date, total, entries, closed_at) "
            "VALUES ('North', '2026-02-27', 75.0, 0, '2026-02-27 21:00')");
    Session asNorth(north);
    EXPECT_EQ(asNorth.query("UPDATE ordavo.days SET total = total RETURNING 1").size(), 1u)
        << "the earlier rules let a desk change its days";
  }
  try {
    CentralStore(north).init();
    ADD_FAILURE() << "a desk took a server older than it needs";
  } catch (const CentralError& e) {
    EXPECT_FALSE(e.refused());
    EXPECT_NE(std::string(e.what()).find("ordavo-central init"), std::string::npos) << e.what();
  }

  CentralStore(owner).init();
  EXPECT_EQ(held("SELECT string_agg(version::text, ',') FROM ordavo.schema_version"),
            std::to_string(CentralStore::schemaVersion()));
  {
    Session asNorth(north);
    EXPECT_THROW(asNorth.query("UPDATE ordavo.days SET total = 999999"), CentralError);
    EXPECT_THROW(asNorth.query("UPDATE ordavo.daily_summary SET price = 0"), CentralError);
    EXPECT_THROW(asNorth.query("DELETE FROM ordavo.monthly_summary"), CentralError);
  }
  {
    CentralStore desk(north);
    EXPECT_NO_THROW(desk.init());
    EXPECT_EQ(desk.push(dayOf("North", "2026-03-01", "410.0")).stored, 9u);
    EXPECT_EQ(desk.push(dayOf("North", "2026-03-01", "410.0")).already, 9u);
  }
  EXPECT_EQ(held("SELECT string_agg(date || ' ' || total || ' ' || entries, ',' ORDER BY date) FROM ordavo.days"),
            "2026-02-27 75.0 0,2026-03-01 410.0 9");
  EXPECT_EQ(held("SELECT sum(entries) || ' ' || sum(price) FROM ordavo.daily_summary"), "9 850");
  admin.query("DROP DATABASE t_upgrade WITH (FORCE)");
}

// A server that took closes before they brought a count is brought up to
// date by init: its days stay, not counted, and a desk's next close brings
// its count.
TEST_F(CentralTest, InitGivesAnOlderServerTheCashCount) {
  Session admin(cluster->conninfo());
  admin.query("DROP DATABASE IF EXISTS t_cash");
  admin.query("CREATE DATABASE t_cash");
  const std::string owner = cluster->conninfo("", "t_cash");
  const std::string north = cluster->conninfo(kNorthRole, "t_cash");
  {
    CentralStore(owner).initTo(2);
    Session s(owner);
    central::addBranch(s, "North", kNorthRole);
    s.query("INSERT INTO ordavo.closes (branch, date, total, closed_at) "
            "VALUES ('North', '2026-02-27', 75.0, '2026-02-27 21:00')");
  }
  EXPECT_THROW(CentralStore(north).init(), CentralError);
  CentralStore(owner).init();
  Session s(owner);
  EXPECT_EQ(s.query("SELECT max(version)::text FROM ordavo.schema_version").at(0).at(0),
            std::to_string(CentralStore::schemaVersion()));
  EXPECT_EQ(s.query("SELECT total || ' ' || (counted IS NULL) FROM ordavo.days").at(0).at(0), "75.0 true");
  CentralDay day = dayOf("North", "2026-02-27", "95.0");
  day.closedAt = "2026-02-27 22:00:00";
  day.cash = {"90", "95.0", "-5.0", "mona"};
  CentralStore(north).push(day);
  EXPECT_EQ(s.query("SELECT total || ' ' || counted || ' ' || difference FROM ordavo.days").at(0).at(0),
            "95.0 90 -5.0");
  admin.query("DROP DATABASE t_cash WITH (FORCE)");
}

// What the server refuses (another branch's rows, its own spelled another
// way, a close dated off its day) says so; a server not reached does not.
// Nothing of a refused push stays.
TEST_F(CentralTest, ARefusalIsToldApartFromAServerNotReached) {
  CentralDay offItsDay = dayOf("North", "2026-03-01", "1");
  offItsDay.closedAt = "2026-03-05 21:00:00";
  CentralDay noEntries = dayOf("north", "2026-03-02", "0");
  noEntries.entries.clear();
  struct Case {
    const char* name;
    std::string conninfo;
    CentralDay day;
    bool refused;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"the branch spelled another way", conninfo(kNorthRole), dayOf("north", "2026-03-01", "1"), true,
       "row-level security"},
      {"another branch", conninfo(kNorthRole), dayOf("South", "2026-03-01", "1"), true, "row-level security"},
      {"no entries, the branch spelled another way", conninfo(kNorthRole), noEntries, true, "row-level security"},
      {"closed days after its date", conninfo(kNorthRole), offItsDay, true, "closed_on_its_day"},
      {"no server there", "host=/nonexistent port=5432 dbname=centre user=desk", dayOf("North", "2026-03-01", "1"),
       false, "Cannot reach the central store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CentralStore(c.conninfo).push(c.day);
      ADD_FAILURE() << "stored";
    } catch (const CentralError& e) {
      EXPECT_EQ(e.refused(), c.refused) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  for (const char* table : {"entries", "days", "closes", "daily_summary", "conflicts"}) {
    EXPECT_EQ(one(std::string("SELECT count(*) FROM ordavo.") + table), "0") << table;
  }
}

// A server that takes the connection and never answers, and a push waiting
// for a lock the server itself would wait for without end: each push ends
// within the desk's own bound as a failure that may pass, and the next push
// goes through. With the server's lock timeout the push ends sooner.
TEST_F(CentralTest, AStalledServerEndsThePushWithinItsBound) {
  using Clock = std::chrono::steady_clock;
  const CentralLimits deskBoundOnly{10, 0, 0, 1500};  // no statement or lock timeout on the server
  auto stalls = [](CentralStore& desk, const CentralDay& day, const char* says) {
    const auto t0 = Clock::now();
    try {
      desk.push(day);
      ADD_FAILURE() << "stored";
    } catch (const CentralError& e) {
      EXPECT_FALSE(e.refused()) << e.what();
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
  };
  {
    testing::SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    CentralStore desk(silent.conninfo(), deskBoundOnly);
    stalls(desk, dayOf("North", "2026-03-01", "1"), "Cannot reach the central store: no answer within 1.5 s");
  }

  Session owner(conninfo());
  owner.query("BEGIN");
  owner.query("LOCK TABLE ordavo.closes IN ACCESS EXCLUSIVE MODE");
  CentralStore desk(conninfo(kNorthRole), deskBoundOnly);
  stalls(desk, dayOf("North", "2026-03-01", "410.0"), "no answer within 1.5 s");
  CentralStore serverBound(conninfo(kNorthRole), CentralLimits{10, 30000, 300, 20000});
  stalls(serverBound, dayOf("North", "2026-03-02", "1"), "lock timeout");
  owner.query("ROLLBACK");

  EXPECT_EQ(desk.push(dayOf("North", "2026-03-01", "410.0")).stored, 9u);
  EXPECT_EQ(serverBound.push(dayOf("North", "2026-03-02", "1")).stored, 9u);
  EXPECT_EQ(one("SELECT string_agg(date || ' ' || total || ' ' || entries, ',' ORDER BY date) FROM ordavo.days"),
            "2026-03-01 410.0 9,2026-03-02 1 9");
  EXPECT_EQ(one("SELECT sum(entries) FROM ordavo.daily_summary"), "18");
}

// Over TCP a desk and the tool need TLS. The test cluster has none: a TCP
// connection to it is refused, whatever sslmode the string asks for, while
// plain libpq without TLS gets in, so the server is there.
TEST_F(CentralTest, ATcpConnectionWithoutTlsIsRefused) {
  ASSERT_NE(cluster->tcpPort(), 0);
  const std::string tcp =
      "host=127.0.0.1 port=" + std::to_string(cluster->tcpPort()) + " dbname=" + db_ + " user=" + kNorthRole;
  for (const std::string& conninfo : {tcp, tcp + " sslmode=disable", tcp + " sslmode=prefer"}) {
    SCOPED_TRACE(conninfo);
    try {
      CentralStore(conninfo).push(dayOf("North", "2026-03-01", "1"));
      ADD_FAILURE() << "stored without TLS";
    } catch (const CentralError& e) {
      EXPECT_NE(std::string(e.what()).find("SSL"), std::string::npos) << e.what();
      EXPECT_FALSE(e.refused());
    }
    EXPECT_THROW(Session{conninfo}, CentralError);
  }
  PGconn* plain = PQconnectdb((tcp + " sslmode=disable").c_str());
  EXPECT_EQ(PQstatus(plain), CONNECTION_OK) << PQerrorMessage(plain);
  PQfinish(plain);
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.entries"), "0");
}

// A password in the connection string, in any form, is refused before
// anything is sent: this server would have let the desk in with it.
TEST_F(CentralTest, APasswordInTheConnectionStringIsNeverUsed) {
  const std::string where = "host=" + cluster->socketDir() + "&port=" + std::to_string(cluster->port());
  const std::vector<std::string> forms = {
      conninfo(kNorthRole) + " password=s3cret",
      std::string("postgresql://") + kNorthRole + ":s3cret@/" + db_ + "?" + where,
      "postgresql:///" + db_ + "?" + where + "&user=" + kNorthRole + "&password=s3cret",
  };
  for (const std::string& conninfo : forms) {
    SCOPED_TRACE(conninfo);
    EXPECT_THROW(CentralStore(conninfo).push(dayOf("North", "2026-03-01", "1")), CentralError);
    EXPECT_THROW(Session{conninfo}, CentralError);
  }
  EXPECT_EQ(one("SELECT count(*) FROM ordavo.entries"), "0");
  EXPECT_EQ(CentralStore(std::string("postgresql:///") + db_ + "?" + where + "&user=" + kNorthRole)
                .push(dayOf("North", "2026-03-01", "1"))
                .stored,
            9u)
      << "the same string without the password";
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
  if (const std::string why = pg.start("-c fsync=off", true); !why.empty()) {
    std::cerr << "The test cluster did not start: " << why << '\n';
    return 1;
  }
  ordavo::cluster = &pg;
  const int rc = RUN_ALL_TESTS();
  pg.stop();
  return rc;
}
