#include "classes/central/central_store.h"

#include <libpq-fe.h>

#include <string_view>
#include <utility>

namespace ordavo {

namespace {

// The schema, one step per version. init() applies, in one transaction, the
// steps above the version the server holds, so running it twice does nothing
// the second time and an older schema is brought up to date.
//
// Tables live in their own schema `ordavo`. Desk roles are members of the
// group `ordavo_desk`; the table `branches` says which role is which
// branch's desk, and row-level security lets a desk see and write only its
// own branch's rows. `ordavo_report` only reads. The owner (whoever ran
// init) is not bound by the policies.
const char* const kSchemaSteps[] = {
    // 1: the tables, the roles and their policies.
    R"SQL(
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ordavo_desk') THEN
    CREATE ROLE ordavo_desk NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ordavo_report') THEN
    CREATE ROLE ordavo_report NOLOGIN;
  END IF;
END
$$;

CREATE TABLE ordavo.branches (
  name      text PRIMARY KEY,
  desk_role text UNIQUE
);

CREATE TABLE ordavo.days (
  branch      text NOT NULL,
  date        date NOT NULL,
  total       numeric NOT NULL,
  entries     integer NOT NULL,
  closed_at   timestamp NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now(),
  -- The day's counts, worked out from its summary rows by each push, so
  -- the per-branch roll-ups read one row a day. Returns take back what
  -- their sales and attendances brought; a session is a teacher and stage
  -- with attendances that day, and a private lesson (no stage) is one each.
  sessions    integer NOT NULL DEFAULT 0,
  attendances integer NOT NULL DEFAULT 0,
  book_sales  integer NOT NULL DEFAULT 0,
  code_sales  integer NOT NULL DEFAULT 0,
  PRIMARY KEY (branch, date)
);
CREATE INDEX days_by_date ON ordavo.days (date);

CREATE TABLE ordavo.entries (
  branch       text NOT NULL,
  date         date NOT NULL,
  entry_key    text NOT NULL,
  kind         text NOT NULL,
  card_id      text NOT NULL,
  student_name text NOT NULL,
  teacher      text NOT NULL,
  stage        text NOT NULL,
  price        text NOT NULL,
  center_share text NOT NULL,
  user_name    text NOT NULL,
  PRIMARY KEY (branch, date, entry_key)
);

-- An entry that came again under a stored key with other contents: the
-- incoming row, kept once, and when it first came.
CREATE TABLE ordavo.conflicts (
  branch       text NOT NULL,
  date         date NOT NULL,
  entry_key    text NOT NULL,
  kind         text NOT NULL,
  card_id      text NOT NULL,
  student_name text NOT NULL,
  teacher      text NOT NULL,
  stage        text NOT NULL,
  price        text NOT NULL,
  center_share text NOT NULL,
  user_name    text NOT NULL,
  received_at  timestamptz NOT NULL DEFAULT now(),
  UNIQUE (branch, date, entry_key, kind, card_id, student_name, teacher, stage,
          price, center_share, user_name)
);

-- Kept by each push in the transaction that stores the entries, so the
-- roll-ups read these rows and never the entries.
CREATE TABLE ordavo.daily_summary (
  branch    text NOT NULL,
  date      date NOT NULL,
  teacher   text NOT NULL,
  stage     text NOT NULL,
  kind      text NOT NULL,
  entries   bigint NOT NULL,
  price     numeric NOT NULL,
  center_share numeric NOT NULL,
  PRIMARY KEY (branch, date, teacher, stage, kind)
);
CREATE INDEX daily_summary_by_date ON ordavo.daily_summary (date);

-- The same per month (its first day), so a roll-up over whole months reads
-- a few rows per teacher instead of one per day.
CREATE TABLE ordavo.monthly_summary (
  branch    text NOT NULL,
  month     date NOT NULL,
  teacher   text NOT NULL,
  stage     text NOT NULL,
  kind      text NOT NULL,
  entries   bigint NOT NULL,
  price     numeric NOT NULL,
  center_share numeric NOT NULL,
  PRIMARY KEY (branch, month, teacher, stage, kind)
);
CREATE INDEX monthly_summary_by_month ON ordavo.monthly_summary (month);

-- A desk's amount text as a number; a text that is no plain decimal
-- number (an empty price) counts as 0.
CREATE FUNCTION ordavo.amount(t text) RETURNS numeric
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT CASE WHEN t ~ '^\s*[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?\s*$'
               THEN t::numeric ELSE 0 END $$;

-- The branch whose desk the current role is (a desk reads only its own
-- row of branches).
CREATE FUNCTION ordavo.desk_branch() RETURNS text
  LANGUAGE sql STABLE AS
$$ SELECT name FROM ordavo.branches WHERE desk_role = current_user $$;

GRANT USAGE ON SCHEMA ordavo TO ordavo_desk, ordavo_report;
GRANT SELECT ON ALL TABLES IN SCHEMA ordavo TO ordavo_report;
GRANT SELECT ON ordavo.branches TO ordavo_desk;
GRANT SELECT, INSERT ON ordavo.entries, ordavo.conflicts TO ordavo_desk;
GRANT SELECT, INSERT, UPDATE ON ordavo.days, ordavo.daily_summary, ordavo.monthly_summary
  TO ordavo_desk;

ALTER TABLE ordavo.days ENABLE ROW LEVEL SECURITY;
ALTER TABLE ordavo.entries ENABLE ROW LEVEL SECURITY;
ALTER TABLE ordavo.conflicts ENABLE ROW LEVEL SECURITY;
ALTER TABLE ordavo.daily_summary ENABLE ROW LEVEL SECURITY;
ALTER TABLE ordavo.monthly_summary ENABLE ROW LEVEL SECURITY;
ALTER TABLE ordavo.branches ENABLE ROW LEVEL SECURITY;

CREATE POLICY own_branch ON ordavo.days TO ordavo_desk
  USING (branch = (SELECT ordavo.desk_branch()))
  WITH CHECK (branch = (SELECT ordavo.desk_branch()));
CREATE POLICY own_branch ON ordavo.entries TO ordavo_desk
  USING (branch = (SELECT ordavo.desk_branch()))
  WITH CHECK (branch = (SELECT ordavo.desk_branch()));
CREATE POLICY own_branch ON ordavo.conflicts TO ordavo_desk
  USING (branch = (SELECT ordavo.desk_branch()))
  WITH CHECK (branch = (SELECT ordavo.desk_branch()));
CREATE POLICY own_branch ON ordavo.daily_summary TO ordavo_desk
  USING (branch = (SELECT ordavo.desk_branch()))
  WITH CHECK (branch = (SELECT ordavo.desk_branch()));
CREATE POLICY own_branch ON ordavo.monthly_summary TO ordavo_desk
  USING (branch = (SELECT ordavo.desk_branch()))
  WITH CHECK (branch = (SELECT ordavo.desk_branch()));
CREATE POLICY own_branch ON ordavo.branches FOR SELECT TO ordavo_desk
  USING (desk_role = current_user);

CREATE POLICY read_all ON ordavo.days FOR SELECT TO ordavo_report USING (true);
CREATE POLICY read_all ON ordavo.entries FOR SELECT TO ordavo_report USING (true);
CREATE POLICY read_all ON ordavo.conflicts FOR SELECT TO ordavo_report USING (true);
CREATE POLICY read_all ON ordavo.daily_summary FOR SELECT TO ordavo_report USING (true);
CREATE POLICY read_all ON ordavo.monthly_summary FOR SELECT TO ordavo_report USING (true);
CREATE POLICY read_all ON ordavo.branches FOR SELECT TO ordavo_report USING (true);
)SQL",
};

constexpr int kSchemaVersion = static_cast<int>(std::size(kSchemaSteps));

// A lock number of our own, so two inits never run their steps at once.
constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(4207310815)";

// One result, cleared when it goes.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  ExecStatusType status() const { return PQresultStatus(r_); }
  std::string value(int row, int col) const { return PQgetvalue(r_, row, col); }
  int rows() const { return PQntuples(r_); }

