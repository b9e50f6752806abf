// Copies of a data folder's box files: dated backups checked by opening them
// with the box loader, their pruning, and putting a backup back in place.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Opens every box file of `dir` with the box loader (checksums of every frame,
// every value checked to decode) and returns what is wrong: a damaged tail or a value
// that cannot be read. Empty when every box is sound. Opening may cut a
// damaged tail off the file looked at, so only ever check copies.
std::vector<std::string> checkCopy(const std::string& dir, const TypeRegistry& registry);

// Copies every box file of `dataDir` into the new folder `dest` (its parents
// made when missing), each file and the folder synced, then checks the copy.
// The caller makes sure nothing writes the boxes meanwhile (at start-up
// before any write, or holding a FolderLock). On any failure the partial
// copy is removed and BackupError says why.
BackupResult copyBoxes(const std::string& dataDir, const std::string& dest,
                       const TypeRegistry& registry);

// The day's backup `root`/`date` (date as "yyyy-MM-dd"). An existing backup
// of the day is kept unless `replace`; a new one is written beside it first
// and takes its place only once it has checked. Afterwards old backups are
// pruned. Returns the result, with files == 0 when the day's was kept.
BackupResult dailyBackup(const std::string& dataDir, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace);

// Which of `names` (folder names in a backup root) are expired on `today`:
// of the names that are dates ("yyyy-MM-dd"), the 14 newest are kept, and the
// newest of each of the 12 months up to today's. Anything else is never
// expired.
std::vector<std::string> expiredBackups(const std::vector<std::string>& names,
                                        const std::string& today);

// Puts the backup in `backupDir` back into `dataDir`: checks the backup and
// takes the boxes' locks before touching anything, moves every box file it
// replaces into `dataDir`/replaced-`stamp`/, then copies the backup's files
// in, synced. Box files of `dataDir` the backup does not hold are moved aside
// too, so the folder is exactly the backup. Returns the folder the replaced
// files went to ("" when there were none).
std::string restoreBackup(const std::string& backupDir, const std::string& dataDir,
                          const std::string& stamp, const TypeRegistry& registry);

}  // namespace ordavo::store
