/*
 * Builds the message texts and sends them to the gateway, one HTTP GET each. The send methods
 * first offer the work to the current Outbox; without one they go through gatewayGet to
 * gatewayAsk, which makes the request. Results come back on the event loop, so the calling thread
 * must run one. Trouble with the settings or the message kind is thrown before a request exists,
 * while a blank phone or an unusable address reaches `done` as status 0. Gateway keeps no
 * connection and no settings between calls.
 */
#include "classes/messages/gateway.h"

#include "generated/l10n.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <iostream>
#include <memory>
#include <utility>

#include "adapters/records.h"
#include "classes/common/variables.h"
#include "classes/messages/outbox.h"

namespace ordavo {

namespace {

const QString kSeparator = QStringLiteral("TessarEncoding");

QString readText(const QString& folder, const QString& name) {
  QFile file(QDir(folder).filePath(name));
  if (!file.open(QIODevice::ReadOnly)) {
    throw DeskError("Cannot read " + name.toStdString() + ": " +
                       file.errorString().toStdString());
  }
  // The file is opened without the Text flag, so a "\r\n" arrives whole; trimmedEnd and readAdmins
  // strip it.
  return QString::fromUtf8(file.readAll());
}

// Items are written by people with text editors: a final line break or
// trailing spaces are not part of the value.
QString trimmedEnd(const QString& text) {
  // Only the end is cut: "8080 \r\n" gives "8080", while spaces in front stay.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

// A phone number with nothing but spaces is no receiver: the request would
// go to the bare country prefix.
bool noPhone(const std::string& phone) {
  return phone.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Reports a request that was never made, on the event loop like an answer.
void notMade(const char* why, Gateway::Done done, QObject* context) {
  std::cerr << "Gateway request not made: " << why << '\n';
  // A QPointer is null both when no context was given and when the context has died, so `guarded`
  // remembers which it was. The zero timer fires only after control is back in the event loop, so
  // `done` is not called from inside the send call.
  QTimer::singleShot(0, [done = std::move(done), guard = QPointer<QObject>(context),
                         guarded = context != nullptr] {
    if (guarded && !guard) return;
    if (done) done(0);
  });
}

QByteArray queryValue(const std::string& value) {
  // toPercentEncoding leaves only A-Z a-z 0-9 - . _ ~ as they are, so "+"
  // is encoded too (a gateway may read a bare "+" as a space).
  return QUrl::toPercentEncoding(QString::fromStdString(value));
}

// "http://host:port/path" + suffix + "?name=value&..." with encoded values.
QUrl gatewayUrl(const GatewaySettings& s, const std::string& pathSuffix,
                const std::vector<std::pair<const char*, std::string>>& values) {
  // The suffix is joined to the path without a slash: path "send" with "Media" asks for
  // "/sendMedia".
  const QUrl base(
      QString::fromStdString("http://" + s.host + ":" + s.port + "/" + s.path + pathSuffix));
  // A default QUrl is invalid, which gatewayAsk recognises and reports as status 0 without a
  // request. A port that is not a number ends here too.
  if (!base.isValid() || base.host().isEmpty()) return {};
  QByteArray encoded = base.toEncoded();
  // Phone "20100" and message "a&b" give "?phone=20100&message=a%26b".
  char joint = '?';
  for (const auto& [name, value] : values) {
    encoded += joint;
    encoded += name;
    encoded += '=';
    encoded += queryValue(value);
    joint = '&';
  }
  // fromEncoded keeps the escapes as written, so "%2B" and "%26" stay data.
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// The first entry with this card wins, and nullptr means there is none. Entries that do not hold a
// Student are passed over.
const Student* studentWithCardId(const Variables& v, const std::string& cardId) {
  for (const auto& [key, entry] : v.students.entries()) {
    const auto* s = entry.value.record<Student>();
    if (s && s->cardId == cardId) return s;
  }
  return nullptr;
}

}  // namespace

std::map<std::string, std::string> messageTemplates(const MessageFields& f) {
  const std::string date = Clock::dayMonthYear(f.now).toStdString();
  const std::string time = Clock::timeColons(f.now).toStdString();
  // Opens the texts written to a parent. "Register Student2" speaks to the student and so builds
  // its own greeting.
  const std::string header = "Velmora Center " + f.branch +
                             " ❤️\nالسلام عليكم ولي أمر الطالب / " +
                             f.studentName;
  // The texts are sent as written, spaces included ("من  حصة" has two).
  return {
      {"mark", header + "\nحبينا نبلغ حضرتك بدرجة " + f.studentName + " في حصة مستر " +
                   f.teacherName + " وهي (" + f.extra + ")"},
      {"Sell Book", header + "\nحبينا نبلغ حضرتك بإن " + f.studentName + " اشترى كتاب مستر " +
                        f.teacherName + " بتاريخ (" + date + ") الساعة (" + time + ")"},
      {"Sell Code", header + "\nحبينا نبلغ حضرتك بإن " + f.studentName + " اشترى كود مستر " +
                        f.teacherName + " بتاريخ (" + date + ") الساعة (" + time + ")"},
      {"Attend To Room", header + "\nحبينا نبلغ حضرتك بإن " + f.studentName +
                             " سجل حضور في حصة مستر " + f.teacherName + " بتاريخ (" + date +
                             ") الساعة (" + time + ")"},
      {"Return From Room", header + "\nحبينا نبلغ حضرتك بإن " + f.studentName +
                               " رجع حجزه من  حصة مستر " + f.teacherName + " بتاريخ (" + date +
                               ") الساعة (" + time + ")"},
      {"Return Book", header + "\nحبينا نبلغ حضرتك بإن " + f.studentName + " رجع كتاب مستر " +
                          f.teacherName + " بتاريخ (" + date + ") الساعة (" + time + ")"},
      {"Return Code", header + "\nحبينا نبلغ حضرتك بإن " + f.studentName + " رجع كود مستر " +
                          f.teacherName + " بتاريخ (" + date + ") الساعة (" + time + ")"},
      {"Register Student",
       header + "\n" + f.studentName +
           " سجل بيناته النهارده في السنتر بنجاح \nهيتم التواصل مع حضراتكم طوال السنة على هذا "
           "الرقم \nال id الي " +
           f.studentName + " هيدخل بيه السنتر بعد كدا هو " + f.studentId},
      {"Owed Reminder", header + "\n" +
                            std::string(S::catalogueText(Language::Arabic, S::Key::owedReminder)) + "\n" +
                            f.extra},
      {"Register Student2",
       "Velmora Center " + f.branch +
           " ❤️\nالسلام عليكم يا بطل 💪🏽\nسجلت بياناتك النهارده في السنتر والid الي هتتدخل "
           "بيه الحصص هو : (" +
           f.studentId + ")"},
  };
}

std::string messageText(const MessageFields& fields, const std::string& kind) {
  auto texts = messageTemplates(fields);
  // The lookup is exact, capitals and spaces included. find is used because operator[] would add
  // an empty text for an unknown kind instead of letting it throw. The map is local, so the chosen
  // text can be moved out.
  const auto text = texts.find(kind);
  if (text == texts.end()) throw DeskError("Unknown message kind: " + kind);
  return std::move(text->second);
}

std::string adminReportText(const std::string& branch, const std::string& total) {
  return "Velmora Center " + branch +
         " ❤️\nالسلام عليكم إجمالي ارادات النهاردة هو (" +
         total + " EGP)";
}

QUrl messageUrl(const GatewaySettings& settings, const std::string& phone,
                const std::string& text) {
  return gatewayUrl(settings, "", {{"phone", "2" + phone}, {"message", text}});
}

QUrl reportUrl(const GatewaySettings& settings, const std::string& phone, const std::string& text,
               const std::string& mediaFile) {
  return gatewayUrl(settings, "Media",
                    {{"phone", "2" + phone}, {"message", text}, {"media", mediaFile}});
}

void gatewayAsk(const QUrl& url, std::function<void(const GatewayAnswer&)> done, QObject* context,
                int timeoutMs) {
  if (!url.isValid()) {
    // notMade hands over only a status, so this wrapper drops it and supplies the reason.
    notMade("the address cannot be parsed",
            [done = std::move(done)](int) {
              if (done) done({0, "The address cannot be parsed"});
            },
            context);
    return;
  }
  // A caller that passed a context and is gone by now gets no call.
  auto finish = [done = std::move(done), guard = QPointer<QObject>(context),
                 guarded = context != nullptr](const GatewayAnswer& answer) {
    if (guarded && !guard) return;
    if (done) done(answer);
  };
  // One manager per request: calls share nothing (no cookies, no
  // connections) and may overlap.
  auto* manager = new QNetworkAccessManager;
  QNetworkRequest request(url);
  // The gateway's answer is the result, even a redirect.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // A gateway that takes the connection and never answers fails like one
  // that cannot be reached.
  request.setTransferTimeout(timeoutMs);
  QNetworkReply* reply = manager->get(request);
  // The receiver is the manager, not `context`: were it `context`, its destruction would drop this
  // handler and the manager would never be deleted. `finish` makes the context check instead.
  QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, finish] {
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    GatewayAnswer answer;
    // An HTTP error such as 404 still carries a status and counts as an answer; 0 means no status
    // arrived.
    answer.status = code.isValid() ? code.toInt() : 0;
    if (answer.status == 0) {
      answer.reason = reply->errorString().toStdString();
      std::cerr << "Gateway request failed: " << answer.reason << '\n';
    } else {
      answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
    }
    manager->deleteLater();  // takes the reply with it
    finish(answer);
  });
}

void gatewayGet(const QUrl& url, Gateway::Done done, QObject* context, int timeoutMs) {
  gatewayAsk(
      url,
      [done = std::move(done)](const GatewayAnswer& answer) {
        if (done) done(answer.status);
      },
      context, timeoutMs);
}

bool phoneCanBeANumber(const std::string& phone) {
  std::size_t digits = 0;
  for (const char c : phone) {
    if (c == ' ') continue;  // typed between groups of digits
    if (c < '0' || c > '9') return false;
    ++digits;
  }
  // 14 digits and the "2" put in front make 15. "010 1234" has 7 digits and passes; "+20100" fails
  // at the plus, and blank text fails for having no digit.
  return digits > 0 && digits <= 14;
}

Gateway::Gateway(QString folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

GatewaySettings Gateway::readSettings() const {
  // Splitting keeps empty items, so they count toward the four; items past the fourth are ignored.
  const QStringList items = readText(folder_, QStringLiteral("settings.txt")).split(kSeparator);
  if (items.size() < 4) {
    throw DeskError("settings.txt holds " + std::to_string(items.size()) +
                       " items; host, port, path and branch are needed");
  }
  // The order of the items is the order of the struct's members; changing either one alone would
  // swap values without an error.
  return {trimmedEnd(items[0]).toStdString(), trimmedEnd(items[1]).toStdString(),
          trimmedEnd(items[2]).toStdString(), trimmedEnd(items[3]).toStdString()};
}

AdminList Gateway::readAdmins() const {
  const QString content = readText(folder_, QStringLiteral("admins.txt"));
  // The branch keeps its spaces; the numbers are read with every space gone.
  const QStringList items = QString(content).remove(QLatin1Char(' ')).split(kSeparator);
  if (items.size() < 2) throw DeskError("admins.txt holds no phone list");
  AdminList out;
  // Taken from the untouched content, since `items` has lost the spaces inside a name such as
  // "Nasr City".
  out.branch = trimmedEnd(content.split(kSeparator).first()).toStdString();
  // "0100 1/0200/" followed by a line break gives "01001" and "0200"; the piece after the last
  // slash shrinks to nothing and is dropped.
  for (const QString& phone : items[1].split(QLatin1Char('/'))) {
    // Line breaks go like the spaces; an empty number (a final "/") is no
    // administrator.
    const QString number = phone.simplified().remove(QLatin1Char(' '));
    if (!number.isEmpty()) out.phones.push_back(number.toStdString());
  }
  return out;
}

void Gateway::sendMessage(const std::string& receiverPhone, const std::string& kind,
                          const std::string& teacherName, const std::string& studentId,
                          const std::string& studentName, const std::string& extra, Done done,
                          QObject* context) const {
  // With an outbox the call ends here: this method neither reads settings.txt nor looks up the
  // kind.
  if (Outbox* outbox = Outbox::current()) {
    outbox->sendMessage(receiverPhone, kind, teacherName, studentId, studentName, extra, std::move(done),
                        context);
    return;
  }
  const GatewaySettings settings = readSettings();
  const QDateTime now = clock_.now();
  std::clog << "Gateway message: " << kind << '\n';
  // Built before the phone is checked, so an unknown kind throws even when the phone is blank.
  const std::string text = messageText({settings.branch, teacherName, studentId, studentName, extra, now}, kind);
  if (noPhone(receiverPhone)) {
    notMade("no phone number to send to", std::move(done), context);
    return;
  }
  gatewayGet(messageUrl(settings, receiverPhone, text), std::move(done), context,
             timeoutMs_);
}

void Gateway::sendReport(const GatewaySettings& settings, const std::string& adminPhone,
                         const std::string& text, const std::string& mediaFile, Done done,
                         QObject* context) const {
  // `settings` serves only the direct path below; the outbox gets the phone, text and file name
  // without it.
  if (Outbox* outbox = Outbox::current()) {
    outbox->sendReport(adminPhone, text, mediaFile, std::move(done), context);
    return;
  }
  if (noPhone(adminPhone)) {
    notMade("no phone number to send to", std::move(done), context);
    return;
  }
  gatewayGet(reportUrl(settings, adminPhone, text, mediaFile), std::move(done), context,
             timeoutMs_);
}

GatewayRequest GatewayRequest::message(std::string phone, std::string kind, std::string teacherName,
                                       std::string studentId, std::string studentName, std::string extra,
                                       std::function<void(int)> done) {
  GatewayRequest r;
  r.phone = std::move(phone);
  r.kind = std::move(kind);
  r.teacherName = std::move(teacherName);
  r.studentId = std::move(studentId);
  r.studentName = std::move(studentName);
  r.extra = std::move(extra);
  r.done = std::move(done);
  return r;
}

GatewayRequest GatewayRequest::report(std::string phone, std::string text, std::string media,
                                      std::function<void(int)> done) {
  GatewayRequest r;
  r.phone = std::move(phone);
  // This value, not which fields are filled, decides in sendInTurn between sendReport and
  // sendMessage.
  r.kind = kReportKind;
  r.text = std::move(text);
  r.media = std::move(media);
  r.done = std::move(done);
  return r;
}

namespace {

// Without an outbox: request i once request i-1 has returned.
void sendInTurn(const Gateway& gateway, std::shared_ptr<std::vector<GatewayRequest>> requests, std::size_t i,
                const QPointer<QObject>& context, bool guarded) {
  if (i == requests->size()) return;
  // A destroyed context ends the chain: requests not yet made are left unsent.
  if (guarded && !context) return;
  const GatewayRequest& r = (*requests)[i];
  // `next` holds a copy of the gateway and a share of the list, so both outlive the caller that
  // started the chain. With three requests, the answer to 0 runs its `done` and starts 1, whose
  // answer starts 2.
  auto next = [gateway, requests, i, context, guarded](int status) {
    if (const auto& done = (*requests)[i].done) done(status);
    sendInTurn(gateway, requests, i + 1, context, guarded);
  };
  QObject* const ctx = guarded ? context.data() : nullptr;
  try {
    if (r.kind == kReportKind) {
      gateway.sendReport(gateway.readSettings(), r.phone, r.text, r.media, next, ctx);
    } else {
      gateway.sendMessage(r.phone, r.kind, r.teacherName, r.studentId, r.studentName, r.extra, next, ctx);
    }
  } catch (const DeskError& e) {
    // Request 0 still runs inside the caller's own call, so the exception can reach it. Later ones
    // start from the event loop, where that caller can no longer catch it, so their failure
    // becomes status 0.
    if (i == 0) throw;
    std::cerr << "Gateway request not made: " << e.what() << '\n';
    // Posted rather than called, so a run of failures returns to the event loop between requests
    // instead of nesting deeper each time.
    QTimer::singleShot(0, [next] { next(0); });
  }
}

}  // namespace

void Gateway::sendTogether(std::vector<GatewayRequest> requests, QObject* context) const {
  if (Outbox* outbox = Outbox::current()) {
    outbox->sendAll(std::move(requests), context);
    return;
  }
  sendInTurn(*this, std::make_shared<std::vector<GatewayRequest>>(std::move(requests)), 0,
             QPointer<QObject>(context), context != nullptr);
}

std::string Gateway::adminReportText(const std::string& branch) const {
  const Variables v;
  const store::Value total =
      v.total.get(store::Key(Clock::dayMonthYear(clock_.now()).toStdString()));
  // A value that is not text counts as "0". The `ordavo::` is needed because the member of the
  // same name hides the free function.
  return ordavo::adminReportText(branch, total.isText() ? total.asText() : std::string("0"));
}

void Gateway::sendWhatsapp(std::function<void()> done) const {
  const Variables v;
  for (const auto& [key, entry] : v.todayhistory.entries()) {
    const auto* pack = entry.value.record<HistoryPack>();
    if (!pack) continue;
    // The ledger entry's studentId is matched against the student's cardId.
    const Student* student = studentWithCardId(v, pack->studentId);
    if (!student) continue;
    // No message kind belongs to this walk yet, so nothing is sent.
  }
  // Posted even when the ledger is empty, so `done` runs after this call has returned.
  QTimer::singleShot(0, [done = std::move(done)] {
    if (done) done();
  });
}

}  // namespace ordavo
