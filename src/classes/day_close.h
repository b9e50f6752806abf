// "Save & Clear": the end of the working day. The administrators' files are
// read and the day's PDF is made first, while nothing has moved; then today's
// entries move into the saved history under today's date ("yyyy-MM-dd"),
// today's boxes are emptied of them, and the report goes to every
// administrator.
//
// The move spans three boxes, so it cannot be one write. Before it starts, a
// note in the settings box (kClosingDay) names the date, the keys being moved
// and how many entries the date held before. A move cut short (a power cut, a
// killed process) is settled from that note at the next start or Save &
// Clear: when no key has left today's boxes yet, the saved list is put back
// as it was and the day is moved again whole; once some have left, the rest
// are removed. Either way each entry ends up saved exactly once.
//
// The reports to the administrators are stored in the outbox in one write
// before the day moves, so a stop after the move never loses one (a stop
// before the move ends may send them, and the Save & Clear pressed again
// sends them once more).
#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "classes/admin_report.h"
#include "classes/clock.h"
#include "classes/gateway.h"
#include "store/key.h"

namespace ordavo {

// The settings key of the note kept while the day is being moved.
inline constexpr const char* kClosingDay = "closingDay";

// The keys of today's two ledger boxes, in the order they were written.
struct DayKeys {
  std::vector<store::Key> today;  // todayhistory
  std::vector<store::Key> other;  // otherTodayhistory
};
DayKeys todaysKeys();

// The steps of a move, for tests that stop it after one.
enum class MoveStep { Noted, Saved, TodayEmptied, OtherEmptied };

// Moves the entries under `keys` (those still there) into allhistory under
// `dateKey`: today's entries, then the other ones, then the entries the date
// held before. Every entry's user goes without its password. Throws
// StoreError when a write fails, after putting back what it can (what it
// cannot is settled later from the note). `afterStep` runs after each step.
void moveDay(const std::string& dateKey, const DayKeys& keys,
             const std::function<void(MoveStep)>& afterStep = {});

// Settles a move cut short, as the file header says. Returns true when there
// was one. Throws StoreError when a write fails (the note then stays).
bool settleInterruptedClose();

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
  // For tests: runs after each step of the move.
  void setAfterStep(std::function<void(MoveStep)> hook) { afterStep_ = std::move(hook); }

  // Starts the run; returns at once. `notify` gets every message in order:
  // "Sending Report to <number> ....", "Error in sending report to <number>
  // ...." when that request could not be made, "Finished "; or one Failure
  // saying why the run stopped (nothing moved when it stopped before the
  // move). `finished(true)` once the day is saved and cleared and every
  // report request has been answered; `finished(false)` after a failure.
  void run(Notify notify, std::function<void(bool closed)> finished);

 private:
  std::vector<GatewayRequest> reportRequests();
  void sendReports();
  void answered(std::size_t i, int status);
  void tellNext();
  void fail(const QString& why);

  QString workDir_;
  Clock clock_;
  ReportAssets assets_;
  int gatewayTimeoutMs_ = kGatewayTimeoutMs;
  std::function<void(MoveStep)> afterStep_;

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
