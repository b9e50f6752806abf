/*
 * Turns each gateway request into a map in box_ and works through the stored maps from the event
 * loop. sendMessage and sendReport wrap one request for sendAll, which stores the entries,
 * registers waiters_ and schedules pump. pump picks a due entry, send builds its URL and starts
 * the request, and finished updates the box, answers the caller and schedules pump again.
 * inFlight_ keeps this to one request at a time, since pump returns while it is set. due_ and
 * waiters_ live only in memory, so after a restart the stored entries are due at once and have no
 * caller to answer.
 */
#include "classes/messages/outbox.h"

#include "classes/common/variables.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "store/box.h"
#include "store/error.h"

namespace ordavo {

namespace {

Outbox* g_outbox = nullptr;

// Written into "made" and "nextTry", and used by send to parse "made" again, so a change here
// would leave times already stored unreadable.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

std::string field(const store::Value& entry, const char* name) {
  const store::Value* v = entry.find(name);
  return v && v->isText() ? v->asText() : std::string();
}

// Keeps a missing number apart from a stored 0. For "lastStatus" that matters: 0 means a try got
// no answer, while no value means no failure has been recorded.
std::optional<std::int64_t> intField(const store::Value& entry, const char* name) {
  const store::Value* v = entry.find(name);
  if (v && v->isInt()) return v->asInt();
  return std::nullopt;
}

// Sets `name` in a stored entry, adding it when an older entry lacks it.
void setField(store::Map& entry, const char* name, store::Value value) {
  // The entry is a list of pairs, so the name is searched for first; appending at once would leave
  // two fields with the same name.
  for (auto& [n, v] : entry) {
    if (n.isText() && n.asText() == name) {
      v = std::move(value);
      return;
    }
  }
  entry.emplace_back(name, std::move(value));
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

Outbox::Outbox(store::Box& box, QString folder, Clock clock)
    : box_(box), folder_(std::move(folder)), clock_(std::move(clock)) {
  // Fires once per start, because pump works out a new wait each time it arms the timer.
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &Outbox::pump);
}

Outbox::~Outbox() {
  // Only the attached outbox clears the pointer, so destroying another one leaves current() as it
  // was.
  if (g_outbox == this) g_outbox = nullptr;
}

void Outbox::attach(Outbox* outbox) { g_outbox = outbox; }

void handOver(const std::function<void()>& send) {
  if (g_outbox || !Variables::attached()) {
    send();
  } else {
    whenStored(send);
  }
}
Outbox* Outbox::current() { return g_outbox; }

void Outbox::setBackoff(int firstMs, int maxMs) {
  // Times already in due_ stay as they are; the new values count from the next failure.
  firstBackoffMs_ = firstMs;
  maxBackoffMs_ = maxMs;
}

void Outbox::sendMessage(const std::string& phone, const std::string& kind,
                         const std::string& teacherName, const std::string& studentId,
                         const std::string& studentName, const std::string& extra, Gateway::Done done,
                         QObject* context) {
  std::vector<GatewayRequest> one;
  one.push_back(GatewayRequest::message(phone, kind, teacherName, studentId, studentName, extra, std::move(done)));
  sendAll(std::move(one), context);
}

void Outbox::sendReport(const std::string& phone, const std::string& text, const std::string& mediaFile,
                        Gateway::Done done, QObject* context) {
  std::vector<GatewayRequest> one;
  one.push_back(GatewayRequest::report(phone, text, mediaFile, std::move(done)));
  sendAll(std::move(one), context);
}

void Outbox::answerLater(Gateway::Done done, QObject* context) {
  // Going through the event loop means `done` never runs inside the sendAll call that caused it,
  // and with `this` as the timer's context the answer is dropped if the outbox is destroyed first.
  // `guarded` tells a destroyed context, which must not be called, from one that was never given,
  // since both read as null.
  QTimer::singleShot(0, this, [waiter = Waiter{std::move(done), context, context != nullptr}] {
    if (waiter.done && !(waiter.guarded && !waiter.context)) waiter.done(0);
  });
}

std::vector<std::optional<std::uint32_t>> Outbox::sendAll(std::vector<GatewayRequest> requests, QObject* context) {
  // The text is made at each try from the time the message was made, so an
  // unknown kind is refused now, before anything is stored.
  for (const GatewayRequest& r : requests) {
    if (r.kind != kReportKind) {
      // The text is thrown away, only the exception counts. The branch is left empty because
      // settings are not read until send.
      messageText({"", r.teacherName, r.studentId, r.studentName, r.extra, clock_.now()}, r.kind);
    }
  }
  const std::string made = clock_.now().toString(kTimeFormat).toStdString();
  std::vector<std::optional<std::uint32_t>> keys(requests.size());
  std::vector<std::pair<store::Key, store::Value>> entries;
  // Keys are numbered here so that the entries can go into one putAll and still be returned to the
  // caller. With autoIncrement at 7 and three requests, the second without a phone, the result is
  // 8, none, 9.
  std::int64_t next = box_.autoIncrement() + 1;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const GatewayRequest& r = requests[i];
    if (blank(r.phone)) continue;
    // Checked before the cast to 32 bits, which would wrap to 0. Nothing has been stored yet, so
    // the throw leaves the box as it was.
    if (next > 0xFFFFFFFFLL) throw store::StoreError("No integer keys are left in this box.");
    store::Map entry;
    entry.emplace_back("kind", r.kind);
    entry.emplace_back("phone", r.phone);
    if (r.kind == kReportKind) {
      entry.emplace_back("text", r.text);
      entry.emplace_back("media", r.media);
    } else {
      entry.emplace_back("teacher", r.teacherName);
      entry.emplace_back("studentId", r.studentId);
      entry.emplace_back("studentName", r.studentName);
      entry.emplace_back("extra", r.extra);
    }
    entry.emplace_back("made", made);
    entry.emplace_back("attempts", std::int64_t{0});
    entry.emplace_back("lastError", std::string());
    keys[i] = static_cast<std::uint32_t>(next++);
    entries.emplace_back(store::Key(*keys[i]), store::Value(std::move(entry)));
  }
  // If this throws, no waiter is registered yet: the caller gets the exception and `done` is not
  // called.
  box_.putAll(std::move(entries));  // all of them durable before any is sent

  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (!keys[i]) {
      // Nobody to send to: nothing is kept, and the caller hears 0.
      std::cerr << "Gateway request not made: no phone number to send to\n";
      answerLater(std::move(requests[i].done), context);
      continue;
    }
    waiters_[*keys[i]] = Waiter{std::move(requests[i].done), context, context != nullptr};
  }
  if (std::any_of(keys.begin(), keys.end(), [](const auto& k) { return k.has_value(); })) {
    emit changed();
    // One pump is enough for the whole batch, as finished schedules the next one.
    QTimer::singleShot(0, this, &Outbox::pump);
  }
  return keys;
}

