// The desk's automatic backups: once a day at start-up and after each day is
// closed, every box file is copied into a dated folder and checked. Where they
// go: ORDAVO_BACKUP_DIR, else the folder set with --set-backup-folder, else
// "velmora-backups" beside the data folder.
#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

namespace ordavo {

inline constexpr const char* kBackupDirEnv = "ORDAVO_BACKUP_DIR";

class BackgroundBackup;

class Backups {
 public:
  // `dataDir` is the open data folder (".../velmora").
  explicit Backups(QString dataDir);

  // The folder that holds the dated backups.
  QString root() const;
  // <generic config folder>/ordavo/backup-folder
  static QString configFilePath();

  // The day's backup, unless one was made today already. Returns "" when
  // done (or already there), else why it failed; never throws. Call it only
  // while nothing writes the boxes (right after opening them).
  QString atStart(const QDate& today = QDate::currentDate()) const;
  // The same on a thread of its own: the box files are opened and their
  // lengths noted now, before the desk writes anything, and copied up to
  // those lengths while the desk works on. Its result comes through
  // BackgroundBackup::finished. When today has been closed already (the
  // backup after closing it may have been cut by the program's end), the
  // day's backup is replaced. Needs the boxes attached (Variables).
  std::unique_ptr<BackgroundBackup> startAtStart(const QDate& today = QDate::currentDate()) const;
  // A fresh backup of the day, replacing the day's earlier one: after the
  // day has been closed. Returns "" or why it failed.
  QString afterClosingTheDay(const QDate& today = QDate::currentDate()) const;
  // The same on a thread of its own, of the boxes as they are now.
  std::unique_ptr<BackgroundBackup> startAfterClosingTheDay(const QDate& today = QDate::currentDate()) const;

  // Stores `path` (made absolute) as the backup folder; returns an exit code.
  static int runSetBackupFolder(const QString& path, std::ostream& out);

  // Whether a failed backup is told to the desk on `today`: once a day. The
  // first time it is asked on a day it notes the day (kBackupNoticeDate in
  // the settings) and says yes; a note that cannot be stored is told on
  // standard error, and the desk may then be told again.
  static bool tellFailureToday(const QDate& today = QDate::currentDate());

 private:
  QString run(const QDate& today, bool replace) const;
  QString dataDir_;
};

// A backup running on a thread of its own (a slow or unreachable backup folder
// never holds up the desk). It copies the box files as they were when it was
// made: every write of a box is one append of whole frames, and a compaction
// or a clear puts a new file in place, so the first bytes it noted of each
// file it holds open stay as they were. Backups of one place run one at a
// time: a second one waits for the first (the closed day's, started while
// the morning's runs, is made after it; the morning's, waiting for the closed
// day's, then finds the day's backup there and keeps it).
class BackgroundBackup : public QObject {
  Q_OBJECT
 public:
  // `afterStep`, when given, is called on the backup's thread after each of
  // its steps (see store::BackupControl), for tests that stall it there.
  BackgroundBackup(const QString& dataDir, const QString& root, const QDate& today, bool replace,
                   QObject* parent = nullptr, std::function<void(int)> afterStep = {});
  // Waits for the copy to end, but no longer than kCloseWait (see endBy).
  ~BackgroundBackup() override;

  // The longest the program's end waits for its backups.
  static constexpr std::chrono::seconds kCloseWait{3};

  // Waits until the copy has ended; `finished` still comes through the
  // event loop.
  void wait();
  // Waits until the copy has ended or `deadline` has passed. A backup still
  // running then (a backup place that hangs) is told to give up and let go:
  // it ends on its own without `finished`, and the next backup removes what
  // it began. Returns whether it had ended.
  bool endBy(std::chrono::steady_clock::time_point deadline);
  // Backups of this program still running, those let go included: the
  // program ends without running its static destructors while one runs.
  static int running();

 signals:
  // "" when the backup was made (or was there already), else why it failed.
  void finished(const QString& failure);

 private:
  struct Run;
  std::shared_ptr<Run> run_;
  std::thread thread_;
};

// The settings key holding the date a failed backup was last told to the desk.
inline constexpr const char* kBackupNoticeDate = "backupFailureNotice";

}  // namespace ordavo
