// The branches' central store: one PostgreSQL server that receives every
// branch's closed days. Reached with libpq through the connection string or
// service name in central.conf beside settings.txt; passwords come only from
// libpq's own ~/.pgpass. Without central.conf a desk works on its own.
//
// Every connection requires TLS unless it goes through a local socket, and
// every wait is bounded: connecting, each statement on the server, each lock
// it waits for, and the whole of one operation on the client's side.
#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/value.h"

namespace ordavo {

namespace store {
class Box;
}

// A failure to reach the server or to store a day; what() says why.
class CentralError : public std::runtime_error {
 public:
  enum class Kind {
    // The server could not be reached, did not answer in time, or is not
    // ready for this program: the same push may go through later.
    Unreachable,
    // The server refused the day itself (the role's rights, a row-level
    // rule, a constraint, its data): sent again as it is, it fails again.
    Refused,
  };
  explicit CentralError(const std::string& what, Kind kind = Kind::Unreachable)
      : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }
  bool refused() const { return kind_ == Kind::Refused; }

 private:
  Kind kind_;
};

// The file beside settings.txt naming the server.
inline constexpr const char* kCentralConfFile = "central.conf";

// The connection string (or "service=NAME") in `folder`/central.conf, its
// first non-empty line trimmed; none when the file is missing or empty.
std::optional<std::string> centralConninfo(const QString& folder);

// The branch named in `folder`/settings.txt (its fourth item); none when the
// file is missing, short or names none.
std::optional<std::string> deskBranch(const QString& folder);

// How long the waits of one connection may last.
struct CentralLimits {
  int connectSeconds = 10;  // reaching the server and signing in
  int statementMs = 30000;  // one statement on the server (statement_timeout)
  int lockMs = 10000;       // one lock waited for on the server (lock_timeout)
  int operationMs = 60000;  // one init() or push(), connecting included, on the desk's side
};

// The libpq parameters (keyword, value) a connection to `conninfo` uses: the
// string's own (keyword/value or URI form), TLS required (sslmode=require,
// verify-full when a root certificate is named with sslrootcert; a stronger
// mode given stays, in the string or in PGSSLMODE; libpq ignores sslmode on
// a local socket), the connect timeout and TCP keepalives.
// Throws CentralError when the string cannot be read or holds a password in
// any form (keyword, the URI's user part or its query).
std::vector<std::pair<std::string, std::string>> centralConnectionParams(const std::string& conninfo,
                                                                         const CentralLimits& limits = {});

// Those parameters as the null-ended keyword and value arrays that libpq's
// ...Params calls take.
class CentralParams {
 public:
  explicit CentralParams(const std::string& conninfo, const CentralLimits& limits = {});
  CentralParams(const CentralParams&) = delete;
  CentralParams& operator=(const CentralParams&) = delete;
  const char* const* keywords() const { return keywords_.data(); }
  const char* const* values() const { return values_.data(); }

 private:
  std::vector<std::pair<std::string, std::string>> params_;
  std::vector<const char*> keywords_, values_;
};

// One ledger entry of a closed day, as the server keeps it.
struct CentralEntry {
  std::string key;          // the entry's key in the day: unique within the branch and date
  std::string kind;         // the entry's category ("Attend To Room", "Sell Book", ...)
  std::string cardId;       // the student's card id ("" for none)
  std::string studentName;  // "" when the entry names no student
  std::string teacher;      // the teacher's name
  std::string stage;
  std::string price;        // as the desk stored it (a decimal text)
  std::string centerShare;  // the center's part of price ("" when the kind has none)
  std::string user;         // who worked the desk
  bool operator==(const CentralEntry&) const = default;
};

// The drawer's cash count at a close; `counted` "" when the close skipped it.
struct CentralCash {
  std::string counted;     // decimal texts
  std::string expected;
  std::string difference;  // counted - expected
  std::string user;        // who closed
  bool operator==(const CentralCash&) const = default;
};

// One branch's closed day.
struct CentralDay {
  std::string branch;
  std::string date;      // "yyyy-MM-dd"
  std::string total;     // the day's total as the desk counted it (a decimal text)
  std::string closedAt;  // "yyyy-MM-dd hh:mm:ss", local time of the Save & Clear
  std::vector<CentralEntry> entries;
  CentralCash cash;      // the count of this close
  bool operator==(const CentralDay&) const = default;
};

// The day as stored in the desk's queue box, and back.
store::Value centralDayValue(const CentralDay& day);
std::optional<CentralDay> centralDayOf(const store::Value& value);

// The students' names by card id, the first student holding a card, as the
// students box `students` holds them.
using StudentNames = std::unordered_map<std::string, std::string>;
StudentNames studentNamesIn(const store::Box& students);

// A saved day (the list Save & Clear stores in allhistory) as the server
// keeps it, the students named from `names`; without `names`, from the
// desk's open students box.
CentralDay centralDay(const std::string& branch, const std::string& date, const std::string& total,
                      const std::string& closedAt, const store::List& savedEntries, const StudentNames& names);
CentralDay centralDay(const std::string& branch, const std::string& date, const std::string& total,
                      const std::string& closedAt, const store::List& savedEntries);

// What one push did.
struct PushOutcome {
  std::size_t stored = 0;     // entries new to the server
  std::size_t already = 0;    // entries the server held with the same contents
  std::size_t conflicts = 0;  // entries the server held with other contents, kept aside
};

class CentralStore {
 public:
  // Reads the connection string (throws CentralError as
  // centralConnectionParams does); the server is reached by the first
  // operation.
  explicit CentralStore(const std::string& conninfo, const CentralLimits& limits = {});
  ~CentralStore();
  CentralStore(const CentralStore&) = delete;
  CentralStore& operator=(const CentralStore&) = delete;

  // The schema version this program makes and needs.
  static int schemaVersion();

  // Creates or upgrades the schema; safe to run twice. A role that may not
  // create schemas in the database (a branch desk) leaves an existing schema
  // as it is, so a desk's first push does not fail on it; it only checks
  // that the schema is recent enough for its pushes.
  void init();
  // For tests: makes the schema only up to `version`, as an older program
  // left the server.
  void initTo(int version);

  // Stores the day in one transaction: its entries (those already there
  // with the same contents are skipped, those there with other contents are
  // kept aside as conflicts) and its close; the server keeps the day's row
  // and the daily summaries from them. A day pushed twice is stored once; a
  // push cut short stores nothing.
  PushOutcome push(const CentralDay& day);

  // No operation runs past `end` (each has its own bound besides); a push
  // made of several operations is bounded as a whole.
  void boundTo(std::chrono::steady_clock::time_point end);

  // Called inside push after each of its steps ("copied", "stored",
  // "summed"), before the commit; a test stops a push there.
  void setPushStepHook(std::function<void(const char* step)> hook);

 private:
  struct Connection;
  std::unique_ptr<Connection> conn_;
};

}  // namespace ordavo