std::size_t Outbox::waiting() const { return box_.length(); }

std::vector<Outbox::Item> Outbox::items() const {
  std::vector<Item> out;
  for (const auto& [key, entry] : box_.entries()) {
    if (!key.isInt()) continue;
    const store::Value& v = entry.value;
    std::optional<int> status;
    if (const auto s = intField(v, "lastStatus")) status = static_cast<int>(*s);
    out.push_back({key.asInt(), field(v, "phone"), field(v, "kind"), field(v, "made"), field(v, "lastError"),
                   intField(v, "attempts").value_or(0), status, field(v, "nextTry")});
  }
  return out;
}

void Outbox::resendNow() {
  // With no times left in due_, the stored messages count as due. pump starts the oldest and
  // finished leads on to the next; one that fails again gets a new time, so the round comes to an
  // end. If a request is already out, pump returns here and the round begins when that request
  // finishes.
  due_.clear();
  retry_.stop();
  pump();
}

bool Outbox::discard(std::uint32_t key) {
  if (!box_.containsKey(store::Key(key))) return false;
  // The box goes first: if the delete throws, the waiter and the due time are still in place.
  box_.deleteKey(store::Key(key));
  due_.erase(key);
  // The running request is not stopped, so the flag tells finished to leave the box and due_
  // alone. The waiter hears 0 just below, and finished then finds nobody to answer.
  if (inFlight_ == key) inFlightDiscarded_ = true;
  answer(key, 0);
  emit changed();
  return true;
}

// Sends the oldest message whose time has come; when none has, waits for the
// earliest next try.
void Outbox::pump() {
  if (inFlight_) return;
  const Steady::time_point now = Steady::now();
  std::optional<Steady::time_point> earliest;
  for (const auto& [k, entry] : box_.entries()) {
    if (!k.isInt()) continue;
    const auto due = due_.find(k.asInt());
    // A key without a time has not failed in this run, or resendNow has cleared its wait.
    if (due == due_.end() || due->second <= now) {
      retry_.stop();
      send(k.asInt());
      return;
    }
    if (!earliest || due->second < *earliest) earliest = due->second;
  }
  if (!earliest) {
    retry_.stop();
    return;
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*earliest - now).count();
  // The cast drops the part below a millisecond, so one is added: 1500.7 ms left gives a timer of
  // 1501, which does not fire before the message is due. Should the upper limit wake it early,
  // pump finds nothing due and arms the timer again.
  retry_.start(static_cast<int>(std::clamp<std::int64_t>(wait + 1, 1, maxBackoffMs_ + 1)));
}

