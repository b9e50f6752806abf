#include "classes/central/central_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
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
    // 2: desks only insert entries and their closes; the server keeps each
    // day's row and the summaries from them, so no desk can rewrite what the
    // roll-ups read. The functions run as the schema's owner with a fixed
    // search path; the rows that set them off were checked against the
    // desk's own branch when the desk inserted them.
    R"SQL(
CREATE TABLE ordavo.closes (
  branch      text NOT NULL,
  date        date NOT NULL,
  total       numeric NOT NULL,
  closed_at   timestamp NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now(),
  -- A Save & Clear ends on its day or, run across midnight, the next; a
  -- close dated later could never be outdone by a true one.
  CONSTRAINT closed_on_its_day CHECK (closed_at >= date AND closed_at < date + 2)
);

-- The day's counts, from its entries and its summary rows.
CREATE FUNCTION ordavo.count_day(p_branch text, p_date date) RETURNS void
  LANGUAGE sql SET search_path = pg_catalog, pg_temp AS
$$
UPDATE ordavo.days d
SET entries = (SELECT count(*) FROM ordavo.entries e WHERE e.branch = p_branch AND e.date = p_date),
    sessions = c.sessions, attendances = c.attendances, book_sales = c.books, code_sales = c.codes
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
  FROM ordavo.daily_summary WHERE branch = p_branch AND date = p_date) c
WHERE d.branch = p_branch AND d.date = p_date
$$;

-- New entries go into the daily and monthly summaries, once each.
CREATE FUNCTION ordavo.sum_entries() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS
$$
BEGIN
  INSERT INTO ordavo.daily_summary AS s (branch, date, teacher, stage, kind, entries, price,
                                          center_share)
  SELECT branch, date, teacher, stage, kind, count(*), sum(ordavo.amount(price)),
         sum(ordavo.amount(center_share))
  FROM new_entries GROUP BY branch, date, teacher, stage, kind
  ON CONFLICT (branch, date, teacher, stage, kind) DO UPDATE
    SET entries = s.entries + excluded.entries,
        price = s.price + excluded.price,
        center_share = s.center_share + excluded.center_share;
  INSERT INTO ordavo.monthly_summary AS m (branch, month, teacher, stage, kind, entries, price,
                                            center_share)
  SELECT branch, date_trunc('month', date)::date, teacher, stage, kind, count(*),
         sum(ordavo.amount(price)), sum(ordavo.amount(center_share))
  FROM new_entries GROUP BY branch, date_trunc('month', date)::date, teacher, stage, kind
  ON CONFLICT (branch, month, teacher, stage, kind) DO UPDATE
    SET entries = m.entries + excluded.entries,
        price = m.price + excluded.price,
        center_share = m.center_share + excluded.center_share;
  PERFORM ordavo.count_day(d.branch, d.date) FROM (SELECT DISTINCT branch, date FROM new_entries) d;
  RETURN NULL;
END
$$;
CREATE TRIGGER summed AFTER INSERT ON ordavo.entries REFERENCING NEW TABLE AS new_entries
  FOR EACH STATEMENT EXECUTE FUNCTION ordavo.sum_entries();

-- A close makes or updates the day's row: a later close of the same date
-- (a second Save & Clear) brings its total; an older one pushed late
-- changes nothing.
CREATE FUNCTION ordavo.take_close() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS
$$
BEGIN
  INSERT INTO ordavo.days AS d (branch, date, total, entries, closed_at)
  VALUES (NEW.branch, NEW.date, NEW.total, 0, NEW.closed_at)
  ON CONFLICT (branch, date) DO UPDATE
    SET total = CASE WHEN excluded.closed_at >= d.closed_at THEN excluded.total ELSE d.total END,
        closed_at = greatest(d.closed_at, excluded.closed_at),
        received_at = now();
  PERFORM ordavo.count_day(NEW.branch, NEW.date);
  RETURN NULL;
END
$$;
CREATE TRIGGER taken AFTER INSERT ON ordavo.closes FOR EACH ROW EXECUTE FUNCTION ordavo.take_close();

REVOKE ALL ON FUNCTION ordavo.count_day(text, date), ordavo.sum_entries(), ordavo.take_close()
  FROM PUBLIC;
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ordavo.days, ordavo.daily_summary, ordavo.monthly_summary
  FROM ordavo_desk;
