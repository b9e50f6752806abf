#include "classes/messages/outbox.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <iostream>

#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "store/box.h"
#include "store/error.h"
#include "store/file.h"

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

// An entry stored before a flag existed lacks it: off.
bool flag(const store::Value& entry, const char* name) {
  const store::Value* v = entry.find(name);
  return v && *v == store::Value(true);
}

// Refused for good by HTTP's own meaning: a 4xx other than "try later"
// (408 Request Timeout, 429 Too Many Requests).
bool refusal(int status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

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

std::unique_ptr<Outbox> Outbox::forDesk() {
  return std::make_unique<Outbox>(Variables::dataStore().box(kOutboxBox));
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
      messageText({"", r.teacherName, r.studentId, r.studentName, r.extra, clock_.now()}, r.kind);
    }
  }
  const std::string made = clock_.now().toString(kTimeFormat).toStdString();
  std::vector<std::optional<std::uint32_t>> keys(requests.size());
  std::vector<std::pair<store::Key, store::Value>> entries;
  std::int64_t next = box_.autoIncrement() + 1;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const GatewayRequest& r = requests[i];
    if (blank(r.phone)) continue;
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
    DeskChanges::tell(Change::Outbox);
    QTimer::singleShot(0, this, &Outbox::pump);
  }
  return keys;
}

std::size_t Outbox::waiting() const {
  std::size_t n = 0;
  for (const auto& [key, entry] : box_.entries()) n += key.isInt();
  return n;
}

std::size_t Outbox::failed() const {
  std::size_t n = 0;
  for (const auto& [key, entry] : box_.entries()) n += key.isInt() && flag(entry.value, "failed");
  return n;
}

std::size_t Outbox::held() const {
  std::size_t n = 0;
  for (const auto& [key, entry] : box_.entries()) n += key.isInt() && isHeld(key.asInt(), entry.value);
  return n;
}

bool Outbox::isHeld(std::uint32_t key, const store::Value& entry) const {
  return flag(entry, "held") || heldUnstored_.count(key) != 0;
}

