#include "central_admin.h"

#include <libpq-fe.h>

#include <QFile>
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <sstream>

#include "adapters/adapters.h"
#include "chart_board.h"
#include "store/store.h"

namespace ordavo::central {

Session::Session(const std::string& conninfo) {
  // The same rules as a desk's push: TLS over TCP, no password in the
  // string, a bounded connect.
  const CentralParams params(conninfo);
  pg_ = PQconnectdbParams(params.keywords(), params.values(), 0);
  if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
    std::string why = pg_ ? PQerrorMessage(pg_) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    if (pg_) PQfinish(pg_);
    pg_ = nullptr;
    throw CentralError("Cannot reach the central store: " + why);
  }
  PQsetNoticeProcessor(pg_, [](void*, const char*) {}, nullptr);
  query("SELECT pg_catalog.set_config('search_path', '', false)");
}

Session::~Session() {
  if (pg_) PQfinish(pg_);
}

std::vector<std::vector<std::string>> Session::query(const std::string& sql,
                                                     const std::vector<std::string>& params) {
  std::vector<const char*> values;
  // These pointers look into `params`, which outlives the call.
  for (const auto& p : params) values.push_back(p.c_str());
  // No parameter types are given, so the server infers them; that is why the date parameters carry
  // casts such as $1::date. The final 0 asks for results in text form.
  PGresult* r = PQexecParams(pg_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0);
  const ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    // Copied before PQclear, which frees the message along with the result.
    std::string why = PQresultErrorMessage(r);
    PQclear(r);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw CentralError(why);
  }
  // A command that returns no rows has zero tuples, so callers get an empty vector.
  std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(PQntuples(r)));
  for (int i = 0; i < PQntuples(r); ++i) {
    for (int j = 0; j < PQnfields(r); ++j) rows[static_cast<std::size_t>(i)].emplace_back(PQgetvalue(r, i, j));
  }
  PQclear(r);
  return rows;
}

std::string conninfoFor(const std::optional<std::string>& given, const QString& folder) {
  if (given) return *given;
  if (auto conf = centralConninfo(folder)) return *conf;
  throw CentralError("No connection given: pass --conn or put central.conf in " +
                     folder.toStdString());
}

// The role, its membership and the branch's row are written in one transaction, so a failure
// leaves none of them behind. It can be run again for the same branch: an existing role is not
// created twice, and the row is updated to the role given.
void addBranch(Session& s, const std::string& branch, const std::string& role) {
  if (branch.empty() || role.empty()) throw CentralError("A branch needs a name and a role");
  // CREATE ROLE and GRANT take no parameters for names, so the role has to go into the SQL text,
  // quoted as an identifier.
  char* quoted = PQescapeIdentifier(s.raw(), role.c_str(), role.size());
  if (!quoted) throw CentralError(PQerrorMessage(s.raw()));
  // Copied so that libpq's buffer can be freed before any statement that may throw.
  const std::string ident = quoted;
  PQfreemem(quoted);
  s.query("BEGIN");
  try {
    // Looks up the unquoted name, as the catalog holds it; `ident` would not match because of its
    // quotes.
    if (s.query("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", {role}).empty()) {
      s.query("CREATE ROLE " + ident + " LOGIN");
    }
    s.query("GRANT ordavo_desk TO " + ident);
    s.query(
        "INSERT INTO ordavo.branches (name, desk_role) VALUES ($1, $2) "
        "ON CONFLICT (name) DO UPDATE SET desk_role = excluded.desk_role",
        {branch, role});
    s.query("COMMIT");
  } catch (...) {
    // Sent with PQexec and not query(), so that a failing rollback does not throw and hide the
    // first error.
    PQclear(PQexec(s.raw(), "ROLLBACK"));
    throw;
  }
}