void Outbox::send(std::uint32_t key) {
  // The key must be in the box, as the result of find is used unchecked; pump has just read it
  // there.
  const store::Value& entry = *box_.find(store::Key(key));
  const std::string kind = field(entry, "kind");
  QUrl url;
  try {
    const GatewaySettings settings =
        Gateway(folder_.isEmpty() ? QDir::currentPath() : folder_, clock_).readSettings();
    if (kind == kReportKind) {
      url = reportUrl(settings, field(entry, "phone"), field(entry, "text"), field(entry, "media"));
    } else {
      // The stored time goes into the text, so a retry hours later carries the time the message
      // was made.
      const QDateTime made = QDateTime::fromString(QString::fromStdString(field(entry, "made")), kTimeFormat);
      url = messageUrl(settings, field(entry, "phone"),
                       messageText({settings.branch, field(entry, "teacher"), field(entry, "studentId"),
                                    field(entry, "studentName"), field(entry, "extra"), made},
                                   kind));
    }
  } catch (const std::exception& e) {
    // Not sent at all: it waits like a failed try. Later calls on the event
    // loop, so a run of such failures never recurses.
    inFlight_ = key;
    inFlightDiscarded_ = false;
    // The error text is copied because `e` is gone when the timer fires. Until then inFlight_
    // keeps pump from starting another entry.
    QTimer::singleShot(0, this, [this, key, why = std::string(e.what())] { finished(key, 0, why); });
    return;
  }
  inFlight_ = key;
  inFlightDiscarded_ = false;
  gatewayGet(
      url,
      [this, key](int status) {
        finished(key, status,
                 status == 0 ? "The gateway could not be reached" : "The gateway answered " + std::to_string(status));
      },
      this, timeoutMs_);
}

void Outbox::finished(std::uint32_t key, int status, const std::string& error) {
  // Both in-flight fields are reset before answer runs, so a callback that discards this same key
  // is not taken for discarding a running request.
  inFlight_.reset();
  const bool discarded = inFlightDiscarded_;
  inFlightDiscarded_ = false;
  const bool sent = status >= 200 && status < 300;
  if (!discarded) {
    try {
      if (sent) {
        box_.deleteKey(store::Key(key));
        due_.erase(key);
      } else if (const store::Value* stored = box_.find(store::Key(key))) {
        const std::int64_t failures = intField(*stored, "attempts").value_or(0) + 1;
        const std::int64_t wait = backoffMs(failures);
        // Set before the box is written, so a failed write still leaves the message waiting
        // instead of due at once.
        due_[key] = Steady::now() + std::chrono::milliseconds(wait);
        store::Map entry = stored->asMap();
        // The count is kept in the entry, so the back-off carries on after a restart: a message
        // with 4 attempts is tried at once, and a fifth failure waits the full fifteen minutes.
        setField(entry, "attempts", store::Value(failures));
        setField(entry, "lastError", store::Value(error));
        setField(entry, "lastStatus", store::Value(std::int64_t{status}));
        // Only for showing in items(); pump goes by due_, whose steady clock does not move when
        // the system time is changed.
        setField(entry, "nextTry", store::Value(clock_.now().addMSecs(wait).toString(kTimeFormat).toStdString()));
        box_.put(store::Key(key), store::Value(std::move(entry)));
      }
    } catch (const std::exception& e) {
      // A sent message that could not be taken out is sent again later: better
      // twice than never.
      std::cerr << "The outbox could not be updated: " << e.what() << '\n';
    }
    if (!sent) std::cerr << "Message waiting in the outbox: " << error << '\n';
  }
  // The caller hears first, then the next request goes, on the event loop.
  answer(key, status);
  emit changed();
  QTimer::singleShot(0, this, &Outbox::pump);
}

void Outbox::answer(std::uint32_t key, int status) {
  const auto it = waiters_.find(key);
  if (it == waiters_.end()) return;
  // Taken out of the map before the call, so `done` may send or discard messages itself. Later
  // tries of the same key find no waiter, which is why a caller hears only the first result.
  Waiter w = std::move(it->second);
  waiters_.erase(it);
  if (w.done && !(w.guarded && !w.context)) w.done(status);
}

// With the default limits, failures 1 to 4 wait 1, 2, 4 and 8 minutes, and the fifth gives 16, cut
// to 15. Doubling stops once the limit is reached, so a large count cannot overflow.
std::int64_t Outbox::backoffMs(std::int64_t failures) const {
  std::int64_t wait = firstBackoffMs_;
  for (std::int64_t i = 1; i < failures && wait < maxBackoffMs_; ++i) wait *= 2;
  return std::min<std::int64_t>(wait, maxBackoffMs_);
}

}  // namespace ordavo
