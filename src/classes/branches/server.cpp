#include "classes/branches/server.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/branches/connection.h"

namespace ordavo {

CentralStore::CentralStore(const std::string& conninfo, const CentralLimits& limits)
    : conn_(std::make_unique<Connection>()) {
  conn_->params.emplace(conninfo, limits);
  conn_->limits = limits;
}

CentralStore::~CentralStore() = default;

void CentralStore::setPushStepHook(std::function<void(const char* step)> hook) {
  conn_->stepHook = std::move(hook);
}

void CentralStore::boundTo(std::chrono::steady_clock::time_point end) { conn_->end = end; }

namespace {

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

// What one push runs, built once from the entry's columns.
struct PushStatements {
  // Each push works through a table of its own that goes with the commit.
  std::string incoming = "CREATE TEMP TABLE incoming (" + entryColumns("% text") + ") ON COMMIT DROP";

  // New entries are stored; the server adds exactly those to the daily and
  // monthly summaries.
  std::string storeNew = "INSERT INTO ordavo.entries (branch, date, " + entryColumns() +
                         ")\n"
                         "SELECT $1, $2::date, " +
                         entryColumns() +
                         "\n"
                         "FROM pg_temp.incoming\n"
                         "ON CONFLICT (branch, date, entry_key) DO NOTHING";

  // Incoming entries whose key the server holds with other contents (stored
  // earlier, or by another entry of this same push): kept aside once each.
  // The result is how many incoming entries differ.
  std::string keepAside = "WITH differing AS (\n"
                          "  SELECT i.* FROM pg_temp.incoming i\n"
                          "  JOIN ordavo.entries e\n"
                          "    ON e.branch = $1 AND e.date = $2::date AND e.entry_key = i.entry_key\n"
                          "  WHERE (" +
                          entryColumns("i.%") + ") IS DISTINCT FROM (" + entryColumns("e.%") +
                          ")\n"
                          "), kept AS (\n"
                          "  INSERT INTO ordavo.conflicts (branch, date, " +
                          entryColumns() +
                          ")\n"
                          "  SELECT DISTINCT $1, $2::date, " +
                          entryColumns() +
                          " FROM differing\n"
                          "  ON CONFLICT DO NOTHING\n"
                          "  RETURNING 1\n"
                          ")\n"
                          "SELECT (SELECT count(*) FROM differing), (SELECT count(*) FROM kept)";
};

const PushStatements& pushStatements() {
  static const PushStatements statements;
  return statements;
}

// The close with its cash count (none when not counted); the server makes
// the day's row from it and counts the day.
constexpr const char* kClose = R"SQL(
INSERT INTO ordavo.closes (branch, date, total, closed_at, counted, expected, difference, counted_by)
SELECT $1, $2::date, ordavo.amount($3), $4::timestamp, c.counted, c.expected, c.difference, c.counted_by
FROM (SELECT CASE WHEN $5::text = '' THEN NULL ELSE ordavo.amount($5) END AS counted,
             CASE WHEN $5 = '' THEN NULL ELSE ordavo.amount($6) END AS expected,
             CASE WHEN $5 = '' THEN NULL ELSE ordavo.amount($7) END AS difference,
             CASE WHEN $5 = '' THEN NULL ELSE $8::text END AS counted_by) c
)SQL";

}  // namespace

PushOutcome CentralStore::push(const CentralDay& day) {
  Connection& c = *conn_;
  PushOutcome outcome;
  c.startOperation();
  c.begin("Cannot start storing the day");
  try {
    const PushStatements& sql = pushStatements();
    c.run(sql.incoming.c_str(), "Cannot start storing the day");

    const std::string sending = "Cannot send the day's entries";
    if (c.run("COPY pg_temp.incoming FROM STDIN", sending).back().status() != PGRES_COPY_IN) c.lost(sending);
    std::string rows;
    for (const CentralEntry& e : day.entries) {
      bool first = true;
      for (const EntryColumn& column : kEntryColumns) {
        if (!first) rows += '\t';
        first = false;
        appendCopyField(rows, e.*column.field);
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
    outcome.stored = c.run(sql.storeNew.c_str(), key, "Cannot store the day's entries").back().affected();
    c.step("stored");

    const auto aside = c.run(sql.keepAside.c_str(), key, "Cannot keep conflicting entries aside");
    outcome.conflicts = std::stoul(aside.back().value(0, 0));
    outcome.already = day.entries.size() - outcome.stored - outcome.conflicts;

    c.run(kClose,
          {day.branch, day.date, day.total, day.closedAt, day.cash.counted, day.cash.expected,
           day.cash.difference, day.cash.user},
          "Cannot store the day");
    c.step("summed");

    c.run("COMMIT", "Cannot store the day");
  } catch (...) {
    c.rollback();
    throw;
  }
  return outcome;
}

}  // namespace ordavo
