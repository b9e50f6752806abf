// Inside the central store's client: one libpq connection whose every wait
// is bounded, its results, and the columns an entry has on the server. Only
// the central store's own files include it; it brings libpq's header.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/branches/server.h"

namespace ordavo {

namespace pq {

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

}  // namespace pq

// An entry's columns on the server past its branch and date, with the field
// each is filled from: in the order of the tables, of the push's own table
// and of its COPY rows.
struct EntryColumn {
  const char* name;
  std::string CentralEntry::*field;
};
inline constexpr EntryColumn kEntryColumns[] = {
    {"entry_key", &CentralEntry::key},        {"kind", &CentralEntry::kind},
    {"card_id", &CentralEntry::cardId},       {"student_name", &CentralEntry::studentName},
    {"teacher", &CentralEntry::teacher},      {"stage", &CentralEntry::stage},
    {"price", &CentralEntry::price},          {"center_share", &CentralEntry::centerShare},
    {"user_name", &CentralEntry::user},
};

// The columns' names joined by ", ", each written as `form` with "%" for the
// name ("i.%" gives "i.entry_key, i.kind, ...").
std::string entryColumns(std::string_view form = "%");

struct CentralStore::Connection {
  using SteadyClock = std::chrono::steady_clock;
  using Result = pq::Result;

  std::optional<CentralParams> params;
  CentralLimits limits;
  PGconn* pg = nullptr;
  std::function<void(const char*)> stepHook;
  // The end of the operation under way, and how long it was given.
  SteadyClock::time_point deadline = SteadyClock::time_point::max();
  std::chrono::milliseconds bound{0};
  std::optional<SteadyClock::time_point> end;  // boundTo()

  ~Connection() { drop(); }

  void drop() noexcept;

  // A push made of several operations (boundTo) is told by the bound of
  // the whole.
  void startOperation();

  // The connection broke (or never came): it is dropped, and the next
  // operation opens a new one.
  [[noreturn]] void lost(const std::string& what);

  [[noreturn]] void timedOut(const std::string& what);

  // Waits until the socket is ready for `events`; past the deadline the
  // connection is dropped, whatever the server is doing.
  short waitFor(short events, const std::string& what);

  void flush(const std::string& what);

  // The results of what was sent, up to the end or to a COPY's start. A
  // failure throws, once every result is read, saying whether the server
  // refused.
  std::vector<Result> results(const std::string& what);

  std::vector<Result> run(const char* sql, const std::string& what);

  // A statement with its parameters sent apart from its text.
  std::vector<Result> run(const char* sql, const std::vector<std::string>& values, const std::string& what);

  void putCopyData(const std::string& rows, const std::string& what);

  void endCopy(const std::string& what);

  // Connects within the operation's deadline and the connect timeout, and
  // sets the session's own limits.
  void open();

  // Starts a transaction. A connection the server dropped (a restart, a
  // network cut) shows only when used: it is opened again and the
  // transaction started on the new one, since nothing was sent yet.
  void begin(const char* what);

  // Leaves a failed transaction; the connection stays usable when the
  // server can still be spoken to, and is dropped otherwise (a COPY or a
  // statement left under way, a timeout).
  void rollback() noexcept;

  void step(const char* name);
};

}  // namespace ordavo
