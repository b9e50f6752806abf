// Folders and files of backups and restores: listings, the marker, moves
// and the removal of the backup's own folders.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "store/backup/internal.h"
#include "store/backup/segments.h"
#include "store/file_names.h"

namespace ordavo::store::backup_internal {

using file::Fd;

// Walks the path from its first part down, so a/b/c makes a, then a/b, then a/b/c. A part that
// exists already counts as made, which lets callers run this on a place in use.
void makeFolders(const fs::path& dir) {
  fs::path at;
  for (const fs::path& part : dir) {
    at /= part;
    if (file::system().makeFolder(at.string(), 0700) == 0 || errno == EEXIST) continue;
    throw BackupError(file::error("Could not make the folder", at.string()));
  }
  // EEXIST is also what a plain file of that name gives, so the loop alone doesn't prove a folder
  // is there. Opening with O_DIRECTORY does.
  const Fd folder = file::open(dir.string(), O_RDONLY | O_DIRECTORY);
  if (!folder.valid()) throw BackupError(file::error("Could not make the folder", dir.string()));
}

// Tries base, then base-2, base-3 and so on. The making itself is the test for a free name: the
// folder returned was made by this call, even when two callers race for the same base.
fs::path makeUniqueFolder(const fs::path& base) {
  for (int n = 1;; ++n) {
    const fs::path p = n == 1 ? base : fs::path(base.string() + "-" + std::to_string(n));
    if (file::system().makeFolder(p.string(), 0700) == 0) return p;
    // Only a taken name leads to another try; other errors throw at once. The last name tried is
    // base-1001.
    if (errno != EEXIST || n > 1000) throw BackupError(file::error("Could not make the folder", p.string()));
  }
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
  if (file::system().rename(from.string(), to.string()) != 0) {
    throw BackupError(file::error("Could not move " + from.string() + " to", to.string()));
  }
}

// nullopt means the folder could not be listed, which callers must keep apart from an empty list.
// Names that can't be looked up are left out, and the order is that of the listing.
std::optional<std::vector<Entry>> entriesOf(const fs::path& folder) {
  std::vector<std::string> listed;
  if (file::system().list(folder.string(), listed) != 0) return std::nullopt;
  std::vector<Entry> out;
  for (std::string& name : listed) {
    Entry e{std::move(name), {}};
    if (file::system().statPath((folder / e.name).string(), e.st) == 0) out.push_back(std::move(e));
  }
  return out;
}

namespace {

// An empty journal: what opening a copy with the store leaves in it. It
// holds nothing, so a backup folder may hold one.
bool isEmptyJournal(const Entry& e) { return e.name == names::kJournal && e.isFile() && e.st.st_size == 0; }

}  // namespace

// Names read from a marker are joined to the backup's folder and later unlinked there, so one that
// could lead out of that folder must not pass.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Counts months from year 0, so neighbouring months differ by one across a year's end: 2024-03-15
// gives 2024 * 12 + 3 - 1 = 24290. Returns -1 for a name that isn't a date; the day is only held
// to 1..31, whatever the month.
int monthIndex(const std::string& name) {
  if (name.size() != 10 || name[4] != '-' || name[7] != '-') return -1;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8};
  const int lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (int c = starts[i]; c < starts[i] + lengths[i]; ++c) {
      if (name[c] < '0' || name[c] > '9') return -1;
      parts[i] = parts[i] * 10 + (name[c] - '0');
    }
  }
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return -1;
  return parts[0] * 12 + parts[1] - 1;
}

void writeDurably(const fs::path& path, const std::string& text) {
  asBackup([&] { file::replaceDurably(path.string(), text, 0600); });
}