GRANT SELECT, INSERT ON ordavo.closes TO ordavo_desk;
GRANT SELECT ON ordavo.closes TO ordavo_report;
-- A desk checks the version before its first push.
GRANT SELECT ON ordavo.schema_version TO ordavo_desk, ordavo_report;

ALTER TABLE ordavo.closes ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_branch ON ordavo.closes TO ordavo_desk
  USING (branch = (SELECT ordavo.desk_branch()))
  WITH CHECK (branch = (SELECT ordavo.desk_branch()));
CREATE POLICY read_all ON ordavo.closes FOR SELECT TO ordavo_report USING (true);
)SQL",
};

constexpr int kSchemaVersion = static_cast<int>(std::size(kSchemaSteps));

// A lock number of our own, so two inits never run their steps at once.
constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(4207310815)";

constexpr const char* kPasswordRefused =
    "The central store's connection string holds a password. Passwords are read only from "
    "~/.pgpass: take it out of the connection string and put it there.";

using SteadyClock = std::chrono::steady_clock;

std::string trimmedMessage(std::string why) {
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  return why;
}

// Whether the server's error (its SQLSTATE) refuses the day itself: the
// role's rights or a row-level rule, a constraint, data it cannot take.
// Everything else (a connection lost, a server shutting down, a timeout, a
// schema it does not have yet) may pass.
CentralError::Kind kindOf(const char* sqlstate) {
  if (!sqlstate) return CentralError::Kind::Unreachable;
  const std::string_view state(sqlstate);
  if (state == "42501") return CentralError::Kind::Refused;
  const std::string_view cls = state.substr(0, 2);
  if (cls == "22" || cls == "23" || cls == "44") return CentralError::Kind::Refused;
  return CentralError::Kind::Unreachable;
}

// One result, cleared when it goes.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;
  PGresult* get() const { return r_; }
  ExecStatusType status() const { return PQresultStatus(r_); }
  std::string value(int row, int col) const { return PQgetvalue(r_, row, col); }
  std::size_t affected() const { return std::stoul(PQcmdTuples(r_)); }
  bool failed() const {
    const ExecStatusType s = status();
    return s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN;
  }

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

std::string secondsText(std::chrono::milliseconds ms) {
  std::ostringstream out;
  out << static_cast<double>(ms.count()) / 1000.0 << " s";
  return out.str();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> centralConnectionParams(const std::string& conninfo,
                                                                         const CentralLimits& limits) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  if (!parsed) {
    std::string why = error ? trimmedMessage(error) : std::string("out of memory");
    if (error) PQfreemem(error);
    // libpq quotes the part it stumbled on, which may be a password typed
    // without its "=": that part is never repeated.
    for (std::size_t open, from = 0; (open = why.find('"', from)) != std::string::npos;) {
      const std::size_t close = why.find('"', open + 1);
      if (close == std::string::npos) break;
      why.replace(open + 1, close - open - 1, "...");
      from = open + 5;  // past the closing quote
    }
    throw CentralError("The central store's connection string cannot be read: " + why);
  }
  std::map<std::string, std::string> params;
  for (const PQconninfoOption* o = parsed; o->keyword; ++o) {
    if (o->val) params[o->keyword] = o->val;
  }
  PQconninfoFree(parsed);
  // In any form (password=, the URI's user:password@ or ?password=) it
  // comes out of the parse as the same keyword.
  if (params.count("password")) throw CentralError(kPasswordRefused);

  // TLS on every TCP connection (libpq ignores sslmode on a local socket):
  // the server's name checked against its certificate whenever a root
  // certificate is named, a weaker mode raised to require. What the string
  // leaves out libpq takes from the environment (PGSSLMODE, PGSSLROOTCERT),
  // so a stronger mode named there is kept too.
  const auto named = [&params](const char* keyword, const char* variable) {
    const auto it = params.find(keyword);
    if (it != params.end()) return it->second;
    const char* env = std::getenv(variable);
    return std::string(env ? env : "");
  };
  const std::string mode = named("sslmode", "PGSSLMODE");
  if (!named("sslrootcert", "PGSSLROOTCERT").empty()) {
    params["sslmode"] = "verify-full";
  } else {
    params["sslmode"] = mode == "verify-ca" || mode == "verify-full" ? mode : "require";
  }
  // Connecting and a silent peer are bounded; a shorter connect_timeout
  // given stays.
  const int given = params.count("connect_timeout") ? std::atoi(params["connect_timeout"].c_str()) : 0;
  if (given <= 0 || given > limits.connectSeconds) {
    params["connect_timeout"] = std::to_string(limits.connectSeconds);
  }
  params["keepalives"] = "1";
  params["keepalives_idle"] = "30";
  params["keepalives_interval"] = "10";
  params["keepalives_count"] = "3";
  params["tcp_user_timeout"] = std::to_string(limits.operationMs);
  return {params.begin(), params.end()};
}

