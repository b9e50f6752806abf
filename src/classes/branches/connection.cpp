#include "classes/branches/connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace ordavo {

namespace {

constexpr const char* kPasswordRefused =
    "The central store's connection string holds a password. Passwords are read only from "
    "~/.pgpass: take it out of the connection string and put it there.";

std::string secondsText(std::chrono::milliseconds ms) {
  std::ostringstream out;
  out << static_cast<double>(ms.count()) / 1000.0 << " s";
  return out.str();
}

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

}  // namespace

std::string entryColumns(std::string_view form) {
  std::string out;
  for (const EntryColumn& c : kEntryColumns) {
    if (!out.empty()) out += ", ";
    for (char ch : form) {
      if (ch == '%') {
        out += c.name;
      } else {
        out += ch;
      }
    }
  }
  return out;
}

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

void CentralStore::Connection::drop() noexcept {
  if (pg) PQfinish(pg);
  pg = nullptr;
}

void CentralStore::Connection::startOperation() {
  bound = std::chrono::milliseconds(limits.operationMs);
  deadline = SteadyClock::now() + bound;
  if (end && *end < deadline) deadline = *end;
}

void CentralStore::Connection::lost(const std::string& what) {
  const std::string why = pg ? trimmedMessage(PQerrorMessage(pg)) : std::string("no connection");
  drop();
  throw CentralError(what + ": " + why);
}

void CentralStore::Connection::timedOut(const std::string& what) {
  drop();
  throw CentralError(what + ": no answer within " + secondsText(bound));
}

short CentralStore::Connection::waitFor(short events, const std::string& what) {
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

void CentralStore::Connection::flush(const std::string& what) {
  for (;;) {
    const int r = PQflush(pg);
    if (r == 0) return;
    if (r < 0) lost(what);
    if ((waitFor(POLLIN | POLLOUT, what) & POLLIN) && !PQconsumeInput(pg)) lost(what);
  }
}

std::vector<pq::Result> CentralStore::Connection::results(const std::string& what) {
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

std::vector<pq::Result> CentralStore::Connection::run(const char* sql, const std::string& what) {
  if (!PQsendQuery(pg, sql)) lost(what);
  flush(what);
  return results(what);
}

std::vector<pq::Result> CentralStore::Connection::run(const char* sql, const std::vector<std::string>& values, const std::string& what) {
  std::vector<const char*> ptrs;
  ptrs.reserve(values.size());
  for (const auto& v : values) ptrs.push_back(v.c_str());
  if (!PQsendQueryParams(pg, sql, static_cast<int>(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0))
    lost(what);
  flush(what);
  return results(what);
}

void CentralStore::Connection::putCopyData(const std::string& rows, const std::string& what) {
  for (;;) {
    const int r = PQputCopyData(pg, rows.data(), static_cast<int>(rows.size()));
    if (r == 1) break;
    if (r < 0) lost(what);
    waitFor(POLLOUT, what);
  }
  flush(what);
}

void CentralStore::Connection::endCopy(const std::string& what) {
  for (;;) {
    const int r = PQputCopyEnd(pg, nullptr);
    if (r == 1) break;
    if (r < 0) lost(what);
    waitFor(POLLOUT, what);
  }
  flush(what);
  results(what);
}

void CentralStore::Connection::open() {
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

void CentralStore::Connection::begin(const char* what) {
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

void CentralStore::Connection::rollback() noexcept {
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

void CentralStore::Connection::step(const char* name) {
  if (stepHook) stepHook(name);
}

}  // namespace ordavo
