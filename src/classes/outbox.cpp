/*
 * Keeps gateway requests in box_ and sends them strictly from the front: pump takes the first
 * entry, and finished either removes it and schedules pump for the next or leaves it there and
 * arms retry_. One failing message therefore holds back those behind it, and a single count,
 * failuresInARow_, sets the wait for the whole queue. sendMessage and sendReport both go through
 * store, which writes the entry, remembers the caller in waiters_ and schedules pump. pump does
 * not look at retry_, so storing a new message also sets off another try of the oldest one.
 */
#include "classes/outbox.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "store/box.h"
#include "store/error.h"

namespace ordavo {

namespace {

Outbox* g_outbox = nullptr;

const char* const kReportKind = "Report";
// Used both to write "made" and to parse it again in pump, so the two must keep to one format.
const QString kMadeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A missing or non-text field gives an empty string, so items() can list an incomplete entry.
std::string field(const store::Value& entry, const char* name) {
  const store::Value* v = entry.find(name);
  return v && v->isText() ? v->asText() : std::string();
}

// A missing or non-integer count reads as 0.
std::int64_t attemptsOf(const store::Value& entry) {
  const store::Value* v = entry.find("attempts");
  return v && v->isInt() ? v->asInt() : 0;
}

// An empty string counts as blank too, since the search finds no other character in it.
bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

Outbox::Outbox(store::Box& box, QString folder, Clock clock)
    : box_(box), folder_(std::move(folder)), clock_(std::move(clock)) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &Outbox::pump);
}

Outbox::~Outbox() {
  if (g_outbox == this) g_outbox = nullptr;
}

void Outbox::attach(Outbox* outbox) { g_outbox = outbox; }
Outbox* Outbox::current() { return g_outbox; }

void Outbox::setBackoff(int firstMs, int maxMs) {
  firstBackoffMs_ = firstMs;
  maxBackoffMs_ = maxMs;
}

void Outbox::sendMessage(const std::string& phone, const std::string& kind,
                         const std::string& teacherName, const std::string& studentId,
                         const std::string& studentName, const std::string& extra, Gateway::Done done,
                         QObject* context) {
  // The text is made at each try from the time the message was made, so an
  // unknown kind is refused now, before anything is stored.
  messageText({"", teacherName, studentId, studentName, extra, clock_.now()}, kind);  // refuses an unknown kind
  // Reached only when messageText has not thrown. The names given here are the ones pump reads
  // back to build the text.
  store({{"kind", kind},
         {"phone", phone},
         {"teacher", teacherName},
         {"studentId", studentId},
         {"studentName", studentName},
         {"extra", extra}},
        std::move(done), context);
}

void Outbox::sendReport(const std::string& phone, const std::string& text, const std::string& mediaFile,
                        Gateway::Done done, QObject* context) {
  store({{"kind", kReportKind}, {"phone", phone}, {"text", text}, {"media", mediaFile}}, std::move(done),
        context);
}

void Outbox::store(const std::map<std::string, std::string>& fields, Gateway::Done done, QObject* context) {
  // `guarded` records whether a context was given at all; the QPointer alone reads as null both
  // then and after the context is destroyed.
  Waiter waiter{std::move(done), context, context != nullptr};
  if (blank(fields.at("phone"))) {
    // Nobody to send to: nothing is kept, and the caller hears 0.
    std::cerr << "Gateway request not made: no phone number to send to\n";
    // Answered from the event loop, so the caller does not hear 0 before its own call has
    // returned.
    QTimer::singleShot(0, this, [waiter] {
      if (waiter.done && !(waiter.guarded && !waiter.context)) waiter.done(0);
    });
    return;
  }
  store::Map entry;
  // `fields` must hold "phone", which is looked up with at() above; both callers pass it. The
  // order of the fields does not matter, as they are read by name.
  for (const auto& [name, value] : fields) entry.emplace_back(name, value);
  entry.emplace_back("made", clock_.now().toString(kMadeFormat).toStdString());
  entry.emplace_back("attempts", std::int64_t{0});
  entry.emplace_back("lastError", std::string());
  // If add throws, the exception reaches the caller and no waiter has been registered, so `done`
  // is not called as well.
  const std::uint32_t key = box_.add(store::Value(std::move(entry)));  // durable before anything is sent
  waiters_[key] = std::move(waiter);
  emit changed();
  QTimer::singleShot(0, this, &Outbox::pump);
}

std::size_t Outbox::waiting() const { return box_.length(); }

std::vector<Outbox::Item> Outbox::items() const {
  std::vector<Item> out;
  for (const auto& [key, entry] : box_.entries()) {
    if (!key.isInt()) continue;
    out.push_back({key.asInt(), field(entry.value, "phone"), field(entry.value, "kind"),
                   field(entry.value, "made"), field(entry.value, "lastError"), attemptsOf(entry.value)});
  }
  return out;
}

