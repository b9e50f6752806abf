// The message outbox: every gateway message and report request is first
// stored durably in the outbox box, then sent, one at a time in the order
// they were made. A message leaves the outbox only when the gateway answers
// with a 2xx status; failures are retried while the program runs (waiting
// from a minute up to fifteen) and at the next start.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "classes/clock.h"
#include "classes/gateway.h"

namespace ordavo {

namespace store {
class Box;
}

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
  };

  // `folder` holds settings.txt, read anew at every try; empty: the working
  // folder of the moment.
  explicit Outbox(store::Box& box, QString folder = QString(), Clock clock = Clock());
  ~Outbox() override;

  // The outbox every Gateway sends through, or none (sent at once).
  static void attach(Outbox* outbox);
  static Outbox* current();

  // Stores the message, then sends it when the ones before it have gone.
  // Throws GatewayError for an unknown kind and StoreError when it cannot
  // be stored, before anything is sent. An empty phone stores nothing and
  // gives 0. `done` gets the status of the message's first try, or 0 when
  // an older message failed first (it stays waiting).
  void sendMessage(const std::string& phone, const std::string& kind, const std::string& teacherName,
                   const std::string& studentId, const std::string& studentName,
                   const std::string& extra, Gateway::Done done = {}, QObject* context = nullptr);
  // The same for an administrator's report: `text` with the PDF `mediaFile`.
  void sendReport(const std::string& phone, const std::string& text, const std::string& mediaFile,
                  Gateway::Done done = {}, QObject* context = nullptr);

  std::size_t waiting() const;
  std::vector<Item> items() const;  // in the order they were made

  // Tries the waiting messages now, without waiting for the next retry.
  void resendNow();
  // Removes one waiting message unsent; false when it is not waiting.
  bool discard(std::uint32_t key);

  // The first retry's wait after a failure (a minute unless set); it doubles
  // with each failure in a row up to `maxMs` (fifteen minutes).
  void setBackoff(int firstMs, int maxMs);
  // The time limit of each request (Gateway's unless set).
  void setTimeout(int ms) { timeoutMs_ = ms; }
  // Whether a request is on its way.
  bool sending() const { return inFlight_; }

 signals:
  // The waiting messages changed: one stored, sent, failed or discarded.
  void changed();

 private:
  struct Waiter {
    Gateway::Done done;
    QPointer<QObject> context;
    bool guarded = false;
  };
  void store(const std::map<std::string, std::string>& fields, Gateway::Done done, QObject* context);
  void pump();
  void finished(std::uint32_t key, int status, const std::string& error);
  void answer(std::uint32_t key, int status);
  void scheduleRetry();

  store::Box& box_;
  QString folder_;
  Clock clock_;
  std::map<std::uint32_t, Waiter> waiters_;
  QTimer retry_;
  bool inFlight_ = false;
  int failuresInARow_ = 0;
  int firstBackoffMs_ = 60 * 1000;
  int maxBackoffMs_ = 15 * 60 * 1000;
  int timeoutMs_ = kGatewayTimeoutMs;
};

}  // namespace ordavo