CentralParams::CentralParams(const std::string& conninfo, const CentralLimits& limits)
    : params_(centralConnectionParams(conninfo, limits)) {
  for (const auto& [k, v] : params_) {
    keywords_.push_back(k.c_str());
    values_.push_back(v.c_str());
  }
  keywords_.push_back(nullptr);
  values_.push_back(nullptr);
}

struct CentralStore::Connection {
  std::optional<CentralParams> params;
  CentralLimits limits;
  PGconn* pg = nullptr;
  std::function<void(const char*)> stepHook;
  // The end of the operation under way, and how long it was given.
  SteadyClock::time_point deadline = SteadyClock::time_point::max();
  std::chrono::milliseconds bound{0};
  std::optional<SteadyClock::time_point> end;  // boundTo()

  ~Connection() { drop(); }

  void drop() noexcept {
    if (pg) PQfinish(pg);
    pg = nullptr;
  }

  // A push made of several operations (boundTo) is told by the bound of
  // the whole.
  void startOperation() {
    bound = std::chrono::milliseconds(limits.operationMs);
    deadline = SteadyClock::now() + bound;
    if (end && *end < deadline) deadline = *end;
  }

  // The connection broke (or never came): it is dropped, and the next
  // operation opens a new one.
  [[noreturn]] void lost(const std::string& what) {
    const std::string why = pg ? trimmedMessage(PQerrorMessage(pg)) : std::string("no connection");
    drop();
    throw CentralError(what + ": " + why);
  }

  [[noreturn]] void timedOut(const std::string& what) {
    drop();
    throw CentralError(what + ": no answer within " + secondsText(bound));
  }

  // Waits until the socket is ready for `events`; past the deadline the
  // connection is dropped, whatever the server is doing.
  short waitFor(short events, const std::string& what) {
    for (;;) {
      const int fd = PQsocket(pg);
      if (fd < 0) lost(what);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      if (left <= 0) timedOut(what);
      pollfd p{fd, events, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
      if (n > 0) return p.revents;
      if (n < 0 && errno != EINTR) lost(what);
    }
  }

  void flush(const std::string& what) {
    for (;;) {
      const int r = PQflush(pg);
      if (r == 0) return;
      if (r < 0) lost(what);
      if ((waitFor(POLLIN | POLLOUT, what) & POLLIN) && !PQconsumeInput(pg)) lost(what);
    }
  }

  // The results of what was sent, up to the end or to a COPY's start. A
  // failure throws, once every result is read, saying whether the server
  // refused.
  std::vector<Result> results(const std::string& what) {
    std::vector<Result> out;
    for (;;) {
      while (PQisBusy(pg)) {
        waitFor(POLLIN, what);
        if (!PQconsumeInput(pg)) lost(what);
      }
      PGresult* r = PQgetResult(pg);
      if (!r) break;
      out.emplace_back(r);
      if (out.back().status() == PGRES_COPY_IN) break;
    }
    for (const Result& r : out) {
      if (!r.failed()) continue;
      if (PQstatus(pg) != CONNECTION_OK) lost(what);
      throw CentralError(what + ": " + trimmedMessage(PQresultErrorMessage(r.get())),
                         kindOf(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)));
    }
    return out;
  }

  std::vector<Result> run(const char* sql, const std::string& what) {
    if (!PQsendQuery(pg, sql)) lost(what);
    flush(what);
    return results(what);
  }