void Outbox::resendNow() {
  retry_.stop();
  // Starts the back-off afresh: if this try fails too, the next wait is the first and shortest
  // one.
  failuresInARow_ = 0;
  pump();
}

bool Outbox::discard(std::uint32_t key) {
  if (!box_.containsKey(store::Key(key))) return false;
  // A request already out for this key carries on; if it fails, finished finds no entry and writes
  // nothing back.
  box_.deleteKey(store::Key(key));
  answer(key, 0);
  emit changed();
  return true;
}

// Sends the oldest waiting message; the next goes when it has gone.
void Outbox::pump() {
  // A pump that comes while a request is out can be dropped, because finished schedules the next
  // step.
  if (inFlight_) return;
  const auto& entries = box_.entries();
  // Integer keys are the ones add gives out; entries under other keys are passed over here and in
  // items().
  const auto first = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first.isInt(); });
  if (first == entries.end()) {
    failuresInARow_ = 0;
    return;
  }
  // Copied, because the callback needs the key after this reference into the box may have gone.
  const std::uint32_t key = first->first.asInt();
  const store::Value& entry = first->second.value;
  const std::string kind = field(entry, "kind");
  QUrl url;
  try {
    const GatewaySettings settings =
        Gateway(folder_.isEmpty() ? QDir::currentPath() : folder_, clock_).readSettings();
    if (kind == kReportKind) {
      url = reportUrl(settings, field(entry, "phone"), field(entry, "text"), field(entry, "media"));
    } else {
      const QDateTime made = QDateTime::fromString(QString::fromStdString(field(entry, "made")), kMadeFormat);
      url = messageUrl(settings, field(entry, "phone"),
                       messageText({settings.branch, field(entry, "teacher"), field(entry, "studentId"),
                                    field(entry, "studentName"), field(entry, "extra"), made},
                                   kind));
    }
  } catch (const std::exception& e) {
    // Called directly, as a status of 0 makes finished arm the timer and not schedule pump.
    finished(key, 0, e.what());
    return;
  }
  inFlight_ = true;
  gatewayGet(
      url,
      [this, key](int status) {
        // Cleared before finished, so that a pump set off by a callback there is not turned away.
        inFlight_ = false;
        finished(key, status, status == 0 ? "The gateway could not be reached" : "The gateway answered " + std::to_string(status));
      },
      this, timeoutMs_);
}

void Outbox::finished(std::uint32_t key, int status, const std::string& error) {
  const bool sent = status >= 200 && status < 300;
  try {
    if (sent) {
      box_.deleteKey(store::Key(key));
    } else if (const store::Value* stored = box_.find(store::Key(key))) {
      store::Map entry = stored->asMap();
      // Changes a copy, which then replaces the stored entry in one put. Both fields are already
      // there, since store writes them for a new message.
      for (auto& [name, value] : entry) {
        if (!name.isText()) continue;
        if (name.asText() == "attempts") value = store::Value(attemptsOf(*stored) + 1);
        if (name.asText() == "lastError") value = store::Value(error);
      }
      box_.put(store::Key(key), store::Value(std::move(entry)));
    }
  } catch (const std::exception& e) {
    // A sent message that could not be taken out is sent again later: better
    // twice than never.
    std::cerr << "The outbox could not be updated: " << e.what() << '\n';
  }
  answer(key, status);
  emit changed();
  if (sent) {
    failuresInARow_ = 0;
    // Through the event loop, so a long queue is worked off without nested calls.
    QTimer::singleShot(0, this, &Outbox::pump);
    return;
  }
  std::cerr << "Message waiting in the outbox: " << error << '\n';
  // The messages after it were not tried this round: their callers hear 0.
  // A caller may discard another message from its answer, so the map is
  // read afresh each time.
  while (!waiters_.empty()) answer(waiters_.begin()->first, 0);
  // Counted before the wait is worked out: the first failure gives 1 and an undoubled wait.
  ++failuresInARow_;
  scheduleRetry();
}

void Outbox::answer(std::uint32_t key, int status) {
  const auto it = waiters_.find(key);
  if (it == waiters_.end()) return;
  // The waiter leaves the map before it is called, so the callback may change waiters_ and the
  // loop in finished gets on to the next one.
  Waiter w = std::move(it->second);
  waiters_.erase(it);
  if (w.done && !(w.guarded && !w.context)) w.done(status);
}

// The wait doubles for each failure after the first, up to the limit. After setBackoff(100, 250)
// the waits are 100, 200 and then 250, as 400 is cut down. Starting a running timer replaces its
// wait, so there is one retry for the queue.
void Outbox::scheduleRetry() {
  std::int64_t wait = firstBackoffMs_;
  for (int i = 1; i < failuresInARow_ && wait < maxBackoffMs_; ++i) wait *= 2;
  retry_.start(static_cast<int>(std::min<std::int64_t>(wait, maxBackoffMs_)));
}

}  // namespace ordavo
