#include "classes/branches/queue.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>

#include "classes/common/background.h"
#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "store/box.h"
#include "store/error.h"

namespace ordavo {

namespace {

CentralSender* g_sender = nullptr;

// A refused day keeps the server's reason beside its fields in the queue.
constexpr const char* kRefusedField = "refused";

std::optional<QString> refusalOf(const store::Value& value) {
  const store::Value* reason = value.find(kRefusedField);
  if (!reason || !reason->isText()) return std::nullopt;
  return QString::fromStdString(reason->asText());
}

store::Value withRefusal(const store::Value& value, const QString& reason) {
  store::Map m;
  for (const auto& [k, v] : value.asMap()) {
    if (!(k.isText() && k.asText() == kRefusedField)) m.emplace_back(k, v);
  }
  m.emplace_back(kRefusedField, reason.toStdString());
  return store::Value(std::move(m));
}

}  // namespace

bool centralConfigured(const QString& folder) {
  return QFile::exists(folder + QLatin1Char('/') + QString::fromLatin1(kCentralConfFile));
}

std::uint32_t queueCentralDay(store::Box& queue, const CentralDay& day) {
  const std::int64_t next = queue.autoIncrement() + 1;
  if (next > 0xFFFFFFFFLL) throw store::StoreError("No integer keys are left in this box.");
  const auto key = static_cast<std::uint32_t>(next);
  queue.put(store::Key(key), centralDayValue(day));
  DeskChanges::tell(Change::Central);
  return key;
}

CentralPush centralPushTo(const QString& folder, const CentralLimits& limits) {
  // The schema is made or brought up to date once a run, before the first
  // push that reaches the server.
  auto ready = std::make_shared<std::atomic<bool>>(false);
  return [folder, ready, limits](const CentralDay& day) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.operationMs);
    const std::optional<std::string> conninfo = centralConninfo(folder);
    if (!conninfo) throw CentralError("central.conf names no central store.");
    CentralStore server(*conninfo, limits);
    server.boundTo(end);
    if (!ready->load()) {
      server.init();
      ready->store(true);
    }
    return server.push(day);
  };
}

CentralSender::CentralSender(store::Box& queue, CentralPush push, QObject* parent)
    : QObject(parent), queue_(queue), push_(std::move(push)) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &CentralSender::pump);
}

std::unique_ptr<CentralSender> CentralSender::forDesk(CentralPush push) {
  return std::make_unique<CentralSender>(Variables::dataStore().box(kCentralQueueBox), std::move(push));
}

CentralSender::~CentralSender() {
  if (g_sender == this) g_sender = nullptr;
}

void CentralSender::attach(CentralSender* sender) { g_sender = sender; }
CentralSender* CentralSender::current() { return g_sender; }

void CentralSender::setBackoff(int firstMs, int maxMs) {
  firstBackoffMs_ = firstMs;
  maxBackoffMs_ = maxMs;
}

void CentralSender::start() { QTimer::singleShot(0, this, &CentralSender::pump); }

void CentralSender::queued() {
  DeskChanges::tell(Change::Central);
  if (!retry_.isActive()) QTimer::singleShot(0, this, &CentralSender::pump);
}

void CentralSender::pushNow() {
  retry_.stop();
  pump();
}

void CentralSender::resendRefused(const std::optional<std::string>& branch) {
  const std::vector<RefusedDay> days = refused();
  if (days.empty()) return;
  try {
    DeskAction action;
    for (RefusedDay r : days) {
      if (branch) r.day.branch = *branch;
      queue_.put(store::Key(r.key), centralDayValue(r.day));
    }
    action.commit();
  } catch (const std::exception& e) {
    lastError_ = QStringLiteral("The refused days could not be put back in line: ") + QString::fromUtf8(e.what());
    DeskChanges::tell(Change::Central);
    return;
  }
  DeskChanges::tell(Change::Central);
  pushNow();
}

std::size_t CentralSender::waiting() const { return queue_.length() - refused().size(); }