std::vector<BranchStatus> status(Session& s) {
  std::vector<BranchStatus> out;
  // UNION drops duplicates, so a registered branch that has also sent days is listed once. The
  // left join keeps a registered branch without days, whose first and last day then come back as
  // "".
  const auto branches = s.query(R"SQL(
    SELECT b.branch, coalesce(to_char(min(d.date), 'YYYY-MM-DD'), ''),
           coalesce(to_char(max(d.date), 'YYYY-MM-DD'), '')
    FROM (SELECT name AS branch FROM ordavo.branches
          UNION SELECT branch FROM ordavo.days) b
    LEFT JOIN ordavo.days d ON d.branch = b.branch
    GROUP BY b.branch ORDER BY b.branch)SQL");
  for (const auto& row : branches) {
    BranchStatus b{row[0], row[1], row[2], {}, {}};
    // Without a first day there is no span to search, and "" could not be cast to a date. With
    // days 1, 2 and 4 of a month received, the series runs from 1 to 4 and day 3 is returned.
    if (!b.firstDay.empty()) {
      for (const auto& m : s.query(R"SQL(
          SELECT to_char(g::date, 'YYYY-MM-DD')
          FROM pg_catalog.generate_series($2::date, $3::date, interval '1 day') g
          WHERE NOT EXISTS (SELECT 1 FROM ordavo.days d WHERE d.branch = $1 AND d.date = g::date)
          ORDER BY g)SQL",
                                   {b.branch, b.firstDay, b.lastDay})) {
        b.missingDays.push_back(m[0]);
      }
    }
    for (const auto& c : s.query(R"SQL(
        SELECT to_char(date, 'YYYY-MM-DD'), entry_key, kind, teacher, price,
               to_char(received_at, 'YYYY-MM-DD HH24:MI:SS')
        FROM ordavo.conflicts WHERE branch = $1 ORDER BY date, entry_key, received_at)SQL",
                                 {b.branch})) {
      b.conflicts.push_back({c[0], c[1], c[2], c[3], c[4], c[5]});
    }
    out.push_back(std::move(b));
  }
  return out;
}

std::string statusText(const std::vector<BranchStatus>& branches) {
  std::ostringstream out;
  if (branches.empty()) out << "No branch has sent a day yet.\n";
  for (const BranchStatus& b : branches) {
    out << b.branch << ": ";
    if (b.lastDay.empty()) {
      out << "no day received\n";
    } else {
      out << "last day received " << b.lastDay << ", first " << b.firstDay << "\n";
    }
    if (!b.missingDays.empty()) {
      out << "  " << b.missingDays.size() << " day(s) missing:";
      for (const auto& d : b.missingDays) out << ' ' << d;
      out << '\n';
    }
    if (!b.conflicts.empty()) {
      out << "  " << b.conflicts.size() << " conflicting entr" << (b.conflicts.size() == 1 ? "y" : "ies")
          << " kept aside:\n";
      for (const Conflict& c : b.conflicts) {
        out << "    " << c.date << " key " << c.key << ": " << c.kind << ", " << c.teacher
            << ", price " << c.price << " (received " << c.receivedAt << ")\n";
      }
    }
  }
  return out.str();
}

namespace {

// What a roll-up column holds, as the query gives it in text.
enum class Column { Text, Date, Month, Amount, Count };

const char* formatOf(Column c) {
  switch (c) {
    case Column::Date: return "yyyy-mm-dd";
    case Column::Month: return "yyyy-mm";
    case Column::Amount: return "#,##0.00";
    case Column::Count: return "#,##0";
    case Column::Text: break;
  }
  return "";
}

// A query's text as the cell of its column: numbers and dates typed, so
// the owner can sum and sort them.
SheetCell typedCell(std::string text, Column c) {
  if (text.empty() || c == Column::Text) return SheetCell(std::move(text));
  try {
    if (c == Column::Date || c == Column::Month) {
      // yyyy-MM-dd or yyyy-MM, a month standing for its first day.
      return SheetCell::ofDate({std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                                c == Column::Date ? std::stoi(text.substr(8, 2)) : 1});
    }
    return SheetCell::ofNumber(std::stod(text));
  } catch (const std::exception&) {
    return SheetCell(std::move(text));
  }
}

struct Heading {
  const char* name;
  Column column;
};

// A sheet of a header row and the query's rows, typed by `headings`, fitted,
// its header frozen over a filter.
WorkbookSheet sheet(std::string name, const std::vector<Heading>& headings,
                    std::vector<std::vector<std::string>> rows, bool rightToLeft) {
  WorkbookSheet s{std::move(name), {WorkbookRow{}}};
  for (const Heading& h : headings) {
    s.rows[0].emplace_back(h.name);
    s.layout.columnFormats.emplace_back(formatOf(h.column));
  }
  for (auto& r : rows) {
    WorkbookRow row;
    for (std::size_t c = 0; c < r.size(); ++c) {
      row.push_back(typedCell(std::move(r[c]), c < headings.size() ? headings[c].column : Column::Text));
    }
    s.rows.push_back(std::move(row));
  }
  s.layout.fitColumns = true;
  s.layout.headerRow = true;
  s.layout.rightToLeft = rightToLeft;
  return s;
}

const WorkbookSheet* sheetNamed(const WorkbookPlan& plan, const std::string& name) {
  for (const WorkbookSheet& s : plan.sheets) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The column of `s` headed `name`.
std::size_t columnOf(const WorkbookSheet& s, const std::string& name) {
  const WorkbookRow& header = s.rows.front();
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c].text() == name) return c;
  }
  throw std::logic_error("no column " + name + " in " + s.name);
}

