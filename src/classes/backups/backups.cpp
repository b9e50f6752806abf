/*
 * Works out where backups go and makes them, either on the calling thread or on one owned by a
 * BackgroundBackup. Both ways end in store::dailyBackup, with a flag that asks for the day's
 * backup to be replaced. The background way first takes a snapshot of the data folder on the
 * caller's thread, copies from it on its own thread, then posts the result to the owner's event
 * loop. Owner and thread meet only through the shared Run, whose mutex settles whether the owner
 * may still be reached. Failures travel as text, and an empty text means success.
 */
#include "classes/backups/backups.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>

#include "adapters/adapters.h"
#include "classes/common/variables.h"
#include "store/backup/backup.h"
#include "store/file.h"

namespace ordavo {

Backups::Backups(QString dataDir) : dataDir_(std::move(dataDir)) {}

QString Backups::configFilePath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // With no config location the path is empty: root() then cannot open it and falls through to the
  // default folder.
  if (base.isEmpty()) return {};
  return base + QStringLiteral("/ordavo/backup-folder");
}

QString Backups::root() const {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv(kBackupDirEnv); env && *env) return QString::fromLocal8Bit(env);
  QFile config(configFilePath());
  if (config.open(QIODevice::ReadOnly)) {
    // Trimming drops the newline runSetBackupFolder() writes; a file of blanks alone counts as no
    // setting.
    const QString set = QString::fromUtf8(config.readAll()).trimmed();
    if (!set.isEmpty()) return set;
  }
  // For a data folder /srv/velmora the two parts are /srv and velmora, which gives
  // /srv/velmora-backups, a sibling and not a subfolder.
  const QFileInfo data(dataDir_);
  return data.absolutePath() + QStringLiteral("/") + data.fileName() + QStringLiteral("-backups");
}

// Uses the registry of the desk's own store, so it belongs on the desk's thread; the background
// copy builds a separate one.
QString Backups::run(const QDate& today, bool replace) const {
  try {
    const store::BackupResult r =
        store::dailyBackup(dataDir_.toStdString(), root().toStdString(),
                           today.toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
                           Variables::dataStore().registry(), replace);
    if (!r.note.empty()) std::clog << "Backup: " << r.note << '\n';
    if (r.files > 0) std::clog << "Backed up " << r.files << " box files to " << r.folder << '\n';
    return {};
  } catch (const std::exception& e) {
    std::cerr << "Backup failed: " << e.what() << '\n';
    return QString::fromUtf8(e.what());
  }
}

QString Backups::atStart(const QDate& today) const { return run(today, false); }

std::unique_ptr<BackgroundBackup> Backups::startAtStart(const QDate& today) const {
  // A day closed already (its saved history is under today's date) may have
  // lost the backup after closing it, cut when the program ended: the day's
  // backup is then replaced by the boxes as they are.
  const std::string day = today.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  const bool closed = Variables().allhistory.find(store::Key(day)) != nullptr;
  // The root is resolved now, so a folder set later applies to the next backup, not to this one.
  return std::make_unique<BackgroundBackup>(dataDir_, root(), today, closed);
}

namespace {
std::atomic<int> gRunningBackups{0};
}  // namespace

// What the backup's thread and its owner share; it outlives the owner when
// the backup is let go.
struct BackgroundBackup::Run {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;   // the thread has nothing more to do
  bool letGo = false;  // the owner no longer waits for it, nor hears from it
  // Atomic because the copy asks for it through a callback without taking the mutex that guards
  // done and letGo.
  std::atomic<bool> giveUp{false};
};