 private:
  PGresult* r_;
};

// The COPY text form of one field: backslash, tab, newline and carriage
// return escaped, so any text the desk stored arrives as it was.
void appendCopyField(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

}  // namespace

struct CentralStore::Connection {
  PGconn* pg = nullptr;
  std::function<void(const char*)> stepHook;

  ~Connection() {
    if (pg) PQfinish(pg);
  }

  [[noreturn]] void fail(const std::string& what) const {
    std::string why = PQerrorMessage(pg);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw CentralError(what + ": " + why);
  }

  void exec(const char* sql, const char* what) {
    Result r(PQexec(pg, sql));
    if (r.status() != PGRES_COMMAND_OK && r.status() != PGRES_TUPLES_OK) fail(what);
  }

  // A statement with its parameters sent apart from its text.
  Result params(const char* sql, const std::vector<std::string>& values, const char* what) {
    std::vector<const char*> ptrs;
    ptrs.reserve(values.size());
    for (const auto& v : values) ptrs.push_back(v.c_str());
    Result r(PQexecParams(pg, sql, static_cast<int>(ptrs.size()), nullptr, ptrs.data(), nullptr,
                          nullptr, 0));
    if (r.status() != PGRES_COMMAND_OK && r.status() != PGRES_TUPLES_OK) fail(what);
    return r;
  }