std::vector<Outbox::Item> Outbox::items() const {
  std::vector<Item> out;
  for (const auto& [key, entry] : box_.entries()) {
    if (!key.isInt()) continue;
    const store::Value& v = entry.value;
    std::optional<int> status;
    if (const auto s = intField(v, "lastStatus")) status = static_cast<int>(*s);
    out.push_back({key.asInt(), field(v, "phone"), field(v, "kind"), field(v, "made"), field(v, "lastError"),
                   intField(v, "attempts").value_or(0), status, field(v, "nextTry"), field(v, "reason"),
                   intField(v, "refusals").value_or(0), flag(v, "failed"), isHeld(key.asInt(), v)});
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

bool Outbox::setFlags(const std::vector<std::uint32_t>& keys, std::initializer_list<Flag> flags) {
  std::vector<std::pair<store::Key, store::Value>> changed;
  for (const std::uint32_t key : keys) {
    const store::Value* stored = box_.find(store::Key(key));
    if (!stored) continue;
    if (std::all_of(flags.begin(), flags.end(), [&](const Flag& f) { return flag(*stored, f.first) == f.second; })) {
      continue;
    }
    store::Map entry = stored->asMap();
    for (const auto& [name, on] : flags) setField(entry, name, store::Value(on));
    changed.emplace_back(store::Key(key), store::Value(std::move(entry)));
  }
  if (changed.empty()) return false;
  box_.putAll(std::move(changed));
  return true;
}

bool Outbox::resend(std::uint32_t key) {
  if (!box_.containsKey(store::Key(key))) return false;
  setFlags({key}, {{"failed", false}, {"held", false}});
  heldUnstored_.erase(key);
  due_.erase(key);
  DeskChanges::tell(Change::Outbox);
  pump();
  return true;
}

bool Outbox::holdIfRestored() {
  const QString marker =
      QFileInfo(QString::fromStdString(box_.path())).dir().filePath(QString::fromLatin1(kHeldMarker));
  if (!QFileInfo::exists(marker)) return false;
  std::vector<std::uint32_t> keys;
  for (const auto& [key, entry] : box_.entries()) {
    if (key.isInt()) keys.push_back(key.asInt());
  }
  try {
    setFlags(keys, {{"held", true}});  // durable before the marker goes
  } catch (const std::exception& e) {
    std::cerr << "The restored outbox could not be marked held: " << e.what() << '\n';
    heldUnstored_.insert(keys.begin(), keys.end());
    DeskChanges::tell(Change::Outbox);
    return true;
  }
  // A removal lost to a power cut only holds the outbox once more.
  const std::string path = marker.toStdString();
  try {
    if (store::file::system().unlink(path) != 0) {
      throw store::StoreError(store::file::error("Could not remove", path));
    }
    store::file::syncFolder(store::file::folderOf(path));
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  }
  DeskChanges::tell(Change::Outbox);
  return true;
}

void Outbox::sendHeld() {
  std::vector<std::uint32_t> keys;
  for (const Item& i : items()) {
    if (i.held) keys.push_back(i.key);
  }
  if (keys.empty()) return;
  setFlags(keys, {{"held", false}});
  for (const std::uint32_t key : keys) {
    heldUnstored_.erase(key);
    due_.erase(key);
  }
  DeskChanges::tell(Change::Outbox);
  pump();
}

std::size_t Outbox::discardHeld() {
  std::vector<store::Key> keys;
  for (const Item& i : items()) {
    if (i.held) keys.emplace_back(i.key);
  }
  if (keys.empty()) return 0;
  box_.deleteAll(keys);
  for (const store::Key& key : keys) {
    heldUnstored_.erase(key.asInt());
    due_.erase(key.asInt());
    if (inFlight_ == key.asInt()) inFlightDiscarded_ = true;
    answer(key.asInt(), 0);
  }
  DeskChanges::tell(Change::Outbox);
  return keys.size();
}

bool Outbox::discard(std::uint32_t key) {
  if (!box_.containsKey(store::Key(key))) return false;
  box_.deleteKey(store::Key(key));
  due_.erase(key);
  heldUnstored_.erase(key);
  if (inFlight_ == key) inFlightDiscarded_ = true;
  answer(key, 0);
  DeskChanges::tell(Change::Outbox);
  return true;
}

// Sends the oldest message never tried, or else the oldest whose next try
// has come, so a new message never waits behind failing ones; failed and
// held messages wait for the desk. When none is due, waits for the earliest
// next try.
void Outbox::pump() {
  if (inFlight_) return;
  const Steady::time_point now = Steady::now();
  std::optional<std::uint32_t> fresh, due;
  std::optional<Steady::time_point> earliest;
  for (const auto& [k, entry] : box_.entries()) {
    if (!k.isInt()) continue;
    const std::uint32_t key = k.asInt();
    if (flag(entry.value, "failed") || isHeld(key, entry.value)) continue;
    if (intField(entry.value, "attempts").value_or(0) == 0) {
      fresh = key;
      break;
    }
    const auto next = due_.find(key);
    if (next == due_.end() || next->second <= now) {
      if (!due) due = key;
    } else if (!earliest || next->second < *earliest) {
      earliest = next->second;
    }
  }
  if (fresh || due) {
    retry_.stop();
    send(fresh ? *fresh : *due);
    return;
  }
  if (!earliest) {
    retry_.stop();
    return;
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*earliest - now).count();
  retry_.start(static_cast<int>(std::clamp<std::int64_t>(wait + 1, 1, maxBackoffMs_ + 1)));
}

void Outbox::send(std::uint32_t key) {
  const store::Value& entry = *box_.find(store::Key(key));
  const std::string kind = field(entry, "kind");
  const std::string phone = field(entry, "phone");
  // Later calls on the event loop, so a run of tries that are not made never
  // recurses.
  auto notMade = [this, key](Outcome outcome) {
    inFlight_ = key;
    inFlightDiscarded_ = false;
    QTimer::singleShot(0, this, [this, key, outcome = std::move(outcome)] { finished(key, outcome); });
  };
  if (!phoneCanBeANumber(phone)) {
    // No gateway could deliver it: a refusal, without a request.
    notMade({0, "Not a phone number: 2" + phone, "", true});
    return;
  }
  QUrl url;
  try {
    const GatewaySettings settings =
        Gateway(folder_.isEmpty() ? QDir::currentPath() : folder_, clock_).readSettings();
    if (kind == kReportKind) {
      url = reportUrl(settings, phone, field(entry, "text"), field(entry, "media"));
    } else {
      const QDateTime made = QDateTime::fromString(QString::fromStdString(field(entry, "made")), kTimeFormat);
      url = messageUrl(settings, phone,
                       messageText({settings.branch, field(entry, "teacher"), field(entry, "studentId"),
                                    field(entry, "studentName"), field(entry, "extra"), made},
                                   kind));
    }
  } catch (const std::exception& e) {
    // Not sent at all: it waits like a failed try.
    notMade({0, e.what(), "", false});
    return;
  }
  inFlight_ = key;
  inFlightDiscarded_ = false;
  gatewayAsk(
      url,
      [this, key](const GatewayAnswer& a) {
        finished(key, {a.status,
                       a.status == 0 ? "The gateway could not be reached" : "The gateway answered " + std::to_string(a.status),
                       a.reason, refusal(a.status)});
      },
      this, timeoutMs_);
}

void Outbox::finished(std::uint32_t key, const Outcome& outcome) {
  inFlight_.reset();
  const bool discarded = inFlightDiscarded_;
  inFlightDiscarded_ = false;
  const bool sent = outcome.status >= 200 && outcome.status < 300;
  bool failedNow = false;
  if (!discarded) {
    try {
      if (sent) {
        box_.deleteKey(store::Key(key));
        due_.erase(key);
      } else if (const store::Value* stored = box_.find(store::Key(key))) {
        const std::int64_t failures = intField(*stored, "attempts").value_or(0) + 1;
        const std::int64_t refusals = intField(*stored, "refusals").value_or(0) + (outcome.refused ? 1 : 0);
        failedNow = outcome.refused && refusals >= refusalLimit_;
        const std::int64_t wait = backoffMs(failures);
        store::Map entry = stored->asMap();
        setField(entry, "attempts", store::Value(failures));
        setField(entry, "lastError", store::Value(outcome.error));
        setField(entry, "lastStatus", store::Value(std::int64_t{outcome.status}));
        setField(entry, "reason", store::Value(outcome.reason));
        setField(entry, "refusals", store::Value(refusals));
        if (failedNow) {
          // Kept with its reason, tried again only when the desk resends it.
          setField(entry, "failed", store::Value(true));
          setField(entry, "nextTry", store::Value(std::string()));
          due_.erase(key);
        } else {
          due_[key] = Steady::now() + std::chrono::milliseconds(wait);
          setField(entry, "nextTry",
                   store::Value(clock_.now().addMSecs(wait).toString(kTimeFormat).toStdString()));
        }
        box_.put(store::Key(key), store::Value(std::move(entry)));
      }
    } catch (const std::exception& e) {
      // A sent message that could not be taken out is sent again later: better
      // twice than never.
      std::cerr << "The outbox could not be updated: " << e.what() << '\n';
    }
    if (failedNow) {
      std::cerr << "Message failed, kept in the outbox: " << outcome.error << '\n';
    } else if (!sent) {
      std::cerr << "Message waiting in the outbox: " << outcome.error << '\n';
    }
  }
  // The caller hears first, then the next request goes, on the event loop.
  answer(key, outcome.status);
  DeskChanges::tell(Change::Outbox);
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
