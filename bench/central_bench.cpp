/*
 * Measures a central store on a PostgreSQL cluster started for the run: first the push of one
 * closed day, then a month's roll-up against a plain GROUP BY over the same entries. benchDay()
 * builds the days that are pushed through CentralStore. Those rows are then deleted, and SQL fills
 * the tables with a far larger set in bulk, entries first and the summaries derived from them.
 * medianMs() times the queries, and the figures and the goals met go out as one JSON line.
 */
#include "central_bench.h"

#include <iostream>
#include <string>
#include <vector>

#include "central_admin.h"
#include "classes/branches/server.h"
#include "pg_cluster.h"
#include "util.h"

namespace ordavo::bench {

namespace {

// A desk's day: ten teachers with three stages each, mostly attendances,
// some book and code sales and a few returns.
CentralDay benchDay(const std::string& branch, const std::string& date, int entries, Rng& rng) {
  static const std::vector<std::string> stages = {"First Prep", "Second Prep", "Third Prep",
                                                  "First Secondry", "Second Secondry", "Third Secondry"};
  CentralDay d{branch, date, "0", date + " 21:00:00", {}};
  double total = 0;
  for (int i = 0; i < entries; ++i) {
    const int teacher = rng.below(10);
    const int roll = rng.below(100);
    CentralEntry e;
    // Entries are 90 seconds apart, which keeps their keys distinct: 400 of them run from 08:00:00
    // to 17:58:30.
    e.key = clock12(8 * 3600 + i * 90, '-');
    e.cardId = rng.digits(5);
    e.studentName = "Student " + e.cardId;
    e.teacher = "Teacher " + std::to_string(teacher);
    // A teacher has three neighbouring stages, wrapping at the end of the list: teacher 5 gets
    // Third Secondry, First Prep and Second Prep.
    e.stage = stages[static_cast<std::size_t>((teacher + rng.below(3)) % 6)];
    e.user = "desk";
    // The roll runs from 0 to 99, so the limits give 80% attendances, 8% book sales, 7% code
    // sales, 3% returned attendances and 2% returned books. The bulk INSERT in centralBench()
    // repeats these limits and prices; change both together.
    if (roll < 80) {
      e.kind = "Attend To Room";
      e.price = "50";
    } else if (roll < 88) {
      e.kind = "Sell Book";
      e.price = "30";
      e.centerShare = "30";
      total += 30;
    } else if (roll < 95) {
      e.kind = "Sell Code";
      e.price = "120";
    } else if (roll < 98) {
      e.kind = "Return Attend From Room";
      e.price = "50";
    } else {
      e.kind = "Return Book";
      e.price = "100";
      e.centerShare = "30";
      total -= 30;
    }
    d.entries.push_back(std::move(e));
  }
  // The total is the center's share of books sold less books returned: 32 sales and 8 returns at
  // 30 give "720.0".
  d.total = std::to_string(static_cast<long>(total)) + ".0";
  return d;
}

template <class F>
double medianMs(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    t.push_back(msSince(t0));
  }
  return median(t);
}

// The same per branch per day figures as the roll-up's Days sheet, counted
// straight from the entries.
constexpr const char* kPlainGroupBy = R"SQL(
  SELECT branch, date, count(*),
         count(*) FILTER (WHERE kind = 'Attend To Room' AND stage <> '')
           - count(*) FILTER (WHERE kind = 'Return Attend From Room'),
         count(*) FILTER (WHERE kind = 'Sell Book') - count(*) FILTER (WHERE kind = 'Return Book'),
         count(*) FILTER (WHERE kind = 'Sell Code') - count(*) FILTER (WHERE kind = 'Return Code'),
         count(DISTINCT (teacher, stage)) FILTER (WHERE kind = 'Attend To Room' AND stage <> '')
  FROM ordavo.entries WHERE date BETWEEN $1::date AND $2::date
  GROUP BY branch, date)SQL";

}  // namespace