  // Leaves a failed transaction (ending a COPY left open first); the
  // connection stays usable.
  void rollback() noexcept {
    if (PQtransactionStatus(pg) == PQTRANS_ACTIVE) {
      PQputCopyEnd(pg, "push abandoned");
      while (PGresult* r = PQgetResult(pg)) PQclear(r);
    }
    if (PQtransactionStatus(pg) != PQTRANS_IDLE) PQclear(PQexec(pg, "ROLLBACK"));
  }

  // Our statements name their schema; nothing else is looked up by name.
  void setSearchPath() {
    Result r(PQexec(pg, "SELECT pg_catalog.set_config('search_path', '', false)"));
    if (r.status() != PGRES_TUPLES_OK) fail("Cannot reach the central store");
  }

  // Starts a transaction. A connection the server dropped (a restart, a
  // network cut) shows only when used: it is opened again and the
  // transaction started on the new one, since nothing was sent yet.
  void begin(const char* what) {
    if (PQstatus(pg) == CONNECTION_OK) {
      Result r(PQexec(pg, "BEGIN"));
      if (r.status() == PGRES_COMMAND_OK) return;
      if (PQstatus(pg) == CONNECTION_OK) fail(what);
    }
    PQreset(pg);
    if (PQstatus(pg) != CONNECTION_OK) fail("Cannot reach the central store");
    setSearchPath();
    exec("BEGIN", what);
  }

  void step(const char* name) {
    if (stepHook) stepHook(name);
  }
};

CentralStore::CentralStore(const std::string& conninfo) : conn_(std::make_unique<Connection>()) {
  conn_->pg = PQconnectdb(conninfo.c_str());
  if (!conn_->pg) throw CentralError("Cannot reach the central store: out of memory");
  if (PQstatus(conn_->pg) != CONNECTION_OK) conn_->fail("Cannot reach the central store");
  // The server's notices ("already exists, skipping") are not for the desk.
  PQsetNoticeProcessor(conn_->pg, [](void*, const char*) {}, nullptr);
  conn_->setSearchPath();
}

CentralStore::~CentralStore() = default;

void CentralStore::setPushStepHook(std::function<void(const char* step)> hook) {
  conn_->stepHook = std::move(hook);
}

void CentralStore::init() {
  Connection& c = *conn_;
  c.begin("Cannot prepare the central store");
  try {
    // A role that may not create schemas (a branch desk) has nothing to set
    // up once the schema is there: its owner made it and keeps it current.
    Result desk(PQexec(c.pg,
                       "SELECT to_regnamespace('ordavo') IS NOT NULL "
                       "AND NOT has_database_privilege(current_database(), 'CREATE')"));
    if (desk.status() != PGRES_TUPLES_OK) c.fail("Cannot prepare the central store");
    if (desk.value(0, 0) == "t") {
      c.exec("COMMIT", "Cannot prepare the central store");
      return;
    }
    c.exec(kInitLock, "Cannot prepare the central store");
    c.exec("CREATE SCHEMA IF NOT EXISTS ordavo", "Cannot create the schema");
    c.exec("CREATE TABLE IF NOT EXISTS ordavo.schema_version (version integer NOT NULL)",
           "Cannot create the schema");
    Result v(PQexec(c.pg, "SELECT coalesce(max(version), 0) FROM ordavo.schema_version"));
    if (v.status() != PGRES_TUPLES_OK) c.fail("Cannot read the schema's version");
    const int have = std::stoi(v.value(0, 0));
    if (have > kSchemaVersion) {
      throw CentralError("The central store's schema (version " + std::to_string(have) +
                         ") is newer than this program knows (version " +
                         std::to_string(kSchemaVersion) + ")");
    }
    for (int step = have; step < kSchemaVersion; ++step) {
      const std::string what = "Cannot bring the schema to version " + std::to_string(step + 1);
      c.exec(kSchemaSteps[step], what.c_str());
    }
    if (have < kSchemaVersion) {
      c.exec("DELETE FROM ordavo.schema_version", "Cannot record the schema's version");
      c.params("INSERT INTO ordavo.schema_version (version) VALUES ($1::integer)",
               {std::to_string(kSchemaVersion)}, "Cannot record the schema's version");
    }
    c.exec("COMMIT", "Cannot store the schema");
  } catch (...) {
    c.rollback();
    throw;
  }
}

