// Copies of a data folder's box files: dated backups checked against the
// boxes they were copied from, their pruning, and putting a backup back in
// place whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/codec.h"
#include "store/error.h"

namespace ordavo::store {

// A backup that could not be made, checked or put back; what() says why.
class BackupError : public StoreError {
 public:
  using StoreError::StoreError;
};

struct BackupResult {
  std::string folder;       // where the copy lies
  std::size_t files = 0;    // box files copied
  std::uint64_t bytes = 0;  // bytes copied
};

// Written last into every backup folder made here; it names the files the
// folder holds. Only a folder with this file and nothing but the files it
// names is ever removed by pruning.
inline constexpr const char* kBackupMarker = "ordavo-backup";
// Lies in a data folder while a restore moves files; the next opening of the
// folder, or the next restore, finishes that restore (or undoes it).
inline constexpr const char* kRestoreJournal = "restore-in-progress";

// The box files (*.kesto) of a folder, by name.
std::vector<std::string> boxFileNames(const std::string& dir);

// The locks of every box of `dir`, held for as long as the object lives, so
// no running program opens the boxes meanwhile. Throws BackupError naming
// the boxes when a program holds any of them.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir, const std::vector<std::string>& boxFiles);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  void release();
  std::vector<int> fds_;
  std::vector<std::string> created_;  // lock files made here, removed again
};

// Every box file of a data folder, opened, with the length it had when the
// snapshot was taken. Every write of a box is one append of whole frames and
// a compaction or a clear puts a new file in place, so the first `length`
// bytes of each opened file stay as they were: a copy of them is the folder
// as it stood, while the desk writes on. Take it on the thread that writes
// the boxes, between two writes.
class FolderSnapshot {
 public:
  struct File {
    std::string name;  // "students.kesto"
    int fd = -1;
    std::uint64_t length = 0;
  };
  explicit FolderSnapshot(const std::string& dataDir);
  ~FolderSnapshot();
  FolderSnapshot(const FolderSnapshot&) = delete;
  FolderSnapshot& operator=(const FolderSnapshot&) = delete;

  const std::string& dir() const { return dir_; }
  const std::vector<File>& files() const { return files_; }

 private:
  std::string dir_;
  std::vector<File> files_;
};

// Opens every box file of `dir` with the box loader (checksums of every frame,
// every value checked to decode) and returns what is wrong: a damaged tail or a value
// that cannot be read. Empty when every box is sound. Opening may cut a
// damaged tail off the file looked at, so only ever check copies.
std::vector<std::string> checkCopy(const std::string& dir, const TypeRegistry& registry);

// Compares each box file of `dest` with the snapshot's file of that name:
// the same length and the same frames. Returns what differs; empty when
// every copy matches.
std::vector<std::string> compareCopy(const FolderSnapshot& source, const std::string& dest);

// Copies every box file of the snapshot into the new folder `dest` (its
// parents made when missing; folders 0700, files 0600), each file and the
// folder synced, then checks the copy: with the box loader, and against the
// box it was copied from (same length, same frames). The marker comes last.
// On any failure the partial copy is removed and BackupError says why.
BackupResult copyBoxes(const FolderSnapshot& source, const std::string& dest,
                       const TypeRegistry& registry);
// The same from a folder nothing writes meanwhile (holding a FolderLock).
BackupResult copyBoxes(const std::string& dataDir, const std::string& dest,
                       const TypeRegistry& registry);

// The day's backup `root`/`date` (date as "yyyy-MM-dd"). An existing backup
// of the day is kept unless `replace`; a new one is written beside it first
// and takes its place only once it has checked. Afterwards old backups are
// pruned (see expiredBackups); only folders holding the marker and nothing
// but the files it names are removed. Returns the result, with files == 0
// when the day's was kept.
BackupResult dailyBackup(const FolderSnapshot& source, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace);
BackupResult dailyBackup(const std::string& dataDir, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace);

// Which of `names` (dated backups in a backup root) are expired: of the names
// that are dates ("yyyy-MM-dd"), the 14 newest are kept, and the newest of
// each of the 12 newest months that hold one. Ages are counted among the
// backups present, never from the clock, so a clock set wrong removes at
// most one month's copy. `keep` (the backup just made) is never expired, nor
// is anything that is no date.
std::vector<std::string> expiredBackups(const std::vector<std::string>& names,
                                        const std::string& keep);

// Puts the backup in `backupDir` back into `dataDir`, whole or not at all:
// checks the backup and takes the boxes' locks before touching anything,
// copies the backup beside the data and checks it there, writes the journal
// (kRestoreJournal), moves every box file it replaces into a new folder
// `dataDir`/replaced-`stamp`[-N]/, moves the copies in, and removes the
// journal. Box files of `dataDir` the backup does not hold are moved aside
// too, so the folder is exactly the backup. A restore stopped after the
// journal was written is finished by settleRestore(). Returns the folder
// the replaced files went to ("" when there were none). `afterStep`, when
// given, is called after each step that changes the disk, with its number
// from 0 (for tests that stop the process there).
std::string restoreBackup(const std::string& backupDir, const std::string& dataDir,
                          const std::string& stamp, const TypeRegistry& registry,
                          const std::function<void(int)>& afterStep = {});

// Finishes a restore of `dataDir` that was stopped half-way, so the folder is
// wholly the backup; when the backup's copies are no longer all there, puts
// the replaced files back instead, so it is wholly as before. Removes what a
// restore stopped before its journal left behind. Returns true when a journal
// was settled. Throws BackupError when the boxes are held by a running
// program or the files cannot be moved (the journal then stays).
bool settleRestore(const std::string& dataDir, const std::function<void(int)>& afterStep = {});

}  // namespace ordavo::store