// One point per data row of `s`: its series' name (followed by `suffix`),
// category and value from the columns of those headings. Two columns' points
// put together draw both in one chart, told apart by their suffixes.
std::vector<SeriesPoint> pointsOf(const WorkbookSheet& s, const std::string& series, const std::string& category,
                                  const std::string& value, const std::string& suffix = "") {
  const std::size_t sc = columnOf(s, series), cc = columnOf(s, category), vc = columnOf(s, value);
  std::vector<SeriesPoint> points;
  for (std::size_t r = 1; r < s.rows.size(); ++r) {
    const WorkbookRow& row = s.rows[r];
    if (row.size() <= std::max({sc, cc, vc}) || !row[vc].isNumber()) continue;
    points.push_back({row[sc].text() + suffix, row[cc], row[vc].number()});
  }
  return points;
}

constexpr std::size_t kTopTeachers = 10;

SheetChart chartOf(SheetChart::Kind kind, std::string title, std::string categoryTitle, std::string valueTitle) {
  SheetChart c;
  c.kind = kind;
  c.title = std::move(title);
  c.categoryTitle = std::move(categoryTitle);
  c.valueTitle = std::move(valueTitle);
  c.valueFormat = "#,##0";
  return c;
}

// The sheet of charts over the sheets already planned. Each chart is a
// table of points and one add(): a further figure of a branch per day is
// its column in "Days", then one more add() of pivotTable("Date", ...,
// pointsOf(*days, "Branch", "Date", that column's heading)).
WorkbookSheet chartsSheet(const WorkbookPlan& plan, bool rightToLeft) {
  ChartBoard board("Charts");
  if (const WorkbookSheet* days = sheetNamed(plan, "Days")) {
    board.add(pivotTable("Date", formatOf(Column::Date), formatOf(Column::Amount), pointsOf(*days, "Branch", "Date", "Earnings")),
              chartOf(SheetChart::Kind::Line, "Earnings per day", "Date", "Earnings"));
    // The drawer against the day's earnings, only where a close counted it.
    std::vector<SeriesPoint> differences = pointsOf(*days, "Branch", "Date", "Difference");
    if (!differences.empty()) {
      board.add(pivotTable("Date", formatOf(Column::Date), formatOf(Column::Amount), std::move(differences)),
                chartOf(SheetChart::Kind::Column, "Cash count difference per day", "Date", "Difference"));
    }
  }
  if (const WorkbookSheet* months = sheetNamed(plan, "Months")) {
    board.add(pivotTable("Month", formatOf(Column::Month), formatOf(Column::Amount), pointsOf(*months, "Branch", "Month", "Earnings")),
              chartOf(SheetChart::Kind::Column, "Earnings per month", "Month", "Earnings"));
  }
  if (const WorkbookSheet* teachers = sheetNamed(plan, "Teachers")) {
    // The teachers whose books brought the center the most, the most first.
    std::vector<const WorkbookRow*> ranked;
    const std::size_t name = columnOf(*teachers, "Teacher"), share = columnOf(*teachers, "Center Share");
    for (std::size_t r = 1; r < teachers->rows.size(); ++r) ranked.push_back(&teachers->rows[r]);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [share](const WorkbookRow* a, const WorkbookRow* b) { return a->at(share).number() > b->at(share).number(); });
    if (ranked.size() > kTopTeachers) ranked.resize(kTopTeachers);
    ChartTable top{{"Teacher", "Center Share"}, {}, {"", formatOf(Column::Amount)}};
    for (const WorkbookRow* r : ranked) top.rows.push_back({r->at(name), r->at(share)});
    board.add(std::move(top), chartOf(SheetChart::Kind::Bar, "Top teachers by center share", "", ""));
  }
  return board.sheet(rightToLeft);
}

}  // namespace