namespace {

// Each push works through a table of its own that goes with the commit.
constexpr const char* kIncomingTable = R"SQL(
CREATE TEMP TABLE incoming (
  entry_key text, kind text, card_id text, student_name text, teacher text,
  stage text, price text, center_share text, user_name text
) ON COMMIT DROP
)SQL";

// New entries are stored, and the daily and monthly summaries get exactly
// those, in one statement; its result begins with how many were new.
constexpr const char* kStoreNew = R"SQL(
WITH stored AS (
  INSERT INTO ordavo.entries (branch, date, entry_key, kind, card_id, student_name,
                              teacher, stage, price, center_share, user_name)
  SELECT $1, $2::date, entry_key, kind, card_id, student_name, teacher, stage,
         price, center_share, user_name
  FROM pg_temp.incoming
  ON CONFLICT (branch, date, entry_key) DO NOTHING
  RETURNING teacher, stage, kind, price, center_share
), summed AS (
  INSERT INTO ordavo.daily_summary AS s (branch, date, teacher, stage, kind, entries,
                                          price, center_share)
  SELECT $1, $2::date, teacher, stage, kind, count(*),
         sum(ordavo.amount(price)), sum(ordavo.amount(center_share))
  FROM stored GROUP BY teacher, stage, kind
  ON CONFLICT (branch, date, teacher, stage, kind) DO UPDATE
    SET entries = s.entries + excluded.entries,
        price = s.price + excluded.price,
        center_share = s.center_share + excluded.center_share
  RETURNING 1
), monthly AS (
  INSERT INTO ordavo.monthly_summary AS m (branch, month, teacher, stage, kind, entries,
                                            price, center_share)
  SELECT $1, date_trunc('month', $2::date)::date, teacher, stage, kind, count(*),
         sum(ordavo.amount(price)), sum(ordavo.amount(center_share))
  FROM stored GROUP BY teacher, stage, kind
  ON CONFLICT (branch, month, teacher, stage, kind) DO UPDATE
    SET entries = m.entries + excluded.entries,
        price = m.price + excluded.price,
        center_share = m.center_share + excluded.center_share
  RETURNING 1
)
SELECT (SELECT count(*) FROM stored), (SELECT count(*) FROM summed), (SELECT count(*) FROM monthly)
)SQL";

// Incoming entries whose key the server holds with other contents (stored
// earlier, or by another entry of this same push): kept aside once each.
// The result is how many incoming entries differ.
constexpr const char* kKeepAside = R"SQL(
WITH differing AS (
  SELECT i.* FROM pg_temp.incoming i
  JOIN ordavo.entries e ON e.branch = $1 AND e.date = $2::date AND e.entry_key = i.entry_key
  WHERE (i.kind, i.card_id, i.student_name, i.teacher, i.stage, i.price, i.center_share,
         i.user_name)
        IS DISTINCT FROM
        (e.kind, e.card_id, e.student_name, e.teacher, e.stage, e.price, e.center_share,
         e.user_name)
), kept AS (
  INSERT INTO ordavo.conflicts (branch, date, entry_key, kind, card_id, student_name,
                                teacher, stage, price, center_share, user_name)
  SELECT DISTINCT $1, $2::date, entry_key, kind, card_id, student_name, teacher, stage,
         price, center_share, user_name
  FROM differing
  ON CONFLICT DO NOTHING
  RETURNING 1
)
SELECT (SELECT count(*) FROM differing), (SELECT count(*) FROM kept)
)SQL";