BackgroundBackup::BackgroundBackup(const QString& dataDir, const QString& root, const QDate& today,
                                   bool replace, QObject* parent, std::function<void(int)> afterStep)
    : QObject(parent), run_(std::make_shared<Run>()) {
  // Opened here, on the desk's thread, between two writes.
  std::shared_ptr<store::FolderSnapshot> snapshot;
  // A snapshot that cannot be opened does not throw out of the constructor: the thread still
  // starts, skips the copy and reports this text through finished, like a failure of the copy
  // itself.
  QString failure;
  try {
    snapshot = std::make_shared<store::FolderSnapshot>(dataDir.toStdString());
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Raised before the thread exists, so running() cannot miss a backup that is just starting.
  ++gRunningBackups;
  // The thread holds its own shared_ptr to Run, so the state stays valid after a detach. It may
  // use `this` only under the lock, once letGo is seen to be false.
  thread_ = std::thread([this, run = run_, snapshot = std::move(snapshot), failure, root = root.toStdString(),
                         date = today.toString(QStringLiteral("yyyy-MM-dd")).toStdString(), replace,
                         afterStep = std::move(afterStep)]() mutable {
    QString result = failure;
    if (snapshot) {
      try {
        // A registry of its own: the desk's is not shared across threads.
        store::TypeRegistry registry;
        registerRecordAdapters(registry);
        const store::BackupControl control{afterStep, [&run] { return run->giveUp.load(); }};
        const store::BackupResult r = store::dailyBackup(*snapshot, root, date, registry, replace, control);
        if (!r.note.empty()) std::clog << "Backup: " << r.note << '\n';
        if (r.files > 0) std::clog << "Backed up " << r.files << " box files to " << r.folder << '\n';
      } catch (const std::exception& e) {
        result = QString::fromUtf8(e.what());
      }
    }
    // Released before done is set, so the snapshot is gone by the time wait() returns.
    snapshot.reset();  // the box files it held open
    if (!result.isEmpty()) std::cerr << "Backup failed: " << result.toStdString() << '\n';
    {
      // Posted only while the owner waits for it; a posted call dies with
      // the object.
      const std::lock_guard<std::mutex> lock(run->mutex);
      // Check and post share one lock. endBy() sets letGo under the same mutex, and the destructor
      // goes through endBy(), so the object cannot vanish between the two.
      if (!run->letGo) {
        QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
      }
      run->done = true;
    }
    run->ended.notify_all();
    --gRunningBackups;
  });
}

// Destroying a joinable std::thread would terminate the program; endBy() leaves it joined or
// detached.
BackgroundBackup::~BackgroundBackup() { endBy(std::chrono::steady_clock::now() + kCloseWait); }

void BackgroundBackup::wait() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(run_->mutex);
    run_->ended.wait(lock, [this] { return run_->done; });
  }
  thread_.join();
}

bool BackgroundBackup::endBy(std::chrono::steady_clock::time_point deadline) {
  // A repeated call gives the earlier answer: true after a join, false after the backup was let
  // go.
  if (!thread_.joinable()) return !run_->letGo;
  {
    std::unique_lock<std::mutex> lock(run_->mutex);
    // The predicate is checked once more at the deadline, so a copy that ended just then is
    // joined. A deadline already past makes this a plain check.
    if (!run_->ended.wait_until(lock, deadline, [this] { return run_->done; })) {
      run_->letGo = true;
      run_->giveUp = true;
      lock.unlock();
      thread_.detach();
      std::cerr << "The backup did not end in time and is let go; the next backup removes what it began.\n";
      return false;
    }
  }
  thread_.join();
  return true;
}

int BackgroundBackup::running() { return gRunningBackups.load(); }

QString Backups::afterClosingTheDay(const QDate& today) const { return run(today, true); }

std::unique_ptr<BackgroundBackup> Backups::startAfterClosingTheDay(const QDate& today) const {
  return std::make_unique<BackgroundBackup>(dataDir_, root(), today, true);
}

// Returns 2 for a blank path, 1 when the folder or the setting cannot be written, 0 when stored.
// The folder is made first, so a path that cannot be made leaves the earlier setting in place.
int Backups::runSetBackupFolder(const QString& path, std::ostream& out) {
  if (path.trimmed().isEmpty()) {
    out << "Give the folder for the backups, for example --set-backup-folder /media/usb/backups\n";
    return 2;
  }
  // A relative path is fixed against the current directory now: "usb" given in /home/desk is
  // stored as /home/desk/usb, whatever directory the desk later starts in.
  const QString absolute = QFileInfo(path).absoluteFilePath();
  try {
    store::makeBackupPlace(absolute.toStdString());
  } catch (const std::exception& e) {
    out << "Cannot make the folder " << absolute.toStdString() << " (" << e.what() << "); nothing was saved.\n";
    return 1;
  }
  const QString file = configFilePath();
  try {
    store::file::makePrivateFolder(QFileInfo(file).absolutePath().toStdString());
    store::file::replaceDurably(file.toStdString(), (absolute + QLatin1Char('\n')).toUtf8().toStdString());
  } catch (const std::exception& e) {
    out << "Cannot write " << file.toStdString() << " (" << e.what() << "); nothing was saved.\n";
    return 1;
  }
  out << "Backups will go to " << absolute.toStdString() << '\n';
  return 0;
}

bool Backups::tellFailureToday(const QDate& today) {
  const std::string day = today.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  Variables v;
  const store::Value* told = v.settings.find(store::Key(kBackupNoticeDate));
  // A missing note, or one that is not text, counts as not told yet.
  if (told && told->isText() && told->asText() == day) return false;
  try {
    v.settings.put(store::Key(kBackupNoticeDate), store::Value(day));
  } catch (const std::exception& e) {
    std::cerr << "The backup notice date was not stored: " << e.what() << '\n';
  }
  return true;
}

}  // namespace ordavo
