// The central store's schema and the init that makes it or brings it up to
// date.
#include <algorithm>
#include <string>
#include <vector>

#include "classes/branches/connection.h"

namespace ordavo {

namespace {

// A summary table keyed by branch, `day` (a date), teacher, stage and kind,
// with the count, prices and center shares of the entries, and an index by
// `day`.
std::string summaryTable(const std::string& name, const std::string& day) {
  return "CREATE TABLE ordavo." + name +
         " (\n"
         "  branch text NOT NULL,\n"
         "  " + day + " date NOT NULL,\n"
         "  teacher text NOT NULL,\n"
         "  stage text NOT NULL,\n"
         "  kind text NOT NULL,\n"
         "  entries bigint NOT NULL,\n"
         "  price numeric NOT NULL,\n"
         "  center_share numeric NOT NULL,\n"
         "  PRIMARY KEY (branch, " + day + ", teacher, stage, kind)\n"
         ");\n"
         "CREATE INDEX " + name + "_by_" + day + " ON ordavo." + name + " (" + day + ");\n\n";
}

// Row-level security on a table of branches' rows: a desk role sees and
// writes only its own branch's, the report role reads them all.
std::string branchRows(const std::string& table) {
  return "ALTER TABLE ordavo." + table +
         " ENABLE ROW LEVEL SECURITY;\n"
         "CREATE POLICY own_branch ON ordavo." + table +
         " TO ordavo_desk\n"
         "  USING (branch = (SELECT ordavo.desk_branch()))\n"
         "  WITH CHECK (branch = (SELECT ordavo.desk_branch()));\n"
         "CREATE POLICY read_all ON ordavo." + table + " FOR SELECT TO ordavo_report USING (true);\n";
}

// The schema, one step per version. init() applies, in one transaction, the
// steps above the version the server holds, so running it twice does nothing
// the second time and an older schema is brought up to date.
//
// Tables live in their own schema `ordavo`. Desk roles are members of the
// group `ordavo_desk`; the table `branches` says which role is which
// branch's desk, and row-level security lets a desk see and write only its
// own branch's rows. `ordavo_report` only reads. The owner (whoever ran
// init) is not bound by the policies. The entry tables take their columns
// from kEntryColumns, the two summaries theirs from summaryTable.
const std::vector<std::string>& schemaSteps() {
  static const std::vector<std::string> steps = {
    // 1: the tables, the roles and their policies.
    std::string(R"SQL(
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

)SQL") +
        "CREATE TABLE ordavo.entries (\n"
        "  branch text NOT NULL,\n"
        "  date date NOT NULL,\n"
        "  " + entryColumns("% text NOT NULL") + ",\n"
        "  PRIMARY KEY (branch, date, entry_key)\n"
        ");\n"
        "\n"
        "-- An entry that came again under a stored key with other contents: the\n"
        "-- incoming row, kept once, and when it first came.\n"
        "CREATE TABLE ordavo.conflicts (\n"
        "  LIKE ordavo.entries,\n"
        "  received_at timestamptz NOT NULL DEFAULT now(),\n"
        "  UNIQUE (branch, date, " + entryColumns() + ")\n"
        ");\n"
        "\n"
        // Kept by each push in the transaction that stores the entries, so
        // the roll-ups read these rows and never the entries; the same per
        // month (its first day), so a roll-up over whole months reads a few
        // rows per teacher instead of one per day.
        + summaryTable("daily_summary", "date") + summaryTable("monthly_summary", "month") + R"SQL(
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

ALTER TABLE ordavo.branches ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_branch ON ordavo.branches FOR SELECT TO ordavo_desk
  USING (desk_role = current_user);
CREATE POLICY read_all ON ordavo.branches FOR SELECT TO ordavo_report USING (true);
)SQL" + branchRows("days") + branchRows("entries") + branchRows("conflicts") +
        branchRows("daily_summary") + branchRows("monthly_summary"),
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

)SQL" + branchRows("closes"),
    // 3: each close brings the drawer's cash count (none when the desk
    // skipped it); the day's row keeps the latest count of the day, as it
    // keeps the latest total.
    R"SQL(
ALTER TABLE ordavo.closes
  ADD COLUMN counted numeric,
  ADD COLUMN expected numeric,
  ADD COLUMN difference numeric,
  ADD COLUMN counted_by text;
ALTER TABLE ordavo.days
  ADD COLUMN counted numeric,
  ADD COLUMN difference numeric,
  ADD COLUMN counted_at timestamp;

CREATE OR REPLACE FUNCTION ordavo.take_close() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS
$$
DECLARE
  at timestamp := CASE WHEN NEW.counted IS NULL THEN NULL ELSE NEW.closed_at END;
BEGIN
  INSERT INTO ordavo.days AS d (branch, date, total, entries, closed_at, counted, difference, counted_at)
  VALUES (NEW.branch, NEW.date, NEW.total, 0, NEW.closed_at, NEW.counted, NEW.difference, at)
  ON CONFLICT (branch, date) DO UPDATE
    SET total = CASE WHEN excluded.closed_at >= d.closed_at THEN excluded.total ELSE d.total END,
        closed_at = greatest(d.closed_at, excluded.closed_at),
        counted = CASE WHEN excluded.counted_at >= coalesce(d.counted_at, excluded.counted_at)
                       THEN excluded.counted ELSE d.counted END,
        difference = CASE WHEN excluded.counted_at >= coalesce(d.counted_at, excluded.counted_at)
                          THEN excluded.difference ELSE d.difference END,
        counted_at = greatest(d.counted_at, excluded.counted_at),
        received_at = now();
  PERFORM ordavo.count_day(NEW.branch, NEW.date);
  RETURN NULL;
END
$$;
)SQL",
  };
  return steps;
}

const int kSchemaVersion = static_cast<int>(schemaSteps().size());

// A lock number of our own, so two inits never run their steps at once.
constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(4207310815)";

}  // namespace

int CentralStore::schemaVersion() { return kSchemaVersion; }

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
      c.run(schemaSteps()[step].c_str(), "Cannot bring the schema to version " + std::to_string(step + 1));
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

}  // namespace ordavo