std::vector<RefusedDay> CentralSender::refused() const {
  std::vector<RefusedDay> out;
  for (const auto& [key, entry] : queue_.entries()) {
    if (!key.isInt()) continue;
    const std::optional<QString> reason = refusalOf(entry.value);
    if (!reason) continue;
    if (std::optional<CentralDay> day = centralDayOf(entry.value)) {
      out.push_back({static_cast<std::uint32_t>(key.asInt()), std::move(*day), *reason});
    }
  }
  return out;
}

// Pushes the oldest waiting day that was not refused, unless one is already
// out or the sender is waiting out a failure.
void CentralSender::pump() {
  if (inFlight_ || retry_.isActive()) return;
  for (const auto& [key, entry] : queue_.entries()) {
    if (!key.isInt()) continue;
    if (refusalOf(entry.value)) continue;  // set aside until the desk sends it again
    std::optional<CentralDay> day = centralDayOf(entry.value);
    if (!day) {
      // Kept as it is, never dropped; the days after it still go.
      std::cerr << "A waiting day for the central store cannot be read (key " << key.asInt() << ")\n";
      continue;
    }
    const auto k = static_cast<std::uint32_t>(key.asInt());
    inFlight_ = k;
    // Written by the push's thread before it ends, read once it has.
    auto refusedByServer = std::make_shared<bool>(false);
    runInBackground(
        this,
        [push = push_, day = std::move(*day), refusedByServer] {
          if (!push) throw CentralError("No central store to push to.");
          PushOutcome outcome;
          try {
            outcome = push(day);
          } catch (const CentralError& e) {
            *refusedByServer = e.refused();
            throw;
          }
          if (outcome.conflicts == 0) return QString();
          return QStringLiteral("The central store kept aside %1 entries of %2 that it held with other contents.")
              .arg(outcome.conflicts)
              .arg(QString::fromStdString(day.date));
        },
        [this, k, refusedByServer](const QString& note, const QString& error) {
          if (!note.isEmpty()) std::cerr << note.toStdString() << '\n';
          finished(k, error, !error.isEmpty() && *refusedByServer);
        });
    DeskChanges::tell(Change::Central);
    return;
  }
}

void CentralSender::finished(std::uint32_t key, const QString& pushError, bool refused) {
  inFlight_.reset();
  QString error = pushError;
  const char* const what = refused ? "The refused day could not be set aside: "
                                   : "The pushed day could not be taken off the queue: ";
  try {
    if (error.isEmpty()) {
      // The server holds the day: it leaves the queue in one write. Should
      // that write fail, the day is pushed again later, which the server
      // stores once.
      if (queue_.containsKey(store::Key(key))) queue_.deleteKey(store::Key(key));
    } else if (refused) {
      // Set aside with the server's reason, in one write; the days after it
      // go on at once. Should that write fail, it is tried again later.
      if (const store::Value* value = queue_.find(store::Key(key))) {
        queue_.put(store::Key(key), withRefusal(*value, error));
      }
      std::cerr << "The central store refused a closed day: " << error.toStdString() << '\n';
      error.clear();
    }
  } catch (const std::exception& e) {
    error = QString::fromLatin1(what) + QString::fromUtf8(e.what());
  }
  if (error.isEmpty()) {
    // The server answered: whatever failed before is over.
    failures_ = 0;
    lastError_.clear();
    DeskChanges::tell(Change::Central);
    QTimer::singleShot(0, this, &CentralSender::pump);
    return;
  }
  ++failures_;
  lastError_ = error;
  std::cerr << "Closed day waiting for the central store: " << error.toStdString() << '\n';
  retry_.start(backoffMs());
  DeskChanges::tell(Change::Central);
}

int CentralSender::backoffMs() const {
  std::int64_t wait = firstBackoffMs_;
  for (int i = 1; i < failures_ && wait < maxBackoffMs_; ++i) wait *= 2;
  return static_cast<int>(std::min<std::int64_t>(wait, maxBackoffMs_));
}

}  // namespace ordavo