WorkbookPlan rollup(Session& s, const std::string& from, const std::string& to, const std::string& branch,
                    RollupSheets sheets, Language language) {
  const bool branches = sheets != RollupSheets::Teachers;
  const bool teachers = sheets != RollupSheets::Branches;
  const bool rtl = language == Language::Arabic;
  const std::vector<std::string> range = {from, to, branch};
  WorkbookPlan plan;
  plan.fileName = "Central report " + from + " to " + to + (branch.empty() ? "" : " " + branch) + ".xlsx";

  if (branches) plan.sheets.push_back(sheet(
      "Days",
      {{"Branch", Column::Text}, {"Date", Column::Date}, {"Earnings", Column::Amount}, {"Entries", Column::Count},
       {"Sessions", Column::Count}, {"Attendances", Column::Count}, {"Book Sales", Column::Count},
       {"Code Sales", Column::Count}, {"Counted", Column::Amount}, {"Difference", Column::Amount}},
      s.query(R"SQL(
        SELECT branch, to_char(date, 'YYYY-MM-DD'), total::text, entries::text, sessions::text,
               attendances::text, book_sales::text, code_sales::text,
               coalesce(counted::text, 'not counted'), coalesce(difference::text, '')
        FROM ordavo.days
        WHERE date BETWEEN $1::date AND $2::date AND ($3 = '' OR branch = $3)
        ORDER BY branch, date)SQL",
              range),
      rtl));

  // Whole months of the range come from the monthly summary, the days
  // before the first and after the last whole month from the daily one.
  // A teacher's center share is what the center kept of the books sold,
  // less what returned books carry.
  if (teachers) plan.sheets.push_back(sheet(
      "Teachers",
      {{"Teacher", Column::Text}, {"Branches", Column::Count}, {"Attendances", Column::Count},
       {"Attendance Fees", Column::Amount}, {"Book Sales", Column::Count}, {"Code Sales", Column::Count},
       {"Center Share", Column::Amount}},
      s.query(R"SQL(
        WITH whole AS (
          SELECT (date_trunc('month', $1::date - 1) + interval '1 month')::date AS first,
                 date_trunc('month', $2::date + 1)::date AS past),
        rows AS (
          SELECT branch, teacher, stage, kind, entries, price, center_share
          FROM ordavo.monthly_summary, whole
          WHERE month >= whole.first AND month < whole.past AND ($3 = '' OR branch = $3)
          UNION ALL
          SELECT branch, teacher, stage, kind, entries, price, center_share
          FROM ordavo.daily_summary, whole
          WHERE date BETWEEN $1::date AND $2::date AND ($3 = '' OR branch = $3)
            AND NOT (date >= whole.first AND date < whole.past))
        SELECT teacher, count(DISTINCT branch)::text,
               (coalesce(sum(entries) FILTER (WHERE kind = 'Attend To Room' AND stage <> ''), 0)
                - coalesce(sum(entries) FILTER (WHERE kind = 'Return Attend From Room'), 0))::text,
               (coalesce(sum(price) FILTER (WHERE kind = 'Attend To Room'), 0)
                - coalesce(sum(price) FILTER (WHERE kind = 'Return Attend From Room'), 0))::text,
               (coalesce(sum(entries) FILTER (WHERE kind = 'Sell Book'), 0)
                - coalesce(sum(entries) FILTER (WHERE kind = 'Return Book'), 0))::text,
               (coalesce(sum(entries) FILTER (WHERE kind = 'Sell Code'), 0)
                - coalesce(sum(entries) FILTER (WHERE kind = 'Return Code'), 0))::text,
               (coalesce(sum(center_share) FILTER (WHERE kind = 'Sell Book'), 0)
                - coalesce(sum(center_share) FILTER (WHERE kind = 'Return Book'), 0))::text
        FROM rows GROUP BY teacher ORDER BY teacher)SQL",
              range),
      rtl));

  if (branches) plan.sheets.push_back(sheet(
      "Months",
      {{"Branch", Column::Text}, {"Month", Column::Month}, {"Days Received", Column::Count},
       {"Earnings", Column::Amount}, {"Sessions", Column::Count}, {"Attendances", Column::Count},
       {"Book Sales", Column::Count}, {"Code Sales", Column::Count}},
      s.query(R"SQL(
        SELECT branch, to_char(date, 'YYYY-MM'), count(*)::text, sum(total)::text, sum(sessions)::text,
               sum(attendances)::text, sum(book_sales)::text, sum(code_sales)::text
        FROM ordavo.days
        WHERE date BETWEEN $1::date AND $2::date AND ($3 = '' OR branch = $3)
        GROUP BY branch, to_char(date, 'YYYY-MM') ORDER BY 1, 2)SQL",
              range),
      rtl));

  // From a branch's first day received (or the start of the range) to the
  // end of the range, never past today.
  if (branches) plan.sheets.push_back(sheet(
      "Missing Days", {{"Branch", Column::Text}, {"Date", Column::Date}},
      s.query(R"SQL(
        WITH spans AS (
          SELECT b.branch, greatest($1::date, min(d.date)) AS first,
                 least($2::date, current_date) AS last
          FROM (SELECT name AS branch FROM ordavo.branches
                UNION SELECT branch FROM ordavo.days) b
          JOIN ordavo.days d ON d.branch = b.branch
          WHERE $3 = '' OR b.branch = $3
          GROUP BY b.branch)
        SELECT s.branch, to_char(g::date, 'YYYY-MM-DD')
        FROM spans s, pg_catalog.generate_series(s.first, s.last, interval '1 day') g
        WHERE NOT EXISTS (SELECT 1 FROM ordavo.days d WHERE d.branch = s.branch AND d.date = g::date)
        ORDER BY 1, 2)SQL",
              range),
      rtl));

  if (branches && teachers) plan.sheets.push_back(chartsSheet(plan, rtl));
  return plan;
}