  // A statement with its parameters sent apart from its text.
  std::vector<Result> run(const char* sql, const std::vector<std::string>& values, const std::string& what) {
    std::vector<const char*> ptrs;
    ptrs.reserve(values.size());
    for (const auto& v : values) ptrs.push_back(v.c_str());
    if (!PQsendQueryParams(pg, sql, static_cast<int>(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0))
      lost(what);
    flush(what);
    return results(what);
  }

  void putCopyData(const std::string& rows, const std::string& what) {
    for (;;) {
      const int r = PQputCopyData(pg, rows.data(), static_cast<int>(rows.size()));
      if (r == 1) break;
      if (r < 0) lost(what);
      waitFor(POLLOUT, what);
    }
    flush(what);
  }

  void endCopy(const std::string& what) {
    for (;;) {
      const int r = PQputCopyEnd(pg, nullptr);
      if (r == 1) break;
      if (r < 0) lost(what);
      waitFor(POLLOUT, what);
    }
    flush(what);
    results(what);
  }

  // Connects within the operation's deadline and the connect timeout, and
  // sets the session's own limits.
  void open() {
    const std::string what = "Cannot reach the central store";
    drop();
    pg = PQconnectStartParams(params->keywords(), params->values(), 0);
    if (!pg) throw CentralError(what + ": out of memory");
    if (PQstatus(pg) == CONNECTION_BAD) lost(what);
    const auto operationDeadline = deadline;
    const auto operationBound = bound;
    const std::chrono::milliseconds connectBound(static_cast<long long>(limits.connectSeconds) * 1000);
    if (SteadyClock::now() + connectBound < deadline) {
      deadline = SteadyClock::now() + connectBound;
      bound = connectBound;
    }
    for (PostgresPollingStatusType st = PGRES_POLLING_WRITING; st != PGRES_POLLING_OK;) {
      if (st == PGRES_POLLING_FAILED) lost(what);
      waitFor(st == PGRES_POLLING_READING ? POLLIN : POLLOUT, what);
      st = PQconnectPoll(pg);
    }
    deadline = operationDeadline;
    bound = operationBound;
    if (PQsetnonblocking(pg, 1) != 0) lost(what);
    // The server's notices ("already exists, skipping") are not for the desk.
    PQsetNoticeProcessor(pg, [](void*, const char*) {}, nullptr);
    // Our statements name their schema; nothing else is looked up by name.
    // A statement, a lock wait and a transaction left idle end on the
    // server too, so a desk that goes away holds nothing for long.
    run("SELECT pg_catalog.set_config('search_path', '', false), "
        "pg_catalog.set_config('statement_timeout', $1, false), "
        "pg_catalog.set_config('lock_timeout', $2, false), "
        "pg_catalog.set_config('idle_in_transaction_session_timeout', $3, false)",
        {std::to_string(limits.statementMs), std::to_string(limits.lockMs), std::to_string(limits.operationMs)},
        what);
  }

  // Starts a transaction. A connection the server dropped (a restart, a
  // network cut) shows only when used: it is opened again and the
  // transaction started on the new one, since nothing was sent yet.
  void begin(const char* what) {
    if (pg && PQstatus(pg) == CONNECTION_OK) {
      try {
        run("BEGIN", what);
        return;
      } catch (const CentralError&) {
        if (pg) throw;  // the server answered: no lost connection
      }
    }
    open();
    run("BEGIN", what);
  }

  // Leaves a failed transaction; the connection stays usable when the
  // server can still be spoken to, and is dropped otherwise (a COPY or a
  // statement left under way, a timeout).
  void rollback() noexcept {
    if (!pg) return;
    const PGTransactionStatusType st = PQtransactionStatus(pg);
    if (st == PQTRANS_INTRANS || st == PQTRANS_INERROR) {
      try {
        run("ROLLBACK", "Cannot roll back");
      } catch (...) {
      }
    }
    if (pg && PQtransactionStatus(pg) != PQTRANS_IDLE) drop();
  }

  void step(const char* name) {
    if (stepHook) stepHook(name);
  }
};

CentralStore::CentralStore(const std::string& conninfo, const CentralLimits& limits)
    : conn_(std::make_unique<Connection>()) {
  conn_->params.emplace(conninfo, limits);
  conn_->limits = limits;
}

CentralStore::~CentralStore() = default;

int CentralStore::schemaVersion() { return kSchemaVersion; }

void CentralStore::setPushStepHook(std::function<void(const char* step)> hook) {
  conn_->stepHook = std::move(hook);
}

void CentralStore::boundTo(std::chrono::steady_clock::time_point end) { conn_->end = end; }

void CentralStore::init() { initTo(kSchemaVersion); }

void CentralStore::initTo(int version) {
  Connection& c = *conn_;
  c.startOperation();
  c.begin("Cannot prepare the central store");
  const std::string what = "Cannot prepare the central store";
  try {
    // A role that may not create schemas (a branch desk) has nothing to set
    // up once the schema is there: its owner made it and keeps it current.
    // It only makes sure the server takes its pushes.
    const auto desk = c.run(
        "SELECT to_regnamespace('ordavo') IS NOT NULL "
        "AND NOT has_database_privilege(current_database(), 'CREATE'), "
        "CASE WHEN to_regclass('ordavo.schema_version') IS NULL THEN false "
        "ELSE has_table_privilege('ordavo.schema_version', 'SELECT') END",
        what);
    if (desk.back().value(0, 0) == "t") {
      int have = 0;
      if (desk.back().value(0, 1) == "t") {
        have = std::stoi(c.run("SELECT coalesce(max(version), 0) FROM ordavo.schema_version", what)
                             .back()
                             .value(0, 0));
      }
      c.run("COMMIT", what);
      if (have < version) {
        throw CentralError("The central store's schema is older than this desk needs (version " +
                           std::to_string(version) +
                           "): run \"ordavo-central init\" on the server to bring it up to date.");
      }
      return;
    }
    c.run(kInitLock, what);
    c.run("CREATE SCHEMA IF NOT EXISTS ordavo", "Cannot create the schema");
    c.run("CREATE TABLE IF NOT EXISTS ordavo.schema_version (version integer NOT NULL)",
          "Cannot create the schema");
    const int have =
        std::stoi(c.run("SELECT coalesce(max(version), 0) FROM ordavo.schema_version", "Cannot read the schema's version")
                      .back()
                      .value(0, 0));
    if (have > kSchemaVersion) {
      throw CentralError("The central store's schema (version " + std::to_string(have) +
                         ") is newer than this program knows (version " + std::to_string(kSchemaVersion) + ")");
    }
    const int want = std::min(version, kSchemaVersion);
    for (int step = have; step < want; ++step) {
      c.run(kSchemaSteps[step], "Cannot bring the schema to version " + std::to_string(step + 1));
    }
    if (have < want) {
      c.run("DELETE FROM ordavo.schema_version", "Cannot record the schema's version");
      c.run("INSERT INTO ordavo.schema_version (version) VALUES ($1::integer)", {std::to_string(want)},
            "Cannot record the schema's version");
    }
    c.run("COMMIT", "Cannot store the schema");
  } catch (const CentralError& e) {
    // Whatever the server said, it was not about a day: a push waits for it.
    c.rollback();
    throw CentralError(e.what());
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

// New entries are stored; the server adds exactly those to the daily and
// monthly summaries.
constexpr const char* kStoreNew = R"SQL(
INSERT INTO ordavo.entries (branch, date, entry_key, kind, card_id, student_name,
                            teacher, stage, price, center_share, user_name)
SELECT $1, $2::date, entry_key, kind, card_id, student_name, teacher, stage,
       price, center_share, user_name
FROM pg_temp.incoming
ON CONFLICT (branch, date, entry_key) DO NOTHING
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

// The close; the server makes the day's row from it and counts the day.
constexpr const char* kClose = R"SQL(
INSERT INTO ordavo.closes (branch, date, total, closed_at)
VALUES ($1, $2::date, ordavo.amount($3), $4::timestamp)
)SQL";

}  // namespace

PushOutcome CentralStore::push(const CentralDay& day) {
  Connection& c = *conn_;
  PushOutcome outcome;
  c.startOperation();
  c.begin("Cannot start storing the day");
  try {
    c.run(kIncomingTable, "Cannot start storing the day");

    const std::string sending = "Cannot send the day's entries";
    if (c.run("COPY pg_temp.incoming FROM STDIN", sending).back().status() != PGRES_COPY_IN) c.lost(sending);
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
        c.putCopyData(rows, sending);
        rows.clear();
      }
    }
    if (!rows.empty()) c.putCopyData(rows, sending);
    c.endCopy(sending);
    c.step("copied");

    const std::vector<std::string> key = {day.branch, day.date};
    outcome.stored = c.run(kStoreNew, key, "Cannot store the day's entries").back().affected();
    c.step("stored");

    const auto aside = c.run(kKeepAside, key, "Cannot keep conflicting entries aside");
    outcome.conflicts = std::stoul(aside.back().value(0, 0));
    outcome.already = day.entries.size() - outcome.stored - outcome.conflicts;

    c.run(kClose, {day.branch, day.date, day.total, day.closedAt}, "Cannot store the day");
    c.step("summed");

    c.run("COMMIT", "Cannot store the day");
  } catch (...) {
    c.rollback();
    throw;
  }
  return outcome;
}

}  // namespace ordavo
