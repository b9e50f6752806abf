// The desk's automatic backups: once a day at start-up and after each day is
// closed, every box file is copied into a dated folder and checked. Where they
// go: ORDAVO_BACKUP_DIR, else the folder set with --set-backup-folder, else
// "velmora-backups" beside the data folder.
#pragma once

#include <QDate>
#include <QString>
#include <ostream>

namespace ordavo {

inline constexpr const char* kBackupDirEnv = "ORDAVO_BACKUP_DIR";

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
  // A fresh backup of the day, replacing the day's earlier one: after the
  // day has been closed. Returns "" or why it failed.
  QString afterClosingTheDay(const QDate& today = QDate::currentDate()) const;

  // Stores `path` (made absolute) as the backup folder; returns an exit code.
  static int runSetBackupFolder(const QString& path, std::ostream& out);

 private:
  QString run(const QDate& today, bool replace) const;
  QString dataDir_;
};

// The settings key holding the date a failed backup was last told to the desk.
inline constexpr const char* kBackupNoticeDate = "backupFailureNotice";

}  // namespace ordavo