HistoryPushed pushHistory(CentralStore& central, const std::string& dataDir, const std::string& branch) {
  // Opened as the desk opens it, so a running desk (which holds the boxes'
  // locks) makes this refuse; only read.
  store::Store data(dataDir);
  registerRecordAdapters(data.registry());
  data.setHolding("allhistory", store::Box::Holding::Encoded);
  const store::Box& allhistory = data.openBox("allhistory");
  const store::Box& total = data.openBox("total");
  // The desk names each entry's student from its students box: so does this,
  // or the same day sent by both would differ.
  const StudentNames names = studentNamesIn(data.openBox("students"));

  HistoryPushed pushed;
  for (const store::Key& key : allhistory.keys()) {
    if (!key.isText()) continue;
    const std::string& date = key.asText();  // yyyy-MM-dd
    if (date.size() != 10) continue;
    const store::Value saved = allhistory.get(key);
    if (!saved.isList()) continue;
    // The day's total is kept under dd-MM-yyyy.
    const std::string dayKey = date.substr(8, 2) + "-" + date.substr(5, 2) + "-" + date.substr(0, 4);
    const store::Value t = total.get(dayKey);
    const std::string dayTotal = t.isText() ? t.asText() : "0";
    // When a saved day was closed is not kept; its date stands for it, so
    // a desk's own push of the same day (closed later) brings its total.
    const CentralDay day = centralDay(branch, date, dayTotal, date + " 00:00:00", saved.asList(), names);
    const PushOutcome o = central.push(day);
    ++pushed.days;
    pushed.entries.stored += o.stored;
    pushed.entries.already += o.already;
    pushed.entries.conflicts += o.conflicts;
  }
  return pushed;
}

}  // namespace ordavo::central
