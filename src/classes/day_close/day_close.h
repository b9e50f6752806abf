// "Save & Clear": the end of the working day. The administrators' files are
// read and the day's PDF is made first, while nothing has moved; then today's
// entries move into the saved history under today's date ("yyyy-MM-dd"),
// today's boxes are emptied of them, and the report goes to every
// administrator.
//
// The move and the reports to the administrators (when the outbox is used)
// are one desk action: a stop anywhere keeps all of it or none, so each
// entry is saved exactly once and no report is lost or sent for a day that
// did not close. With a central.conf in the working folder, the closed day's
// push to the central store is queued in that same desk action, and so is
// the drawer's cash count (cash_count.h), which the PDF's last page shows.
#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "classes/day_close/admin_report.h"
#include "classes/day_close/cash_count.h"
#include "classes/messages/gateway.h"
#include "store/key.h"

namespace ordavo {

// The keys of today's two ledger boxes, in the order they were written.
struct DayKeys {
  std::vector<store::Key> today;  // todayhistory
  std::vector<store::Key> other;  // otherTodayhistory
};
DayKeys todaysKeys();

// Moves the entries under `keys` (those still there) into allhistory under
// `dateKey`: today's entries, then the other ones, then the entries the date
// held before. Every entry's user goes without its password. One desk action:
// throws StoreError, with nothing moved, when it cannot be stored.
void moveDay(const std::string& dateKey, const DayKeys& keys);

// How a step of Save & Clear is told to the desk.
enum class CloseNotice { Progress, Failure, Done };

class SaveAndClear : public QObject {
  Q_OBJECT
 public:
  using Notify = std::function<void(const QString& text, CloseNotice kind)>;

  // `workDir` holds settings.txt and admins.txt and receives the PDF.
  explicit SaveAndClear(QString workDir = QDir::currentPath(), Clock clock = Clock(),
                        ReportAssets assets = ReportAssets::bundled(), QObject* parent = nullptr);

  // The gateway's time limit per request (tests shorten it).
  void setGatewayTimeout(int ms) { gatewayTimeoutMs_ = ms; }
  // The drawer's count this close stores and reports (countCash); without
  // one the close is stored as not counted, by the user signed in at the run.
  void setCashCount(CashCount count) { cash_ = std::move(count); }
  // For tests: runs just before the day moves.
  void setBeforeMove(std::function<void()> hook) { beforeMove_ = std::move(hook); }

  // Starts the run; returns at once. `notify` gets every message in order:
  // "Sending Report to <number> ....", "Error in sending report to <number>
  // ...." when that request could not be made, "Finished "; or one Failure
  // saying why the run stopped (nothing moved when it stopped before the
  // move). `finished(true)` once the day is saved and cleared and every
  // report request has been answered; `finished(false)` after a failure.
  void run(Notify notify, std::function<void(bool closed)> finished);

 private:
  // Puts the day saved under `dateKey` into the central store's queue.
  void queueClosedDay(const std::string& dateKey);
  std::vector<GatewayRequest> reportRequests();
  void sendReports();
  void answered(std::size_t i, int status);
  void tellNext();
  void fail(const QString& why);

  QString workDir_;
  Clock clock_;
  ReportAssets assets_;
  int gatewayTimeoutMs_ = kGatewayTimeoutMs;
  std::function<void()> beforeMove_;
  std::optional<CashCount> cash_;

  Notify notify_;
  std::function<void(bool)> finished_;
  GatewaySettings settings_;
  AdminList admins_;
  std::string text_;
  std::string media_;
  // The reports' answers, by administrator, and the one the desk is told of.
  std::vector<std::optional<int>> answers_;
  std::size_t told_ = 0;
  bool telling_ = false;
  bool sayingSending_ = false;
};

}  // namespace ordavo
