// The WhatsApp message gateway: a separate HTTP service that the desk asks,
// with one GET per message, to send a text to a phone. Its address lives in
// settings.txt and the administrators' numbers in admins.txt, both in the
// working folder. Requests are asynchronous: the caller gets the result
// through a callback run on its own event loop and never blocks.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/common/desk_error.h"

namespace ordavo {

// The items of settings.txt, each without trailing spaces or line breaks.
struct GatewaySettings {
  std::string host;
  std::string port;
  std::string path;    // without the leading slash
  std::string branch;  // follows "Velmora Center " in every message
  bool operator==(const GatewaySettings&) const = default;
};

// The content of admins.txt.
struct AdminList {
  std::string branch;               // as written, trailing spaces and line breaks removed
  std::vector<std::string> phones;  // every space and line break removed, in file order; no empty one
  bool operator==(const AdminList&) const = default;
};

// The values a message is built from.
struct MessageFields {
  std::string branch;
  std::string teacherName;
  std::string studentId;
  std::string studentName;
  std::string extra;  // "mark": the mark, "/", the full mark
  QDateTime now;
};

// Every message kind with its text for these values.
std::map<std::string, std::string> messageTemplates(const MessageFields& fields);
// The text of the message `kind` for these values; throws DeskError for a
// kind that has no text.
std::string messageText(const MessageFields& fields, const std::string& kind);

// The administrators' end-of-day text; `total` is today's earnings ("0" when
// none).
std::string adminReportText(const std::string& branch, const std::string& total);

// The two request addresses. Every value is percent-encoded as UTF-8, so
// "&", "=", "+", "#", spaces and line breaks stay inside their value. An
// address whose host, port or path cannot be parsed comes back invalid.
QUrl messageUrl(const GatewaySettings& settings, const std::string& phone, const std::string& text);
QUrl reportUrl(const GatewaySettings& settings, const std::string& phone, const std::string& text,
               const std::string& mediaFile);

// The kind of an administrator's report among the gateway requests.
inline constexpr const char* kReportKind = "Report";

// One request of an operation that makes several (Gateway::sendTogether): a
// message of `kind`, or an administrator's report when `kind` is
// kReportKind. `done` gets the status of its first try, or 0.
struct GatewayRequest {
  std::string phone;
  std::string kind;
  std::string teacherName, studentId, studentName, extra;  // a message
  std::string text, media;                                 // a report
  std::function<void(int status)> done;

  static GatewayRequest message(std::string phone, std::string kind, std::string teacherName,
                                std::string studentId, std::string studentName, std::string extra,
                                std::function<void(int)> done = {});
  static GatewayRequest report(std::string phone, std::string text, std::string media,
                               std::function<void(int)> done = {});
};

// How long a request may wait for the gateway's answer before it counts as
// failed (status 0).
inline constexpr int kGatewayTimeoutMs = 20000;

class Gateway {
 public:
  // Receives the HTTP status code, or 0 when the request could not be made.
  using Done = std::function<void(int status)>;

  // `folder` holds settings.txt and admins.txt.
  explicit Gateway(QString folder = QDir::currentPath(), Clock clock = Clock());

  // The time limit of each request (kGatewayTimeoutMs unless set).
  void setTimeout(int ms) { timeoutMs_ = ms; }

  // settings.txt split at "TessarEncoding"; throws DeskError when missing,
  // unreadable or with fewer than four items. Read anew on every call.
  GatewaySettings readSettings() const;
  // admins.txt; throws DeskError when missing, unreadable or without
  // the phone list.
  AdminList readAdmins() const;

  // While an Outbox is attached, messages and reports go through it (stored
  // first, then sent, each failed one retried on its own); the rules below
  // are those of one try.
  //
  // Sends one message of `kind` ("Sell Book", "mark", ...) to "2" +
  // `receiverPhone`. Throws DeskError before any request when settings.txt
  // is not usable or the kind is unknown. Otherwise returns at once; `done`
  // runs later on this thread's event loop with the status code (any code,
  // 2xx or not) or 0, the failure written to std::cerr. An empty (or
  // all-space) phone sends nothing and gives 0. When `context` is
  // given and destroyed before the answer, `done` is not run.
  void sendMessage(const std::string& receiverPhone, const std::string& kind,
                   const std::string& teacherName, const std::string& studentId,
                   const std::string& studentName, const std::string& extra, Done done = {},
                   QObject* context = nullptr) const;

  // The end-of-day report to one administrator: the PDF named `mediaFile`,
  // lying in the working folder, with `text`. Same result rules as
  // sendMessage; the caller treats 0 as "could not be sent".
  void sendReport(const GatewaySettings& settings, const std::string& adminPhone,
                  const std::string& text, const std::string& mediaFile, Done done = {},
                  QObject* context = nullptr) const;

  // The requests one operation makes (both welcome messages of a
  // registration, every administrator's report). While an Outbox is
  // attached they are stored in one write before the first is sent.
  // Otherwise each is sent once the one before it has returned; when the
  // first cannot be made this throws DeskError and nothing is sent, and a
  // later one that cannot be made gives 0 and the rest go on.
  void sendTogether(std::vector<GatewayRequest> requests, QObject* context = nullptr) const;

  // The administrators' text with today's earnings from the total box.
  std::string adminReportText(const std::string& branch) const;

  // Walks today's ledger and finds each entry's student, skipping entries
  // or students that cannot be read. Sends nothing for now. `done` runs on
  // the event loop once the walk is over, so a progress mark shows meanwhile.
  void sendWhatsapp(std::function<void()> done = {}) const;

 private:
  QString folder_;
  Clock clock_;
  int timeoutMs_ = kGatewayTimeoutMs;
};

// Sends one GET to `url` with no extra headers. Exposed for the gateway's
// two request forms; `done` as in Gateway::sendMessage.
void gatewayGet(const QUrl& url, Gateway::Done done, QObject* context = nullptr,
                int timeoutMs = kGatewayTimeoutMs);

// The gateway's answer to one request: its status (0 when there was none)
// and its reason phrase, or why no answer came ("Connection refused").
struct GatewayAnswer {
  int status = 0;
  std::string reason;
};
// gatewayGet with the reason too.
void gatewayAsk(const QUrl& url, std::function<void(const GatewayAnswer&)> done, QObject* context = nullptr,
                int timeoutMs = kGatewayTimeoutMs);

// Whether the gateway could ever deliver to "2" + `phone`: nothing but the
// digits 0 to 9 (and spaces between them), and no more than 15 digits with
// the "2".
bool phoneCanBeANumber(const std::string& phone);

}  // namespace ordavo
