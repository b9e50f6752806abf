// What ordavo-central does, as functions over one connection, so the tests
// run it in-process: registering a branch's desk role, the state of every
// branch, the roll-up workbook, and sending a desk folder's saved days.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "classes/branches/server.h"
#include "classes/files/workbook.h"
#include "generated/l10n.h"

// libpq's connection, named without its header.
typedef struct pg_conn PGconn;

namespace ordavo::central {

// A libpq connection for reading and administering; throws CentralError.
class Session {
 public:
  explicit Session(const std::string& conninfo);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs `sql` with its parameters sent apart from the text; the rows, each
  // cell as text ("" for null).
  std::vector<std::vector<std::string>> query(const std::string& sql,
                                              const std::vector<std::string>& params = {});
  PGconn* raw() { return pg_; }

 private:
  PGconn* pg_ = nullptr;
};

// The connection: `--conn` when given, else central.conf in `folder`.
// Throws CentralError when there is neither.
std::string conninfoFor(const std::optional<std::string>& given, const QString& folder);

// Makes `role` (created when missing, able to log in, no password: set one
// with psql's \password and put it in the desk's ~/.pgpass) the desk role of
// `branch`. Needs a role that may create roles.
void addBranch(Session& s, const std::string& branch, const std::string& role);

struct Conflict {
  std::string date;
  std::string key;
  std::string kind;
  std::string teacher;
  std::string price;
  std::string receivedAt;
};

struct BranchStatus {
  std::string branch;
  std::string firstDay;                 // "" when nothing was received
  std::string lastDay;
  std::vector<std::string> missingDays;  // between first and last, not received
  std::vector<Conflict> conflicts;
};

// Every branch known (registered or having sent a day), by name.
std::vector<BranchStatus> status(Session& s);

// status() as the tool prints it.
std::string statusText(const std::vector<BranchStatus>& branches);

// The language the desk runs in, which the roll-up's sheets read in.
inline Language deskLanguage() { return kAppLocale.languageCode == "ar" ? Language::Arabic : Language::English; }

// The roll-up from `from` to `to` ("yyyy-MM-dd", both included), of one
// branch or all: sheets "Days" (per branch per day), "Teachers" (per
// teacher across branches), "Months" (per branch per month), "Missing
// Days" and "Charts" (earnings per day and per month of each branch, the
// top teachers by center share, with the tables they draw). Reads only
// the days and the daily summaries. Amounts and counts are number cells,
// dates date cells (a month its first day); every sheet but the charts'
// has its header row frozen over a filter; the sheets read right to left
// in Arabic.
// `sheets` leaves out the teachers' sheet and the charts (Branches) or
// keeps only the teachers' (Teachers); the bench times the parts apart.
enum class RollupSheets { All, Branches, Teachers };
WorkbookPlan rollup(Session& s, const std::string& from, const std::string& to,
                    const std::string& branch = "", RollupSheets sheets = RollupSheets::All,
                    Language language = deskLanguage());

struct HistoryPushed {
  std::size_t days = 0;
  PushOutcome entries;  // summed over the days
};

// Pushes every saved day of the desk data folder `dataDir` as branch
// `branch`, each entry's student named from the folder's students box.
// Throws StoreError, sending nothing, while the desk has the folder open.
HistoryPushed pushHistory(CentralStore& store, const std::string& dataDir, const std::string& branch);

}  // namespace ordavo::central