int centralBench(const CentralOptions& o) {
  testing::PgCluster pg;
  if (!pg.unavailable().empty()) {
    // A missing server gets its own exit code, so a caller can tell a skipped run from a cluster
    // that failed to start, which returns 1.
    std::cerr << "ordavo-bench central: " << pg.unavailable() << '\n';
    return kCentralSkipped;
  }
  if (const std::string why = pg.start(); !why.empty()) {
    std::cerr << "ordavo-bench central: " << why << '\n';
    return 1;
  }
  Json out;
  {
    central::Session admin(pg.conninfo());
    admin.query("CREATE DATABASE bench");
  }
  const std::string owner = pg.conninfo("", "bench");
  // The database is new, so init() has to come before the branch is added and before the queries
  // on the ordavo tables.
  CentralStore(owner).init();
  central::Session s(owner);
  central::addBranch(s, "B00", "ordavo_desk_b00");

  // One day's push from a desk, on the local socket, synced as the server
  // syncs every commit.
  Rng rng(20);
  CentralStore desk(pg.conninfo("ordavo_desk_b00", "bench"));
  std::vector<double> pushes;
  // The first three pushes are warm-up and are not recorded; with 5 runs, 13 days are pushed and
  // 10 timed. Each push has a new date, and its day is built before the timer starts.
  for (int i = 0; i < 3 + o.runs * 2; ++i) {
    const CentralDay day = benchDay("B00", yyyyMMdd(addDays({2024, 1, 1}, i)), 400, rng);
    const auto t0 = Clock::now();
    const PushOutcome r = desk.push(day);
    if (i >= 3) pushes.push_back(msSince(t0));
    if (r.stored != 400) throw CentralError("a bench day was not stored whole");
  }
  const double pushMs = median(pushes);
  out.field("central_push_day_ms", pushMs, 1).field("central_push_day_entries", 400);
  // Removes the pushed days, so that the row counts reported later cover the generated data alone.
  s.query("DELETE FROM ordavo.entries");
  s.query("DELETE FROM ordavo.daily_summary");
  s.query("DELETE FROM ordavo.monthly_summary");
  s.query("DELETE FROM ordavo.days");

  // Years of branches' days, made on the server: pushing 18,000 days one by
  // one would take most of an hour. The summary rows and the days' counts
  // are then made with the same grouping as a push makes them.
  const std::string last = yyyyMMdd(addDays({2025, 1, 1}, o.days - 1));
  std::cerr << "generating " << o.branches << " branches x " << o.days << " days x " << o.entriesPerDay
            << " entries ...\n";
  const auto g0 = Clock::now();
  // The summaries are made below in one pass, not by the push's trigger.
  s.query("ALTER TABLE ordavo.entries DISABLE TRIGGER summed");
  // Teacher and kind come from arithmetic on the entry number e and branch number b, so the data
  // is the same in each run. For b = 1 and e = 1, t is 8 and r is 60: an attendance with Teacher 8
  // in the fourth stage, First Secondry. As 53 and 100 share no factor, any 100 consecutive
  // entries hit each r once, so 400 entries hold 320 attendances, 32 book sales, 28 code sales, 12
  // returned attendances and 8 returned books. The defaults make 7,300,000 rows.
  s.query(R"SQL(
    INSERT INTO ordavo.entries
    SELECT 'B' || lpad(b::text, 2, '0'), d::date, e::text,
           CASE WHEN r < 80 THEN 'Attend To Room' WHEN r < 88 THEN 'Sell Book'
                WHEN r < 95 THEN 'Sell Code' WHEN r < 98 THEN 'Return Attend From Room'
                ELSE 'Return Book' END,
           (10000 + e)::text, 'Student ' || e, 'Teacher ' || t,
           (ARRAY['First Prep','Second Prep','Third Prep','First Secondry','Second Secondry',
                  'Third Secondry'])[1 + (t + e % 3) % 6],
           CASE WHEN r < 80 THEN '50' WHEN r < 88 THEN '30' WHEN r < 95 THEN '120'
                WHEN r < 98 THEN '50' ELSE '100' END,
           CASE WHEN r >= 80 AND r < 88 OR r >= 98 THEN '30' ELSE '' END,
           'desk'
    FROM generate_series(1, $1::int) b,
         generate_series('2025-01-01'::date, $2::date, interval '1 day') d,
         LATERAL (SELECT e, (e * 37 + b * 11) % 10 AS t, (e * 53 + b * 7) % 100 AS r
                  FROM generate_series(1, $3::int) e) x)SQL",
          {std::to_string(o.branches), last, std::to_string(o.entriesPerDay)});
  s.query(R"SQL(
    INSERT INTO ordavo.daily_summary
    SELECT branch, date, teacher, stage, kind, count(*), sum(ordavo.amount(price)),
           sum(ordavo.amount(center_share))
    FROM ordavo.entries GROUP BY branch, date, teacher, stage, kind)SQL");
  // Built from the daily rows rather than the entries, so it must follow the insert above and has
  // far fewer rows to read.
  s.query(R"SQL(
    INSERT INTO ordavo.monthly_summary
    SELECT branch, date_trunc('month', date)::date, teacher, stage, kind, sum(entries), sum(price),
           sum(center_share)
    FROM ordavo.daily_summary GROUP BY 1, 2, 3, 4, 5)SQL");
  // A filtered sum is NULL when no row matches, and NULL would wipe out the whole difference,
  // hence the coalesce on the returns. With 400 entries a day this gives a total of 720, 308
  // attendances, 24 book sales and 28 code sales.
  s.query(R"SQL(
    INSERT INTO ordavo.days (branch, date, total, entries, closed_at, sessions, attendances,
                             book_sales, code_sales)
    SELECT branch, date, sum(center_share) FILTER (WHERE kind = 'Sell Book')
                         - coalesce(sum(center_share) FILTER (WHERE kind = 'Return Book'), 0),
           sum(entries), date + time '21:00',
           count(DISTINCT (teacher, stage)) FILTER (WHERE kind = 'Attend To Room'),
           sum(entries) FILTER (WHERE kind = 'Attend To Room')
             - coalesce(sum(entries) FILTER (WHERE kind = 'Return Attend From Room'), 0),
           sum(entries) FILTER (WHERE kind = 'Sell Book')
             - coalesce(sum(entries) FILTER (WHERE kind = 'Return Book'), 0),
           coalesce(sum(entries) FILTER (WHERE kind = 'Sell Code'), 0)
    FROM ordavo.daily_summary GROUP BY branch, date)SQL");
  s.query("ALTER TABLE ordavo.entries ENABLE TRIGGER summed");
  // After a bulk load the planner needs fresh statistics, and vacuuming now keeps that work out of
  // the timed queries. VACUUM cannot run inside a transaction block, so these stay separate
  // statements.
  s.query("VACUUM ANALYZE ordavo.entries");
  s.query("VACUUM ANALYZE ordavo.daily_summary");
  s.query("VACUUM ANALYZE ordavo.days");
  s.query("VACUUM ANALYZE ordavo.monthly_summary");
  const double generateS = msSince(g0) / 1000.0;
  const std::string entries = s.query("SELECT count(*) FROM ordavo.entries")[0][0];
  const std::string summaries = s.query("SELECT count(*) FROM ordavo.daily_summary")[0][0];

  // A month in the middle of the year: each measured once first, so both
  // read from memory. The per-branch report (Days, Months, Missing Days)
  // is the figure; the teachers' sheet and the whole workbook are given
  // beside it.
  const std::string from = "2025-06-01", to = "2025-06-30";
  central::rollup(s, from, to);
  s.query(kPlainGroupBy, {from, to});
  std::size_t dayRows = 0;
  const double rollupMs = medianMs(o.runs, [&] {
    // The row count includes one row that is not a day, taken off when the figure is printed. That
    // subtraction needs at least one run, as dayRows starts at 0.
    dayRows = central::rollup(s, from, to, "", central::RollupSheets::Branches).sheets[0].rows.size();
  });
  const double teachersMs =
      medianMs(o.runs, [&] { central::rollup(s, from, to, "", central::RollupSheets::Teachers); });
  const double workbookMs = medianMs(o.runs, [&] { central::rollup(s, from, to); });
  const double groupByMs = medianMs(o.runs, [&] { s.query(kPlainGroupBy, {from, to}); });
  const double ratio = rollupMs / groupByMs;

  out.field("central_generate_s", generateS, 1)
      .field("central_entries", static_cast<std::uint64_t>(std::stoull(entries)))
      .field("central_summary_rows", static_cast<std::uint64_t>(std::stoull(summaries)))
      .field("central_rollup_month_ms", rollupMs, 1)
      .field("central_rollup_month_day_rows", static_cast<std::uint64_t>(dayRows - 1))
      .field("central_rollup_month_teachers_ms", teachersMs, 1)
      .field("central_rollup_month_workbook_ms", workbookMs, 1)
      .field("central_groupby_month_ms", groupByMs, 1)
      .field("central_rollup_ratio_to_groupby", ratio, 3);
  Json goals;
  // Missed goals show up in the JSON alone; the exit code stays 0.
  goals.field("central_push_day_ms_under_100", pushMs < 100)
      .field("central_rollup_month_ms_under_200", rollupMs < 200)
      .field("central_rollup_ratio_at_most_0_1", ratio <= 0.1);
  out.object("central_goals_met", goals);
  std::cout << out.str() << '\n';
  pg.stop();
  return 0;
}

}  // namespace ordavo::bench
