/*
 * Copies the box files into a dated folder, either on the calling thread or on a thread of its
 * own. Both ways end in store::dailyBackup with a date, a target folder and a replace flag, which
 * is false at start-up and true after closing the day. The blocking calls return the failure text,
 * while the background ones send it through a signal, and an empty text means success in both. The
 * target folder is looked up again for each backup, so a newly stored folder counts from the next
 * one.
 */
#include "classes/files/backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "adapters/adapters.h"
#include "classes/common/variables.h"
#include "store/backup.h"

namespace ordavo {

Backups::Backups(QString dataDir) : dataDir_(std::move(dataDir)) {}

QString Backups::configFilePath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) return {};
  return base + QStringLiteral("/ordavo/backup-folder");
}

// An empty variable or a blank config file counts as unset, and so does a config file that cannot
// be opened. With neither set, a data folder /srv/velmora gives /srv/velmora-backups.
QString Backups::root() const {
  if (const char* env = std::getenv(kBackupDirEnv); env && *env) return QString::fromLocal8Bit(env);
  QFile config(configFilePath());
  if (config.open(QIODevice::ReadOnly)) {
    const QString set = QString::fromUtf8(config.readAll()).trimmed();
    if (!set.isEmpty()) return set;
  }
  const QFileInfo data(dataDir_);
  return data.absolutePath() + QStringLiteral("/") + data.fileName() + QStringLiteral("-backups");
}

QString Backups::run(const QDate& today, bool replace) const {
  try {
    const store::BackupResult r =
        store::dailyBackup(dataDir_.toStdString(), root().toStdString(),
                           today.toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
                           Variables::dataStore().registry(), replace);
    // Zero files is still a success: nothing is logged and the empty text is returned.
    if (r.files > 0) {
      std::clog << "Backed up " << r.files << " box files to " << r.folder << '\n';
    }
    return {};
  } catch (const std::exception& e) {
    std::cerr << "Backup failed: " << e.what() << '\n';
    return QString::fromUtf8(e.what());
  }
}

QString Backups::atStart(const QDate& today) const { return run(today, false); }

std::unique_ptr<BackgroundBackup> Backups::startAtStart(const QDate& today) const {
  return std::make_unique<BackgroundBackup>(dataDir_, root(), today, false);
}

BackgroundBackup::BackgroundBackup(const QString& dataDir, const QString& root, const QDate& today,
                                   bool replace, QObject* parent)
    : QObject(parent) {
  // Opened here, on the desk's thread, between two writes.
  std::shared_ptr<store::FolderSnapshot> snapshot;
  QString failure;
  try {
    snapshot = std::make_shared<store::FolderSnapshot>(dataDir.toStdString());
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Everything the thread needs is captured by value, since the constructor's arguments may be
  // gone while it runs. A failed snapshot travels along as text, so it reaches the listener
  // through the signal too instead of being thrown here.
  thread_ = std::thread([this, snapshot, failure, root = root.toStdString(),
                         date = today.toString(QStringLiteral("yyyy-MM-dd")).toStdString(), replace] {
    QString result = failure;
    if (snapshot) {
      try {
        // A registry of its own: the desk's is not shared across threads.
        store::TypeRegistry registry;
        registerRecordAdapters(registry);
        const store::BackupResult r = store::dailyBackup(*snapshot, root, date, registry, replace);
        if (r.files > 0) std::clog << "Backed up " << r.files << " box files to " << r.folder << '\n';
      } catch (const std::exception& e) {
        result = QString::fromUtf8(e.what());
      }
    }
    if (!result.isEmpty()) std::cerr << "Backup failed: " << result.toStdString() << '\n';
    // Posted while the object is certainly alive: its destructor joins this
    // thread first, and a posted call dies with the object.
    QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
  });
}

BackgroundBackup::~BackgroundBackup() { wait(); }

void BackgroundBackup::wait() {
  // A thread can be joined only once; the check lets the destructor follow an explicit wait().
  if (thread_.joinable()) thread_.join();
}

QString Backups::afterClosingTheDay(const QDate& today) const { return run(today, true); }

std::unique_ptr<BackgroundBackup> Backups::startAfterClosingTheDay(const QDate& today) const {
  return std::make_unique<BackgroundBackup>(dataDir_, root(), today, true);
}

int Backups::runSetBackupFolder(const QString& path, std::ostream& out) {
  if (path.trimmed().isEmpty()) {
    out << "Give the folder for the backups, for example --set-backup-folder /media/usb/backups\n";
    return 2;
  }
  // A relative path is fixed against the current folder now, because a later start may run from
  // another: "backups" given in /home/desk is stored as /home/desk/backups.
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (!QDir().mkpath(absolute)) {
    out << "Cannot make the folder " << absolute.toStdString() << "; nothing was saved.\n";
    return 1;
  }
  const QString file = configFilePath();
  QDir().mkpath(QFileInfo(file).absolutePath());
  // The old file is replaced only at commit, so a failed write keeps the earlier setting. The
  // newline added is trimmed again in root().
  QSaveFile save(file);
  if (!save.open(QIODevice::WriteOnly) || save.write(absolute.toUtf8() + '\n') < 0 || !save.commit()) {
    out << "Cannot write " << file.toStdString() << "; nothing was saved.\n";
    return 1;
  }
  out << "Backups will go to " << absolute.toStdString() << '\n';
  return 0;
}

}  // namespace ordavo
