/*
 * Carries closed days from the queue box to the central store, one background push at a time.
 * pump() hands the first readable day to runInBackground, and finished() then either deletes it
 * and schedules pump() again, or leaves it in place and arms the retry timer. inFlight_ and the
 * running timer are the two gates in pump(), so extra wake-ups do no harm. The box itself holds
 * what waits: a day leaves it only once finished() has an empty error.
 */
#include "classes/central/central_queue.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>
#include <memory>

#include "classes/common/background.h"
#include "store/box.h"
#include "store/error.h"

namespace ordavo {

namespace {
CentralSender* g_sender = nullptr;
}  // namespace

bool centralConfigured(const QString& folder) {
  return QFile::exists(folder + QLatin1Char('/') + QString::fromLatin1(kCentralConfFile));
}

std::uint32_t queueCentralDay(store::Box& queue, const CentralDay& day) {
  const std::int64_t next = queue.autoIncrement() + 1;
  // Key 4294967295 is the last one allowed; 4294967296 would turn into 0 in the cast below and
  // break the closing order.
  if (next > 0xFFFFFFFFLL) throw store::StoreError("No integer keys are left in this box.");
  const auto key = static_cast<std::uint32_t>(next);
  queue.put(store::Key(key), centralDayValue(day));
  return key;
}

CentralPush centralPushTo(const QString& folder) {
  // The schema is made or brought up to date once a run, before the first
  // push that reaches the server.
  auto ready = std::make_shared<std::atomic<bool>>(false);
  // pump() copies this function for each push, so the flag is shared by pointer; a flag held by
  // value would be forgotten with the copy.
  return [folder, ready](const CentralDay& day) {
    const std::optional<std::string> conninfo = centralConninfo(folder);
    if (!conninfo) throw CentralError("central.conf names no central store.");
    CentralStore server(*conninfo);
    if (!ready->load()) {
      server.init();
      // Set only after init() returns, so a failed init() is tried again with the next push.
      ready->store(true);
    }
    return server.push(day);
  };
}

CentralSender::CentralSender(store::Box& queue, CentralPush push, QObject* parent)
    : QObject(parent), queue_(queue), push_(std::move(push)) {
  // A single-shot timer is no longer active when it fires; a repeating one would make pump()
  // return at its own gate.
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &CentralSender::pump);
}

CentralSender::~CentralSender() {
  // Another sender may have been attached since, and it must stay attached.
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
  emit changed();
  if (!retry_.isActive()) QTimer::singleShot(0, this, &CentralSender::pump);
}

void CentralSender::pushNow() {
  // pump() refuses to run while the timer is active. failures_ is kept, so another failure
  // lengthens the wait.
  retry_.stop();
  pump();
}

std::size_t CentralSender::waiting() const { return queue_.length(); }

// Pushes the oldest waiting day, unless one is already out or the sender is
// waiting out a failure.
void CentralSender::pump() {
  if (inFlight_ || retry_.isActive()) return;
  for (const auto& [key, entry] : queue_.entries()) {
    if (!key.isInt()) continue;
    std::optional<CentralDay> day = centralDayOf(entry.value);
    if (!day) {
      // Kept as it is, never dropped; the days after it still go.
      std::cerr << "A waiting day for the central store cannot be read (key " << key.asInt() << ")\n";
      continue;
    }
    const auto k = static_cast<std::uint32_t>(key.asInt());
    inFlight_ = k;
    // The work holds its own copies of the push function and the day, so setPush() affects only
    // later pushes.
    runInBackground(
        this,
        [push = push_, day = std::move(*day)] {
          if (!push) throw CentralError("No central store to push to.");
          const PushOutcome outcome = push(day);
          if (outcome.conflicts == 0) return QString();
          return QStringLiteral("The central store kept aside %1 entries of %2 that it held with other contents.")
              .arg(outcome.conflicts)
              .arg(QString::fromStdString(day.date));
        },
        [this, k](const QString& note, const QString& error) {
          // The note is not passed to finished(), so entries kept aside do not count as a failed
          // push.
          if (!note.isEmpty()) std::cerr << note.toStdString() << '\n';
          finished(k, error);
        });
    emit changed();
    return;
  }
}

void CentralSender::finished(std::uint32_t key, const QString& pushError) {
  inFlight_.reset();
  QString error = pushError;
  if (error.isEmpty()) {
    // The server holds the day: it leaves the queue in one write. Should that
    // write fail, the day is pushed again later, which the server stores once.
    try {
      if (queue_.containsKey(store::Key(key))) queue_.deleteKey(store::Key(key));
    } catch (const std::exception& e) {
      error = QStringLiteral("The pushed day could not be taken off the queue: ") + QString::fromUtf8(e.what());
    }
  }
  if (error.isEmpty()) {
    failures_ = 0;
    lastError_.clear();
    emit changed();
    QTimer::singleShot(0, this, &CentralSender::pump);
    return;
  }
  ++failures_;
  lastError_ = error;
  std::cerr << "Closed day waiting for the central store: " << error.toStdString() << '\n';
  retry_.start(backoffMs());
  emit changed();
}

int CentralSender::backoffMs() const {
  std::int64_t wait = firstBackoffMs_;
  // With the default waits, the third failure gives 60000 doubled twice, 240000 ms; the fifth
  // reaches 960000 and is cut to 900000. Doubling stops at the maximum, so a long run of failures
  // cannot overflow.
  for (int i = 1; i < failures_ && wait < maxBackoffMs_; ++i) wait *= 2;
  return static_cast<int>(std::min<std::int64_t>(wait, maxBackoffMs_));
}

}  // namespace ordavo
