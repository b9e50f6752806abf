// The closed days waiting for the branches' central store. Save & Clear puts
// each closed day into the `centralqueue` box in the same desk action as the
// day's move, so a closed day never exists without its push waiting; the
// sender pushes the waiting days, oldest first, one at a time, away from the
// desk's thread, and takes a day out only once the server has stored it. A
// day pushed twice is stored once by the server, so a push whose answer was
// lost is simply pushed again. While the server cannot be reached (or does
// not answer in time) the sender keeps the order and waits 1, 2, 4, 8, then
// 15 minutes between tries, and the desk goes on. A day the server refuses
// (its branch not the desk role's, data it cannot take) is set aside in the
// queue with the server's reason, and the days after it go on; the desk
// sends the refused days again, under the branch it is set to then. Each
// change of the waiting days, of the last error or of a push going out is
// told through DeskChanges (Change::Central).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/branches/server.h"

namespace ordavo {

namespace store {
class Box;
}

// The box of the closed days waiting to be pushed; opened with the others.
inline constexpr const char* kCentralQueueBox = "centralqueue";

// Whether `folder` has a central.conf: then every closed day is queued.
bool centralConfigured(const QString& folder);

// Puts `day` into the queue under the next whole-number key, so the keys
// keep the order of closing. One box write: inside a desk action it is
// stored with the action's other writes or not at all. Throws StoreError.
std::uint32_t queueCentralDay(store::Box& queue, const CentralDay& day);

// Pushes one day to the server; throws (CentralError) when it cannot.
using CentralPush = std::function<PushOutcome(const CentralDay&)>;

// Pushes through a new connection to the server named in `folder`'s
// central.conf, read at each push; each push, connecting included, ends
// within `limits.operationMs`.
CentralPush centralPushTo(const QString& folder, const CentralLimits& limits = {});

// A waiting day the server refused, and why.
struct RefusedDay {
  std::uint32_t key;  // in the queue box
  CentralDay day;
  QString reason;
};

class CentralSender : public QObject {
  Q_OBJECT
 public:
  CentralSender(store::Box& queue, CentralPush push, QObject* parent = nullptr);
  ~CentralSender() override;
  // The desk's sender, on the queue box of the data folder attached
  // (Variables).
  static std::unique_ptr<CentralSender> forDesk(CentralPush push);

  // The sender Save & Clear wakes when it has queued a day, or none.
  static void attach(CentralSender* sender);
  static CentralSender* current();

  // Pushes what waits, once the event loop runs (days left waiting by the
  // last run go first).
  void start();
  // A day was queued: it goes at once unless the sender is waiting out a
  // failure, in which case it goes with the next try.
  void queued();
  // Tries now, without waiting out the back-off.
  void pushNow();
  // Puts every refused day back in line under `branch` (each keeps its own
  // when none is given), in one desk action, and pushes now.
  void resendRefused(const std::optional<std::string>& branch);

  // The days waiting to be pushed, the refused ones not counted.
  std::size_t waiting() const;
  // The days set aside, oldest first.
  std::vector<RefusedDay> refused() const;
  // Why the last try failed (the server not reached or not in time); empty
  // once the server answers.
  const QString& lastError() const { return lastError_; }
  bool pushing() const { return inFlight_.has_value(); }

  // The wait after the first failure in a row (a minute unless set),
  // doubling with each further one up to `maxMs` (fifteen minutes).
  void setBackoff(int firstMs, int maxMs);
  void setPush(CentralPush push) { push_ = std::move(push); }

 private:
  void pump();
  void finished(std::uint32_t key, const QString& error, bool refused);
  int backoffMs() const;

  store::Box& queue_;
  CentralPush push_;
  QTimer retry_;
  std::optional<std::uint32_t> inFlight_;
  QString lastError_;
  int failures_ = 0;  // failed tries in a row
  int firstBackoffMs_ = 60 * 1000;
  int maxBackoffMs_ = 15 * 60 * 1000;
};

}  // namespace ordavo
