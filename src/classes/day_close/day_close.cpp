#include "classes/day_close/day_close.h"

#include <QFileInfo>
#include <iostream>

#include "adapters/records.h"
#include "classes/accounts/accounts.h"
#include "classes/branches/queue.h"
#include "classes/common/background.h"
#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/day/ledger_order.h"
#include "classes/files/report_files.h"
#include "classes/messages/outbox.h"
#include "store/error.h"

namespace ordavo {

namespace {

using store::Key;
using store::List;
using store::Map;
using store::Value;

// An entry as it is saved: its user without the password.
Value saved(const Value& entry) {
  const auto* pack = entry.record<HistoryPack>();
  if (!pack || !pack->user) return entry;
  HistoryPack copy = *pack;
  copy.user = withoutPassword(*copy.user);
  return Value::of(std::move(copy));
}

List listOf(const Value* v) {
  if (!v) return {};
  if (v->isList()) return v->asList();
  return {*v};  // never written so, but kept rather than lost
}

}  // namespace

DayKeys todaysKeys() {
  const Variables v;
  // In the order written, so the saved list keeps the order of the day.
  return {keysInWrittenOrder(v.todayhistory), keysInWrittenOrder(v.otherTodayhistory)};
}

void moveDay(const std::string& dateKey, const DayKeys& keys) {
  Variables v;
  std::vector<Key> today, other;
  List moved;
  for (const Key& k : keys.today) {
    if (const Value* entry = v.todayhistory.find(k)) {
      today.push_back(k);
      moved.push_back(saved(*entry));
    }
  }
  for (const Key& k : keys.other) {
    if (const Value* entry = v.otherTodayhistory.find(k)) {
      other.push_back(k);
      moved.push_back(saved(*entry));
    }
  }
  // An earlier Save & Clear of the same day: its entries follow the new ones.
  for (const Value& entry : listOf(v.allhistory.find(Key(dateKey)))) moved.push_back(saved(entry));

  // The saved list and the emptied boxes are one desk action: every entry is
  // saved exactly once, whenever the program stops.
  DeskAction action;
  v.allhistory.put(Key(dateKey), Value(std::move(moved)));
  v.todayhistory.deleteAll(today);
  v.otherTodayhistory.deleteAll(other);
  action.commit();
  DeskChanges::tell(Change::Day);
}

// ------------------------------------------------------------ the run

SaveAndClear::SaveAndClear(QString workDir, Clock clock, ReportAssets assets, QObject* parent)
    : QObject(parent), workDir_(std::move(workDir)), clock_(std::move(clock)), assets_(std::move(assets)) {}

void SaveAndClear::fail(const QString& why) {
  notify_(QStringLiteral("Save & Clear stopped: ") + why, CloseNotice::Failure);
  if (finished_) finished_(false);
}

void SaveAndClear::run(Notify notify, std::function<void(bool closed)> finished) {
  notify_ = std::move(notify);
  finished_ = std::move(finished);
  auto failFrom = [this](const std::exception& e) { fail(QString::fromUtf8(e.what())); };

  std::string dateKey;
  DayKeys keys;
  DayReport report;
  try {
    // Everything that may stop the run comes before anything moves.
    const Gateway gateway(workDir_, clock_);
    admins_ = gateway.readAdmins();
    settings_ = gateway.readSettings();
    text_ = gateway.adminReportText(admins_.branch);
    report = AdminReport(clock_, assets_).gather();
    if (!cash_) cash_ = countCash(std::nullopt, clock_);
    report.cash = cash_;
    keys = todaysKeys();
    dateKey = Clock::yearMonthDay(clock_.now()).toStdString();
  } catch (const DeskError& e) {
    fail(QString::fromStdString(e.full()));
    return;
  } catch (const std::exception& e) {
    failFrom(e);
    return;
  }

  const QString workDir = workDir_;
  runInBackground(
      this, [report = std::move(report), workDir] { return AdminReport::write(report, workDir); },
      [this, dateKey, keys](const QString& path, const QString& error) {
        if (!error.isEmpty()) {
          fail(error);
          return;
        }
        media_ = QFileInfo(path).fileName().toStdString();
        Outbox* const outbox = Outbox::current();
        try {
          if (beforeMove_) beforeMove_();
          // With the outbox, every report is stored in the same desk action
          // as the day's move: a stop keeps both or neither, and nothing goes
          // out before the event loop runs again.
          DeskAction action;
          if (outbox) outbox->sendAll(reportRequests(), this);
          moveDay(dateKey, keys);
          storeCashCount(dateKey, *cash_);
          // With a central store, the closed day waits for its push in the
          // same desk action: it cannot be closed without it, nor queued for
          // a day that stayed open.
          if (centralConfigured(workDir_)) queueClosedDay(dateKey);
          action.commit();
        } catch (const std::exception& e) {
          // The day stays open and no report is kept.
          fail(QStringLiteral("the day could not be moved: ") + QString::fromUtf8(e.what()));
          return;
        }
        if (CentralSender* sender = CentralSender::current()) sender->queued();
        if (outbox) {
          tellNext();
        } else {
          sendReports();
        }
      });
}

void SaveAndClear::queueClosedDay(const std::string& dateKey) {
  Variables v;
  const QDateTime now = clock_.now();
  const Value* saved = v.allhistory.find(Key(dateKey));
  // The total of the day being closed, under its own date: a close that ran
  // past midnight still reads its day's.
  const QDate closing = QDate::fromString(QString::fromStdString(dateKey), QStringLiteral("yyyy-MM-dd"));
  const Value* total = v.total.find(Key(Clock::dayMonthYear(QDateTime(closing, QTime(0, 0))).toStdString()));
  CentralDay day =
      centralDay(settings_.branch, dateKey, total && total->isText() ? total->asText() : std::string("0"),
                 now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString(), listOf(saved));
  if (cash_ && cash_->counted) day.cash = {cash_->amount, cash_->expected, cash_->difference, cash_->user};
  queueCentralDay(Variables::dataStore().box(kCentralQueueBox), day);
}

std::vector<GatewayRequest> SaveAndClear::reportRequests() {
  answers_.assign(admins_.phones.size(), std::nullopt);
  told_ = 0;
  telling_ = false;
  sayingSending_ = false;
  std::vector<GatewayRequest> requests;
  for (std::size_t i = 0; i < admins_.phones.size(); ++i) {
    requests.push_back(GatewayRequest::report(admins_.phones[i], text_, media_,
                                              [this, i](int status) { answered(i, status); }));
  }
  return requests;
}

// Without an outbox: each report is sent once the one before it is answered.
void SaveAndClear::sendReports() {
  Gateway gateway(workDir_, clock_);
  gateway.setTimeout(gatewayTimeoutMs_);
  try {
    gateway.sendTogether(reportRequests(), this);
  } catch (const std::exception& e) {
    // The gateway settings are gone since the start: no report can be made.
    std::cerr << "Save & Clear: the reports were not sent: " << e.what() << std::endl;
    QMetaObject::invokeMethod(
        this,
        [this] {
          for (std::size_t i = 0; i < answers_.size(); ++i) answered(i, 0);
        },
        Qt::QueuedConnection);
  }
  tellNext();
}

void SaveAndClear::answered(std::size_t i, int status) {
  if (i >= answers_.size()) return;
  answers_[i] = status;
  if (telling_) tellNext();
}

// Tells the desk of the reports in file order: "Sending Report to" each, and
// its error once it is answered with none, then "Finished ".
void SaveAndClear::tellNext() {
  telling_ = true;
  while (told_ < admins_.phones.size()) {
    const QString phone = QString::fromStdString(admins_.phones[told_]);
    if (!sayingSending_) {
      notify_(QStringLiteral("Sending Report to ") + phone + QStringLiteral(" ...."), CloseNotice::Progress);
      sayingSending_ = true;
    }
    if (!answers_[told_]) return;
    if (*answers_[told_] == 0) {
      notify_(QStringLiteral("Error in sending report to ") + phone + QStringLiteral(" ...."),
              CloseNotice::Failure);
    }
    sayingSending_ = false;
    ++told_;
  }
  telling_ = false;
  notify_(QStringLiteral("Finished "), CloseNotice::Done);
  if (finished_) finished_(true);
}

}  // namespace ordavo
