// The message outbox: every gateway message and report request is first
// stored durably in the outbox box, then sent, one request at a time. Each
// waiting message has its own next try: the sender takes the messages never
// tried first, then those whose time has come, oldest first; one that fails
// waits its own back-off (one minute, doubling with each failure of that
// message up to fifteen) and holds up nobody else. A new message never makes
// a waiting one be tried early. A message leaves the outbox only when the
// gateway answers with a 2xx status; everything still waiting is tried at the
// next start.
//
// A message the gateway refuses (a 4xx) or whose number cannot be one is
// kept as failed after a few such refusals, with the gateway's reason, and is
// not tried again until the desk resends it; a gateway that is down, a 5xx or
// no answer never fails a message. After a restore the messages the backup
// held may have gone out already: they are held, unsent, until the desk sends
// or discards them. Each change of what waits (a message stored, sent,
// failed, held or discarded) is told through DeskChanges (Change::Outbox).
#pragma once

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/messages/gateway.h"
#include "store/backup/backup.h"

namespace ordavo {

namespace store {
class Box;
class Value;
}

// Hands a desk action's message over: through the attached outbox it is
// stored in the action now being made (with its records, or not at all); a
// sender without an outbox, which sends at once, is called once the action
// is stored, never for one taken back.
void handOver(const std::function<void()>& send);

class Outbox : public QObject {
  Q_OBJECT
 public:
  // One waiting message, as the desk sees it.
  struct Item {
    std::uint32_t key = 0;  // its place in the order
    std::string phone;
    std::string kind;       // a message kind, or "Report" for an administrator's report
    std::string made;       // "yyyy-MM-dd hh:mm:ss", local time
    std::string lastError;  // empty until a try has failed
    std::int64_t attempts = 0;
    std::optional<int> lastStatus;  // the last try's status (0: no answer); none before a try
    std::string nextTry;            // "yyyy-MM-dd hh:mm:ss" after a failure; empty: at once
    std::string reason;             // the gateway's reason phrase, or why it could not be reached
    std::int64_t refusals = 0;      // tries refused (a 4xx, or a number that cannot be one)
    bool failed = false;            // refused too often: tried again only when resent
    bool held = false;              // waiting when a backup was restored: sent only when released
  };

  // Refusals after which a message is kept as failed.
  static constexpr int kRefusalLimit = 5;
  // The empty file a restore leaves in the data folder: the outbox restored
  // with it is held (holdIfRestored()).
  static constexpr const char* kHeldMarker = store::kOutboxHeldMarker;

  // `folder` holds settings.txt, read anew at every try; empty: the working
  // folder of the moment.
  explicit Outbox(store::Box& box, QString folder = QString(), Clock clock = Clock());
  ~Outbox() override;
  // The desk's outbox: on the outbox box of the data folder attached
  // (Variables), settings.txt read from the working folder.
  static std::unique_ptr<Outbox> forDesk();

  // The outbox every Gateway sends through, or none (sent at once).
  static void attach(Outbox* outbox);
  static Outbox* current();

  // Stores the message, then sends it when its turn comes. Throws
  // DeskError for an unknown kind and StoreError when it cannot be
  // stored, before anything is sent. An empty phone stores nothing and gives
  // 0. `done` gets the status of the message's first try.
  void sendMessage(const std::string& phone, const std::string& kind, const std::string& teacherName,
                   const std::string& studentId, const std::string& studentName,
                   const std::string& extra, Gateway::Done done = {}, QObject* context = nullptr);
  // The same for an administrator's report: `text` with the PDF `mediaFile`.
  void sendReport(const std::string& phone, const std::string& text, const std::string& mediaFile,
                  Gateway::Done done = {}, QObject* context = nullptr);

  // The requests of one operation, stored in one write before the first is
  // sent, so a stop keeps all of them or none. Returns their keys in order
  // (none for one with an empty phone, which is not stored and gives 0).
  // Throws like sendMessage, storing nothing. Nothing is sent before the
  // event loop runs again, so a caller may still discard them.
  std::vector<std::optional<std::uint32_t>> sendAll(std::vector<GatewayRequest> requests, QObject* context = nullptr);

  std::size_t waiting() const;  // every message kept, failed and held ones too
  std::size_t failed() const;
  std::size_t held() const;
  std::vector<Item> items() const;  // in the order they were made

  // Tries every waiting message now, one after another, without waiting for
  // their next tries; failed and held ones stay as they are.
  void resendNow();
  // Tries one message now, a failed or held one too; false when it is not
  // kept. A failed one refused once more is failed again at once.
  bool resend(std::uint32_t key);
  // Removes one waiting message unsent; false when it is not waiting. A
  // message whose request is out is not sent again, whatever the answer.
  bool discard(std::uint32_t key);

  // When the data folder holds the restore's marker (kHeldMarker), holds
  // every message kept: first stored as held in one write, then the marker
  // removed, so a stop in between leaves them held. Returns whether the
  // marker was there. A hold that cannot be stored keeps them held for this
  // run and leaves the marker for the next start.
  bool holdIfRestored();
  // Every held message sent (in their order) or discarded, in one write.
  void sendHeld();
  std::size_t discardHeld();

  // The first retry's wait after a failure (a minute unless set); it doubles
  // with each failure of the same message up to `maxMs` (fifteen minutes).
  void setBackoff(int firstMs, int maxMs);
  // Refusals after which a message is kept as failed (kRefusalLimit unless set).
  void setRefusalLimit(int refusals) { refusalLimit_ = refusals; }
  // The time limit of each request (Gateway's unless set).
  void setTimeout(int ms) { timeoutMs_ = ms; }
  // Whether a request is on its way.
  bool sending() const { return inFlight_.has_value(); }

 private:
  using Steady = std::chrono::steady_clock;
  struct Waiter {
    Gateway::Done done;
    QPointer<QObject> context;
    bool guarded = false;
  };
  // How one try ended.
  struct Outcome {
    int status = 0;       // the gateway's answer, 0 when none
    std::string error;    // lastError
    std::string reason;   // the gateway's reason phrase, or why there was no answer
    bool refused = false; // counts toward the refusal limit
  };
  void pump();
  void send(std::uint32_t key);
  void finished(std::uint32_t key, const Outcome& outcome);
  bool isHeld(std::uint32_t key, const store::Value& entry) const;
  // Sets the flags of the messages `keys` in one write; false when none
  // changed.
  using Flag = std::pair<const char*, bool>;
  bool setFlags(const std::vector<std::uint32_t>& keys, std::initializer_list<Flag> flags);
  void answer(std::uint32_t key, int status);
  void answerLater(Gateway::Done done, QObject* context);
  std::int64_t backoffMs(std::int64_t failures) const;

  store::Box& box_;
  QString folder_;
  Clock clock_;
  std::map<std::uint32_t, Waiter> waiters_;
  // When each message that has failed may be tried again; a message not
  // here is due at once.
  std::map<std::uint32_t, Steady::time_point> due_;
  // Held for this run though the hold could not be stored.
  std::set<std::uint32_t> heldUnstored_;
  QTimer retry_;
  std::optional<std::uint32_t> inFlight_;
  bool inFlightDiscarded_ = false;
  int firstBackoffMs_ = 60 * 1000;
  int maxBackoffMs_ = 15 * 60 * 1000;
  int timeoutMs_ = kGatewayTimeoutMs;
  int refusalLimit_ = kRefusalLimit;
};

}  // namespace ordavo
