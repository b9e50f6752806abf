// The branches' central store: one PostgreSQL server that receives every
// branch's closed days. Reached with libpq through the connection string or
// service name in central.conf beside settings.txt; passwords come from
// libpq's own ~/.pgpass. Without central.conf a desk works on its own.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/value.h"

namespace ordavo {

// A failure to reach the server or to store a day; what() says why.
class CentralError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file beside settings.txt naming the server.
inline constexpr const char* kCentralConfFile = "central.conf";

// The connection string (or "service=NAME") in `folder`/central.conf, its
// first non-empty line trimmed; none when the file is missing or empty.
std::optional<std::string> centralConninfo(const QString& folder);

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

// One branch's closed day.
struct CentralDay {
  std::string branch;
  std::string date;      // "yyyy-MM-dd"
  std::string total;     // the day's total as the desk counted it (a decimal text)
  std::string closedAt;  // "yyyy-MM-dd hh:mm:ss", local time of the Save & Clear
  std::vector<CentralEntry> entries;
  bool operator==(const CentralDay&) const = default;
};

// The day as stored in the desk's queue box, and back.
store::Value centralDayValue(const CentralDay& day);
std::optional<CentralDay> centralDayOf(const store::Value& value);

// A saved day (the list Save & Clear stores in allhistory) as the server
// keeps it.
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
  // Connects (throws CentralError saying why when it cannot).
  explicit CentralStore(const std::string& conninfo);
  ~CentralStore();
  CentralStore(const CentralStore&) = delete;
  CentralStore& operator=(const CentralStore&) = delete;

  // Creates or upgrades the schema; safe to run twice. A role that may not
  // create schemas in the database (a branch desk) leaves an existing schema
  // as it is, so a desk's first push does not fail on it.
  void init();

  // Stores the day in one transaction: its entries (those already there
  // with the same contents are skipped, those there with other contents are
  // kept aside as conflicts), the day's row and the daily summaries. A day
  // pushed twice is stored once; a push cut short stores nothing.
  PushOutcome push(const CentralDay& day);

  // Called inside push after each of its steps ("copied", "stored",
  // "summed"), before the commit; a test stops a push there.
  void setPushStepHook(std::function<void(const char* step)> hook);

 private:
  struct Connection;
  std::unique_ptr<Connection> conn_;
};

}  // namespace ordavo
