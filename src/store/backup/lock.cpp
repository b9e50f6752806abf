// The locks backups take: of every box of a data folder (FolderLock), and
// of a backup place (PlaceLock).
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "store/backup/internal.h"
#include "store/file_names.h"
#include "store/journal.h"

namespace ordavo::store::backup_internal {

namespace {

// Backups of this program run one at a time: a second one (the backup after
// Save & Clear while the morning's runs) waits, here across threads, and
// through the lock file of the backup place across programs.
std::timed_mutex& backupsOfThisProgram() {
  static auto* mutex = new std::timed_mutex;  // never destroyed: a backup let go may outlive main()
  return *mutex;
}

constexpr auto kLockPoll = std::chrono::milliseconds(100);

}  // namespace

PlaceLock::PlaceLock(const fs::path& root, const Steps& steps, bool& waited) {
  waited = false;
  std::unique_lock<std::timed_mutex> mine(backupsOfThisProgram(), std::defer_lock);
  while (!mine.try_lock_for(kLockPoll)) {
    waited = true;
    steps.stopIfGivenUp();
  }
  const std::string path = names::backupPlaceLockFile(root.string());
  fd_ = asBackup([&] { return file::createPrivate(path, O_NOFOLLOW); });
  while (file::system().lock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    // A file system without locks (some network shares) leaves the lock
    // within this program only.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) break;
    waited = true;
    steps.stopIfGivenUp();
    std::this_thread::sleep_for(kLockPoll);
  }
  mine_ = std::move(mine);
}

}  // namespace ordavo::store::backup_internal

namespace ordavo::store {

using namespace backup_internal;

FolderLock::FolderLock(const std::string& dir, const std::vector<std::string>& boxFiles) {
  // The journal's lock first: a running program holds it. What a program
  // that stopped left in the journal is applied before anything is copied
  // or moved, so the box files are whole.
  const std::string journal = names::journalFile(dir);
  file::Fd journalFd = asBackup([&] { return file::createPrivate(journal); });
  if (file::system().lock(journalFd.get(), LOCK_EX | LOCK_NB) != 0) {
    throw BackupError("The program is running on " + dir + " (it holds " + kJournalFileName +
                      "); close it first.");
  }
  const int jfd = journalFd.release();
  fds_.push_back(jfd);
  try {
    settleJournal(dir, jfd, [](const std::string&) {});
  } catch (const StoreError& e) {
    release();
    throw BackupError(std::string("The journal of ") + dir + " cannot be applied: " + e.what());
  }
  std::vector<std::string> held;
  for (const std::string& file : boxFiles) {
    const std::string lock = names::lockFile(dir, names::boxNameOf(file));
    bool made = false;
    file::Fd fd;
    try {
      fd = file::createPrivate(lock, 0, &made);
    } catch (const StoreError& e) {
      release();
      throw BackupError(e.what());
    }
    if (file::system().lock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      held.push_back(names::boxNameOf(file));
      continue;
    }
    fds_.push_back(fd.release());
    if (made) created_.push_back(lock);
  }
  if (!held.empty()) {
    std::string list;
    for (const std::string& n : held) list += (list.empty() ? "" : ", ") + n;
    release();
    throw BackupError("The program is running on " + dir + " (it holds " + list +
                      "); close it first.");
  }
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
  for (const std::string& lock : created_) file::system().unlink(lock);
  for (int fd : fds_) file::system().close(fd);
  created_.clear();
  fds_.clear();
}

}  // namespace ordavo::store
