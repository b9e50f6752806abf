// What the parts of backup and restore share: folder listings, the marker,
// moves, removal of their own folders, the numbered steps and the lock of a
// backup place. Not for use outside src/store/backup/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/backup/backup.h"
#include "store/file.h"

namespace ordavo::store::backup_internal {

namespace fs = std::filesystem;

inline constexpr const char* kMarkerFirstLine = "ordavo backup";
inline constexpr std::size_t kReadWindow = std::size_t{1} << 20;

inline bool present(const fs::path& p) { return file::exists(p.string()); }

// Runs `work`, telling a failure of the file module as a BackupError.
template <class Work>
decltype(auto) asBackup(Work&& work) {
  try {
    return work();
  } catch (const BackupError&) {
    throw;
  } catch (const StoreError& e) {
    throw BackupError(e.what());
  }
}

// Makes `dir` and its missing parents, each new folder readable by its owner
// only: backups hold names, phones and password hashes. A folder there
// already (the place the administrator chose, a mounted disk) keeps its mode.
void makeFolders(const fs::path& dir);
// Makes a new folder `base`, or `base`-2, -3, … when taken; returns it.
fs::path makeUniqueFolder(const fs::path& base);
// A rename; durable once its folder is synced, which every caller does
// after its moves.
void renameOrThrow(const fs::path& from, const fs::path& to);
// Copies the first `length` bytes of the open file `in` into the new file
// `to` (0600, whatever the umask); returns the bytes copied. A source that
// has become shorter fails.
std::uint64_t copyFile(int in, std::uint64_t length, const std::string& from, const std::string& to);

// One name in a folder, with what it is (a link is not followed).
struct Entry {
  std::string name;
  struct stat st {};
  bool isFile() const { return S_ISREG(st.st_mode); }
  bool isFolder() const { return S_ISDIR(st.st_mode); }
};
// The names in a folder; nullopt when it cannot be read.
std::optional<std::vector<Entry>> entriesOf(const fs::path& folder);
// A file name read back from a marker or a restore plan: one plain name,
// never a path that leads elsewhere.
bool isPlainName(const std::string& name);
// "yyyy-MM-dd" as year * 12 + month - 1, or -1 for any other text.
int monthIndex(const std::string& name);
// Writes a small file whole and durably under its final name (0600), so it
// is either absent or complete.
void writeDurably(const fs::path& path, const std::string& text);
// The lines of a small file; nullopt when it is missing or no regular file
// (a pipe in its place is never waited on).
std::optional<std::vector<std::string>> readLines(const fs::path& path);
// The files a backup folder's marker names; nullopt when the folder has no
// marker of ours.
std::optional<std::vector<std::string>> markedFiles(const fs::path& folder);
// The files to remove with a backup folder the backup made: it holds the
// marker and nothing but regular files the marker names. nullopt for any
// other folder, which is never removed.
std::optional<std::vector<std::string>> ownBackupFiles(const fs::path& folder);
// Whether a folder holds only box files and a marker: what the backup makes
// (a backup made before the marker existed has no marker).
bool holdsOnlyBackupFiles(const fs::path& folder);
// Removes the named files, the marker last, then the folder, which stays
// when anything else is in it.
void removeFiles(const fs::path& folder, const std::vector<std::string>& names);
// Removes a folder of the backup's own making (a copy being made, one moved
// aside, a staged restore) whole: whatever a stop left in it (a lock file of
// a check, a temporary marker) would otherwise keep it from being made again.
void removeStaging(const fs::path& folder);
void syncFile(const fs::path& path);
void syncFolder(const fs::path& dir);

// The steps of one backup, numbered across the copy, the check, the moves
// and the pruning, and the caller's wish to give up between them.
class Steps {
 public:
  explicit Steps(const BackupControl& control) : control_(control) {}
  void done() {
    if (control_.afterStep) control_.afterStep(next_);
    ++next_;
  }
  bool givenUp() const { return control_.giveUp && control_.giveUp(); }
  void stopIfGivenUp() const {
    if (givenUp()) throw BackupError("The backup was stopped before it ended, as the program closed.");
  }

 private:
  const BackupControl& control_;
  int next_ = 0;
};

// Checks every box file of `dir` (see checkCopy), a step done per file.
std::vector<std::string> checkCopyStepping(const std::string& dir, const TypeRegistry& registry, Steps* steps);
// copyBoxes() with its steps counted on.
BackupResult copyBoxesStepping(const FolderSnapshot& source, const std::string& dest,
                               const TypeRegistry& registry, Steps& steps);

// The lock of a backup place (kBackupPlaceLock), and within this program a
// mutex, so backups run one at a time.
class PlaceLock {
 public:
  // Returns once the lock is held; `waited` tells whether another backup had
  // it first.
  PlaceLock(const fs::path& root, const Steps& steps, bool& waited);

 private:
  std::unique_lock<std::timed_mutex> mine_;
  file::Fd fd_;
};

}  // namespace ordavo::store::backup_internal