// The day's row: a later close of the same date (a second Save & Clear)
// brings its total; an older one pushed late changes nothing. The entry
// count is always what the server holds.
constexpr const char* kDayRow = R"SQL(
INSERT INTO ordavo.days AS d (branch, date, total, entries, closed_at)
VALUES ($1, $2::date, ordavo.amount($3),
        (SELECT count(*) FROM ordavo.entries WHERE branch = $1 AND date = $2::date),
        $4::timestamp)
ON CONFLICT (branch, date) DO UPDATE
  SET total = CASE WHEN excluded.closed_at >= d.closed_at THEN excluded.total ELSE d.total END,
      closed_at = greatest(d.closed_at, excluded.closed_at),
      entries = excluded.entries,
      received_at = now()
)SQL";

constexpr const char* kDayCounts = R"SQL(
UPDATE ordavo.days d
SET sessions = c.sessions, attendances = c.attendances, book_sales = c.books, code_sales = c.codes
FROM (
  SELECT
    count(DISTINCT (teacher, stage)) FILTER (WHERE kind = 'Attend To Room' AND stage <> '')
      + coalesce(sum(entries) FILTER (WHERE kind = 'Attend To Room' AND stage = ''), 0) AS sessions,
    coalesce(sum(entries) FILTER (WHERE kind = 'Attend To Room' AND stage <> ''), 0)
      - coalesce(sum(entries) FILTER (WHERE kind = 'Return Attend From Room'), 0) AS attendances,
    coalesce(sum(entries) FILTER (WHERE kind = 'Sell Book'), 0)
      - coalesce(sum(entries) FILTER (WHERE kind = 'Return Book'), 0) AS books,
    coalesce(sum(entries) FILTER (WHERE kind = 'Sell Code'), 0)
      - coalesce(sum(entries) FILTER (WHERE kind = 'Return Code'), 0) AS codes
  FROM ordavo.daily_summary WHERE branch = $1 AND date = $2::date) c
WHERE d.branch = $1 AND d.date = $2::date
)SQL";

}  // namespace

PushOutcome CentralStore::push(const CentralDay& day) {
  Connection& c = *conn_;
  PushOutcome outcome;
  c.begin("Cannot start storing the day");
  try {
    c.exec(kIncomingTable, "Cannot start storing the day");

    Result copy(PQexec(c.pg, "COPY pg_temp.incoming FROM STDIN"));
    if (copy.status() != PGRES_COPY_IN) c.fail("Cannot send the day's entries");
    std::string rows;
    for (const CentralEntry& e : day.entries) {
      const std::string_view fields[] = {e.key,     e.kind,  e.cardId, e.studentName,
                                         e.teacher, e.stage, e.price,  e.centerShare,
                                         e.user};
      bool first = true;
      for (std::string_view f : fields) {
        if (!first) rows += '\t';
        first = false;
        appendCopyField(rows, f);
      }
      rows += '\n';
      if (rows.size() >= (1u << 16)) {
        if (PQputCopyData(c.pg, rows.data(), static_cast<int>(rows.size())) != 1)
          c.fail("Cannot send the day's entries");
        rows.clear();
      }
    }
    if (!rows.empty() && PQputCopyData(c.pg, rows.data(), static_cast<int>(rows.size())) != 1)
      c.fail("Cannot send the day's entries");
    if (PQputCopyEnd(c.pg, nullptr) != 1) c.fail("Cannot send the day's entries");
    for (PGresult* r; (r = PQgetResult(c.pg)) != nullptr;) {
      Result res(r);
      if (res.status() != PGRES_COMMAND_OK) c.fail("Cannot send the day's entries");
    }
    c.step("copied");

    const std::vector<std::string> key = {day.branch, day.date};
    Result stored = c.params(kStoreNew, key, "Cannot store the day's entries");
    outcome.stored = std::stoul(stored.value(0, 0));
    c.step("stored");

    Result aside = c.params(kKeepAside, key, "Cannot keep conflicting entries aside");
    outcome.conflicts = std::stoul(aside.value(0, 0));
    outcome.already = day.entries.size() - outcome.stored - outcome.conflicts;

    c.params(kDayRow, {day.branch, day.date, day.total, day.closedAt}, "Cannot store the day");
    c.params(kDayCounts, key, "Cannot store the day");
    c.step("summed");

    c.exec("COMMIT", "Cannot store the day");
  } catch (...) {
    c.rollback();
    throw;
  }
  return outcome;
}

}  // namespace ordavo