std::optional<std::vector<std::string>> readLines(const fs::path& path) {
  // Without O_NONBLOCK, opening a pipe of this name would wait for a writer; the S_ISREG test
  // below then turns it away.
  const Fd fd = file::open(path.string(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (!fd.valid() || file::system().stat(fd.get(), st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::string text = asBackup([&] { return file::readFully(fd.get(), path.string()); });
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline still counts, as find gives npos and min cuts it to the text's
    // end. A closing newline adds no empty line.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// nullopt means no usable marker, while an empty list is a valid answer.
std::optional<std::vector<std::string>> markedFiles(const fs::path& folder) {
  auto lines = readLines(names::backupMarkerFile(folder.string()));
  // A backup in segments holds nothing but its marker.
  if (lines && !lines->empty() && (*lines)[0] == kSegmentedMarkerFirstLine) {
    if (!segmentedMarker(folder)) return std::nullopt;
    return std::vector<std::string>{};
  }
  if (!lines || lines->empty() || (*lines)[0] != kMarkerFirstLine) return std::nullopt;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < lines->size(); ++i) {
    // One bad name voids the whole marker, so its folder isn't taken for the backup's own.
    if (!isPlainName((*lines)[i]) || (*lines)[i] == names::kBackupMarker) return std::nullopt;
    files.push_back((*lines)[i]);
  }
  return files;
}

namespace {
// The hint of a box file the backup holds: a store opened on the backup
// writes one, as it leaves an empty journal.
bool isHintOfBoxIn(const Entry& e, const std::set<std::string>& boxFiles) {
  if (!names::isHintFileName(e.name) || !e.isFile()) return false;
  const std::string box = e.name.substr(0, e.name.size() - names::kHintExtension.size());
  return boxFiles.count(names::boxFileName(box)) != 0;
}
}  // namespace

// The names are what removeFiles may delete. One foreign entry gives nullopt, but a listed file
// that is gone does not.
std::optional<std::vector<std::string>> ownBackupFiles(const fs::path& folder) {
  auto named = markedFiles(folder);
  auto entries = entriesOf(folder);
  if (!named || !entries) return std::nullopt;
  const std::set<std::string> allowed(named->begin(), named->end());
  for (const auto& e : *entries) {
    if (e.name == names::kBackupMarker || isEmptyJournal(e) || isHintOfBoxIn(e, allowed)) continue;
    if (!allowed.count(e.name) || !e.isFile()) return std::nullopt;
  }
  return named;
}

// Needs no marker, so an unfinished or empty folder passes too; a folder that can't be listed does
// not.
bool holdsOnlyBackupFiles(const fs::path& folder) {
  auto entries = entriesOf(folder);
  if (!entries) return false;
  for (const auto& e : *entries) {
    if (isEmptyJournal(e)) continue;
    if (!(e.name == names::kBackupMarker || names::isBoxFileName(e.name) || names::isHintFileName(e.name)) ||
        !e.isFile()) {
      return false;
    }
  }
  return true;
}

void removeFiles(const fs::path& folder, const std::vector<std::string>& files) {
  for (const std::string& n : files) {
    file::system().unlink((folder / n).string());
    // The hint a store opened on the backup left beside it.
    if (names::isBoxFileName(n)) file::system().unlink(names::hintFile(folder.string(), names::boxNameOf(n)));
  }
  struct stat st;
  const std::string journal = names::journalFile(folder.string());
  if (file::system().statPath(journal, st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    file::system().unlink(journal);
  }
  // The marker outlives the files it names: if removal is cut short, ownBackupFiles still knows
  // the folder and a later pruning can finish it.
  file::system().unlink(names::backupMarkerFile(folder.string()));
  file::system().unlink(names::in(folder.string(), names::kOlderBackupMarkerScratch));
  file::system().removeFolder(folder.string());
}

// Unlike removeFiles, this takes whatever the folder holds, at every depth, so it is only for
// staging names.
void removeStaging(const fs::path& folder) {
  // A link in a staging folder's place is removed, never followed.
  struct stat st;
  if (file::system().statPath(folder.string(), st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    file::system().unlink(folder.string());
    return;
  }
  if (auto entries = entriesOf(folder)) {
    for (const Entry& e : *entries) {
      if (e.isFolder()) {
        removeStaging(folder / e.name);
      } else {
        file::system().unlink((folder / e.name).string());
      }
    }
  }
  file::system().removeFolder(folder.string());
}

void syncFile(const fs::path& path) {
  const Fd fd = file::open(path.string(), O_RDONLY);
  if (!fd.valid()) throw BackupError(file::error("Could not sync", path.string()));
  asBackup([&] { file::sync(fd.get(), path.string()); });
}

// A rename is an entry in the folder, so syncing the moved files alone would not make it last
// through a power cut.
void syncFolder(const fs::path& dir) {
  asBackup([&] { file::syncFolder(dir.string()); });
}

}  // namespace ordavo::store::backup_internal

namespace ordavo::store {

using namespace backup_internal;

std::vector<std::string> boxFileNames(const std::string& dir) {
  const auto entries = entriesOf(dir);
  if (!entries) throw BackupError(file::error("Could not read the folder", dir));
  std::vector<std::string> out;
  for (const Entry& e : *entries) {
    if (names::isBoxFileName(e.name) && e.isFile()) out.push_back(e.name);
  }
  // Sorted, so that copying, checking and the marker's lines follow the same order on each run.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ordavo::store
