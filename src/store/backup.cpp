#include "store/backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "store/box.h"
#include "store/file.h"
#include "store/frame.h"
#include "store/journal.h"

namespace ordavo::store {

namespace fs = std::filesystem;
using file::Fd;

namespace {

constexpr const char* kMarkerFirstLine = "ordavo backup";
constexpr const char* kJournalFirstLine = "ordavo restore";
constexpr const char* kStagingPrefix = ".restore-";
constexpr std::size_t kReadWindow = 1 << 20;

bool present(const fs::path& p) { return file::exists(p.string()); }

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
void makeFolders(const fs::path& dir) {
  fs::path at;
  for (const fs::path& part : dir) {
    at /= part;
    if (file::system().makeFolder(at.string(), 0700) == 0 || errno == EEXIST) continue;
    throw BackupError(file::error("Could not make the folder", at.string()));
  }
  const Fd folder = file::open(dir.string(), O_RDONLY | O_DIRECTORY);
  if (!folder.valid()) throw BackupError(file::error("Could not make the folder", dir.string()));
}

// Makes a new folder `base`, or `base`-2, -3, … when taken; returns it.
fs::path makeUniqueFolder(const fs::path& base) {
  for (int n = 1;; ++n) {
    const fs::path p = n == 1 ? base : fs::path(base.string() + "-" + std::to_string(n));
    if (file::system().makeFolder(p.string(), 0700) == 0) return p;
    if (errno != EEXIST || n > 1000) throw BackupError(file::error("Could not make the folder", p.string()));
  }
}

// A rename; durable once its folder is synced, which every caller does
// after its moves.
void renameOrThrow(const fs::path& from, const fs::path& to) {
  if (file::system().rename(from.string(), to.string()) != 0) {
    throw BackupError(file::error("Could not move " + from.string() + " to", to.string()));
  }
}

// Copies the first `length` bytes of the open file `in` into the new file
// `to` (0600, whatever the umask); returns the bytes copied. A source that
// has become shorter fails.
std::uint64_t copyFile(int in, std::uint64_t length, const std::string& from, const std::string& to) {
  const Fd out = asBackup([&] { return file::createPrivate(to, O_EXCL); });
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kReadWindow)));
  for (std::uint64_t at = 0; at < length;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - at));
    const std::size_t n = asBackup([&] { return file::readAt(in, buffer.data(), want, at, from); });
    if (n < want) throw BackupError(from + " became shorter while it was copied; the backup is not kept.");
    asBackup([&] { file::writeAll(out.get(), buffer.data(), n, at, to); });
    at += n;
  }
  return length;
}

// What a file's frames are, to tell a copy from its source: the frames
// from the start as their lengths chain them, the bytes they fill, and a
// checksum over the checksums they carry. The bytes themselves are checked
// against those checksums by the loader (the copy) and at opening (the box),
// so this walk computes none.
struct FrameSummary {
  std::uint64_t frames = 0;
  std::uint64_t length = 0;
  uLong digest = 0;
  bool operator==(const FrameSummary&) const = default;
};

FrameSummary summarize(int fd, std::uint64_t size, const std::string& path) {
  FrameSummary s;
  s.digest = crc32(0L, Z_NULL, 0);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(std::min<std::uint64_t>(size, kReadWindow)));
  std::uint64_t base = 0;  // file offset of window[0]
  std::size_t have = 0;    // bytes read into the window
  std::size_t at = 0;      // the next frame, within the window
  for (;;) {
    if (have > at) std::memmove(window.data(), window.data() + at, have - at);
    base += at;
    have -= at;
    at = 0;
    const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), size - base));
    const std::size_t before = have;
    if (have < fill) {
      have += asBackup([&] { return file::readAt(fd, window.data() + have, fill - have, base + have, path); });
    }
    while (have - at >= 4) {
      const std::uint32_t length = uint32At(window.data() + at);
      if (length < kMinFrameLength || base + at + length > size) return s;
      if (length > have - at) {
        if (length > window.size()) window.resize(length);
        break;
      }
      const std::uint8_t* frame = window.data() + at;
      s.digest = crc32(s.digest, frame + length - 4, 4);
      ++s.frames;
      s.length += length;
      at += length;
    }
    // Done at the end, or when nothing more could be read or walked.
    if (base + at >= size || base + have >= size || (at == 0 && have == before)) return s;
  }
}

std::string boxNameOf(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - std::strlen(Box::kBoxFileExtension));
}

bool isBoxFileName(const std::string& name) {
  return name.size() > std::strlen(Box::kBoxFileExtension) && name.ends_with(Box::kBoxFileExtension);
}

// One name in a folder, with what it is (a link is not followed).
struct Entry {
  std::string name;
  struct stat st {};
  bool isFile() const { return S_ISREG(st.st_mode); }
  bool isFolder() const { return S_ISDIR(st.st_mode); }
};

// The names in a folder; nullopt when it cannot be read.
std::optional<std::vector<Entry>> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  if (file::system().list(folder.string(), names) != 0) return std::nullopt;
  std::vector<Entry> out;
  for (std::string& name : names) {
    Entry e{std::move(name), {}};
    if (file::system().statPath((folder / e.name).string(), e.st) == 0) out.push_back(std::move(e));
  }
  return out;
}

// An empty journal: what opening a copy with the store leaves in it. It
// holds nothing, so a backup folder may hold one.
bool isEmptyJournal(const Entry& e) { return e.name == kJournalFileName && e.isFile() && e.st.st_size == 0; }

// A file name read back from a marker or a journal: one plain name, never a
// path that leads elsewhere.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// "yyyy-MM-dd" as year * 12 + month - 1, or -1 for any other text.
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

// Writes a small file whole and durably under its final name (0600), so it
// is either absent or complete.
void writeDurably(const fs::path& path, const std::string& text) {
  asBackup([&] { file::replaceDurably(path.string(), text, 0600); });
}

// The lines of a small file; nullopt when it is missing or no regular file
// (a pipe in its place is never waited on).
std::optional<std::vector<std::string>> readLines(const fs::path& path) {
  const Fd fd = file::open(path.string(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (!fd.valid() || file::system().stat(fd.get(), st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::string text = asBackup([&] { return file::readFully(fd.get(), path.string()); });
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The files a backup folder's marker names; nullopt when the folder has no
// marker of ours.
std::optional<std::vector<std::string>> markedFiles(const fs::path& folder) {
  auto lines = readLines(folder / kBackupMarker);
  if (!lines || lines->empty() || (*lines)[0] != kMarkerFirstLine) return std::nullopt;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < lines->size(); ++i) {
    if (!isPlainName((*lines)[i]) || (*lines)[i] == kBackupMarker) return std::nullopt;
    names.push_back((*lines)[i]);
  }
  return names;
}

// The files to remove with a backup folder the backup made: it holds the
// marker and nothing but regular files the marker names. nullopt for any
// other folder, which is never removed.
std::optional<std::vector<std::string>> ownBackupFiles(const fs::path& folder) {
  auto named = markedFiles(folder);
  auto entries = entriesOf(folder);
  if (!named || !entries) return std::nullopt;
  const std::set<std::string> allowed(named->begin(), named->end());
  for (const auto& e : *entries) {
    if (e.name == kBackupMarker || isEmptyJournal(e)) continue;
    if (!allowed.count(e.name) || !e.isFile()) return std::nullopt;
  }
  return named;
}

// Whether a folder holds only box files and a marker: what the backup makes
// (a backup made before the marker existed has no marker).
bool holdsOnlyBackupFiles(const fs::path& folder) {
  auto entries = entriesOf(folder);
  if (!entries) return false;
  for (const auto& e : *entries) {
    if (isEmptyJournal(e)) continue;
    if (!(e.name == kBackupMarker || isBoxFileName(e.name)) || !e.isFile()) return false;
  }
  return true;
}

// Removes the named files, the marker last, then the folder, which stays
// when anything else is in it.
void removeFiles(const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& n : names) file::system().unlink((folder / n).string());
  struct stat st;
  const std::string journal = (folder / kJournalFileName).string();
  if (file::system().statPath(journal, st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    file::system().unlink(journal);
  }
  file::system().unlink((folder / kBackupMarker).string());
  file::system().unlink((folder / (std::string(kBackupMarker) + ".tmp")).string());  // an older version's
  file::system().removeFolder(folder.string());
}

// Removes a folder of the backup's own making (a copy being made, one moved
// aside, a staged restore) whole: whatever a stop left in it (a lock file of
// a check, a temporary marker) would otherwise keep it from being made again.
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

void syncFolder(const fs::path& dir) {
  asBackup([&] { file::syncFolder(dir.string()); });
}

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

// Backups of this program run one at a time: a second one (the backup after
// Save & Clear while the morning's runs) waits, here across threads, and
// through the lock file of the backup place across programs.
std::timed_mutex& backupsOfThisProgram() {
  static auto* mutex = new std::timed_mutex;  // never destroyed: a backup let go may outlive main()
  return *mutex;
}

constexpr auto kLockPoll = std::chrono::milliseconds(100);

class PlaceLock {
 public:
  // Returns once the lock is held; `waited` tells whether another backup had
  // it first.
  PlaceLock(const fs::path& root, const Steps& steps, bool& waited) {
    waited = false;
    std::unique_lock<std::timed_mutex> mine(backupsOfThisProgram(), std::defer_lock);
    while (!mine.try_lock_for(kLockPoll)) {
      waited = true;
      steps.stopIfGivenUp();
    }
    const std::string path = (root / kBackupPlaceLock).string();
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

 private:
  std::unique_lock<std::timed_mutex> mine_;
  Fd fd_;
};

// A folder itself, not a link to one.
bool isRealFolder(const fs::path& p) {
  struct stat st;
  return file::system().statPath(p.string(), st) == 0 && S_ISDIR(st.st_mode);
}

// What a backup cut short (a kill, a power cut, a program closed while its
// backup hung) left in the root: `.<date>.new`, the copy being made, and
// `.<date>.old`, the day's backup moved aside for its replacement. A new
// copy that was finished (its marker is written last) is the newest backup of
// its day and goes in place; else a backup moved aside goes back. What is
// left of them is removed whole. Runs while the place's lock is held.
void settlePlace(const fs::path& root) {
  std::set<std::string> dates;
  if (auto entries = entriesOf(root)) {
    for (const auto& e : *entries) {
      const std::string& name = e.name;
      if (name.size() > 5 && name[0] == '.' && (name.ends_with(".new") || name.ends_with(".old"))) {
        const std::string date = name.substr(1, name.size() - 5);
        if (monthIndex(date) >= 0) dates.insert(date);
      }
    }
  }
  for (const std::string& date : dates) {
    const fs::path target = root / date;
    const fs::path fresh = root / ("." + date + ".new");
    const fs::path old = root / ("." + date + ".old");
    if (present(target) && !holdsOnlyBackupFiles(target)) {
      // The day's name was taken by a folder of someone else's meanwhile:
      // it is never touched, nor a backup of the day moved aside.
      removeStaging(fresh);
      continue;
    }
    if (isRealFolder(fresh) && ownBackupFiles(fresh)) {
      if (present(target)) {
        removeStaging(old);
        renameOrThrow(target, old);
      }
      renameOrThrow(fresh, target);
    } else if (!present(target) && isRealFolder(old) && holdsOnlyBackupFiles(old)) {
      renameOrThrow(old, target);
    }
    removeStaging(fresh);
    removeStaging(old);
  }
  if (!dates.empty()) syncFolder(root);
}

// Reads a box file as the loader does, without opening the box: every
// frame's length, checksum and key, and every value checked to decode.
// Returns what is wrong, "" when the file is sound.
std::string checkBoxFile(const fs::path& path, const TypeRegistry& registry, std::vector<std::uint8_t>& window) {
  const Fd fd = file::open(path.string(), O_RDONLY | O_NOFOLLOW);
  struct stat st;
  if (!fd.valid() || file::system().stat(fd.get(), st) != 0) return file::error("could not read", path.string());
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (window.size() < std::min<std::uint64_t>(size, kReadWindow)) {
    window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kReadWindow)));
  }
  std::uint64_t base = 0;  // file offset of window[0]
  std::size_t have = 0;    // bytes of the window read
  const auto onFrame = [&registry](FrameView&& f) {
    if (f.valueSize == 0) return;
    Reader r(registry, f.value, f.valueSize);
    r.skipValue();
  };
  try {
    for (;;) {
      if (have < window.size() && base + have < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(window.size() - have, size - base - have));
        const std::size_t got = file::readAt(fd.get(), window.data() + have, want, base + have, path.string());
        have += got;
        if (got < want) return "became shorter while it was read";
      }
      const ScanResult scan = scanFrameViews(registry, window.data(), have, onFrame);
      const auto kept = static_cast<std::size_t>(scan.validLength);
      const std::size_t rest = have - kept;
      if (base + have >= size) {
        if (rest == 0) return {};
        return "damaged after byte " + std::to_string(base + kept);
      }
      // The window ends inside a frame: read on, growing the window for a
      // large frame, unless that frame is bad already.
      if (rest >= 4) {
        const std::uint32_t length = uint32At(window.data() + kept);
        if (length < kMinFrameLength || length <= rest || base + kept + length > size) {
          return "damaged after byte " + std::to_string(base + kept);
        }
        if (length > window.size()) window.resize(length);
      } else if (kept == 0) {
        return "damaged after byte " + std::to_string(base);
      }
      std::memmove(window.data(), window.data() + kept, rest);
      base += kept;
      have = rest;
    }
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::vector<std::string> checkCopyStepping(const std::string& dir, const TypeRegistry& registry, Steps* steps) {
  std::vector<std::string> problems;
  std::vector<std::uint8_t> window;
  for (const std::string& file : boxFileNames(dir)) {
    const std::string why = checkBoxFile(fs::path(dir) / file, registry, window);
    if (!why.empty()) problems.push_back(file + ": " + why);
    if (steps) steps->done();
  }
  return problems;
}

}  // namespace

void makeBackupPlace(const std::string& root) { makeFolders(root); }

std::vector<std::string> boxFileNames(const std::string& dir) {
  const auto entries = entriesOf(dir);
  if (!entries) throw BackupError(file::error("Could not read the folder", dir));
  std::vector<std::string> out;
  for (const Entry& e : *entries) {
    if (isBoxFileName(e.name) && e.isFile()) out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

FolderLock::FolderLock(const std::string& dir, const std::vector<std::string>& boxFiles) {
  // The journal's lock first: a running program holds it. What a program
  // that stopped left in the journal is applied before anything is copied
  // or moved, so the box files are whole.
  const std::string journal = (fs::path(dir) / kJournalFileName).string();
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
    const std::string lock = (fs::path(dir) / (boxNameOf(file) + Box::kLockFileExtension)).string();
    bool made = false;
    file::Fd fd;
    try {
      fd = file::createPrivate(lock, 0, &made);
    } catch (const StoreError& e) {
      release();
      throw BackupError(e.what());
    }
    if (file::system().lock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      held.push_back(boxNameOf(file));
      continue;
    }
    fds_.push_back(fd.release());
    if (made) created_.push_back(lock);
  }
  if (!held.empty()) {
    std::string names;
    for (const std::string& n : held) names += (names.empty() ? "" : ", ") + n;
    release();
    throw BackupError("The program is running on " + dir + " (it holds " + names +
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

FolderSnapshot::FolderSnapshot(const std::string& dataDir) : dir_(dataDir) {
  for (const std::string& name : boxFileNames(dataDir)) {
    const std::string path = (fs::path(dataDir) / name).string();
    file::Fd fd = file::open(path, O_RDONLY);
    struct stat st;
    if (!fd.valid() || file::system().stat(fd.get(), st) != 0) {
      const std::string why = file::error("Could not read", path);
      for (File& f : files_) file::system().close(f.fd);
      throw BackupError(why);
    }
    files_.push_back({name, fd.release(), static_cast<std::uint64_t>(st.st_size)});
  }
}

FolderSnapshot::~FolderSnapshot() {
  for (File& f : files_) file::system().close(f.fd);
}

std::vector<std::string> checkCopy(const std::string& dir, const TypeRegistry& registry) {
  return checkCopyStepping(dir, registry, nullptr);
}

std::vector<std::string> compareCopy(const FolderSnapshot& source, const std::string& dest) {
  std::vector<std::string> problems;
  for (const auto& f : source.files()) {
    const std::string to = (fs::path(dest) / f.name).string();
    const Fd copy = file::open(to, O_RDONLY | O_NOFOLLOW);
    struct stat st;
    if (!copy.valid() || file::system().stat(copy.get(), st) != 0) {
      problems.push_back(f.name + ": " + file::error("could not read", to));
      continue;
    }
    const auto copySize = static_cast<std::uint64_t>(st.st_size);
    const FrameSummary mine = summarize(copy.get(), copySize, to);
    const FrameSummary theirs = summarize(f.fd, f.length, (fs::path(source.dir()) / f.name).string());
    if (copySize != f.length || !(mine == theirs)) {
      problems.push_back(f.name + ": the copy differs from the box (" + std::to_string(mine.frames) +
                         " frames, " + std::to_string(copySize) + " bytes; the box has " +
                         std::to_string(theirs.frames) + " frames, " + std::to_string(f.length) +
                         " bytes)");
    }
  }
  return problems;
}

namespace {

BackupResult copyBoxesStepping(const FolderSnapshot& source, const std::string& dest,
                               const TypeRegistry& registry, Steps& steps) {
  const auto& files = source.files();
  if (files.empty()) throw BackupError("No box files in " + source.dir() + ".");
  if (present(dest)) {
    const auto entries = entriesOf(dest);
    if (!entries || !entries->empty()) {
      throw BackupError("The backup folder " + dest + " exists already and is not empty.");
    }
  }
  makeFolders(dest);

  BackupResult result{dest, 0, 0, {}};
  std::vector<std::string> written;
  try {
    for (const auto& f : files) {
      steps.stopIfGivenUp();
      const std::string to = (fs::path(dest) / f.name).string();
      written.push_back(f.name);
      result.bytes += copyFile(f.fd, f.length, (fs::path(source.dir()) / f.name).string(), to);
      ++result.files;
      steps.done();
    }
    // The copies are read back from memory whether or not they have reached
    // the disk yet, so they are checked while the disk takes them: read as
    // the loader reads them, and each compared with the box it was copied from.
    std::vector<std::string> problems;
    std::exception_ptr checkFailed;
    std::thread checker([&] {
      try {
        problems = checkCopyStepping(dest, registry, &steps);
        for (std::string& p : compareCopy(source, dest)) problems.push_back(std::move(p));
      } catch (...) {
        checkFailed = std::current_exception();
      }
    });
    try {
      for (const auto& f : files) syncFile(fs::path(dest) / f.name);
    } catch (...) {
      checker.join();
      throw;
    }
    checker.join();
    if (checkFailed) std::rethrow_exception(checkFailed);
    if (!problems.empty()) {
      std::string text;
      for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
      throw BackupError("The backup does not check: " + text);
    }
    steps.stopIfGivenUp();
    // The marker comes last: a folder without it was never finished.
    std::string marker = std::string(kMarkerFirstLine) + "\n";
    for (const auto& f : files) marker += f.name + "\n";
    writeDurably(fs::path(dest) / kBackupMarker, marker);
    steps.done();
  } catch (...) {
    removeFiles(dest, written);
    throw;
  }
  return result;
}

}  // namespace

BackupResult copyBoxes(const FolderSnapshot& source, const std::string& dest,
                       const TypeRegistry& registry, const BackupControl& control) {
  Steps steps(control);
  return copyBoxesStepping(source, dest, registry, steps);
}

BackupResult copyBoxes(const std::string& dataDir, const std::string& dest,
                       const TypeRegistry& registry, const BackupControl& control) {
  const FolderSnapshot snapshot(dataDir);
  return copyBoxes(snapshot, dest, registry, control);
}

BackupResult dailyBackup(const FolderSnapshot& source, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace,
                         const BackupControl& control) {
  const fs::path place(root);
  const fs::path target = place / date;
  BackupResult result{target.string(), 0, 0, {}};
  Steps steps(control);
  makeFolders(place);
  bool waited = false;
  const PlaceLock lock(place, steps, waited);
  if (waited) result.note = "waited for another backup of " + root + " to end";
  settlePlace(place);

  const bool hadTarget = present(target);
  if (hadTarget && !holdsOnlyBackupFiles(target)) {
    throw BackupError("The folder " + target.string() +
                      " holds other files than a backup; the day's backup was not made there.");
  }
  // An empty folder of the day holds no backup yet.
  const auto inTarget = hadTarget ? entriesOf(target) : std::nullopt;
  const bool madeAlready = inTarget && !inTarget->empty();
  if (madeAlready && !replace) {
    result.note += std::string(result.note.empty() ? "" : "; ") + "the day's backup " + target.string() +
                   " was there already and is kept";
  } else {
    const fs::path fresh = place / ("." + date + ".new");
    const fs::path old = place / ("." + date + ".old");
    const std::string note = result.note;
    result = copyBoxesStepping(source, fresh.string(), registry, steps);
    result.folder = target.string();
    result.note = note;
    if (hadTarget && file::system().rename(target.string(), old.string()) != 0) {
      const std::string why = file::error("Could not replace", target.string());
      removeStaging(fresh);
      throw BackupError(why);
    }
    if (hadTarget) steps.done();
    if (file::system().rename(fresh.string(), target.string()) != 0) {
      const std::string why = file::error("Could not put the backup in place at", target.string());
      if (hadTarget) file::system().rename(old.string(), target.string());
      throw BackupError(why);
    }
    steps.done();
    if (hadTarget) {
      removeStaging(old);
      steps.done();
    }
    syncFolder(place);
  }

  // Only the backup's own folders, holding nothing else, take part in the
  // pruning; a folder without the marker (a camera's, one made before the
  // marker existed) is never removed.
  std::map<std::string, std::vector<std::string>> own;
  for (const Entry& e : entriesOf(place).value_or(std::vector<Entry>{})) {
    if (monthIndex(e.name) < 0 || !e.isFolder()) continue;
    if (auto files = ownBackupFiles(place / e.name)) own.emplace(e.name, std::move(*files));
  }
  std::vector<std::string> names;
  for (const auto& [name, files] : own) names.push_back(name);
  for (const std::string& name : expiredBackups(names, date)) {
    removeFiles(place / name, own[name]);
    steps.done();
  }
  return result;
}

BackupResult dailyBackup(const std::string& dataDir, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace,
                         const BackupControl& control) {
  const FolderSnapshot snapshot(dataDir);
  return dailyBackup(snapshot, root, date, registry, replace, control);
}

std::vector<std::string> expiredBackups(const std::vector<std::string>& names,
                                        const std::string& today) {
  // Dates sort as their text; only those up to today are counted.
  std::vector<std::string> dated;
  for (const std::string& n : names) {
    if (monthIndex(n) >= 0 && n <= today) dated.push_back(n);
  }
  std::sort(dated.rbegin(), dated.rend());  // newest first
  dated.erase(std::unique(dated.begin(), dated.end()), dated.end());
  std::set<std::string> kept{today};
  std::set<int> months;
  for (std::size_t i = 0; i < dated.size(); ++i) {
    if (i < 14) kept.insert(dated[i]);
    const int m = monthIndex(dated[i]);
    if (!months.count(m) && months.size() < 12) {
      months.insert(m);
      kept.insert(dated[i]);  // the newest of its month
    }
  }
  std::vector<std::string> out;
  for (const std::string& n : dated) {
    if (!kept.count(n)) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// What a restore is doing, kept in the data folder while it moves files.
struct RestorePlan {
  std::string staging;                // folder of the checked copies, in the data folder
  std::string aside;                  // folder for the replaced files ("" when none)
  std::vector<std::string> oldFiles;  // box files moved aside
  std::vector<std::string> newFiles;  // box files moved in
};

std::string journalText(const RestorePlan& j) {
  std::string t = std::string(kJournalFirstLine) + "\nstaging " + j.staging + "\naside " + j.aside + "\n";
  for (const auto& f : j.oldFiles) t += "old " + f + "\n";
  for (const auto& f : j.newFiles) t += "new " + f + "\n";
  return t;
}

std::optional<RestorePlan> readJournal(const fs::path& dataDir) {
  const fs::path file = dataDir / kRestoreJournal;
  auto lines = readLines(file);
  if (!lines) return std::nullopt;
  const auto bad = [&] {
    return BackupError("The restore journal " + file.string() + " cannot be read; nothing was moved.");
  };
  if (lines->empty() || (*lines)[0] != kJournalFirstLine) throw bad();
  RestorePlan j;
  for (std::size_t i = 1; i < lines->size(); ++i) {
    const std::string& l = (*lines)[i];
    const auto space = l.find(' ');
    if (space == std::string::npos) throw bad();
    const std::string what = l.substr(0, space);
    const std::string name = l.substr(space + 1);
    if (what == "aside" && name.empty()) continue;
    if (!isPlainName(name)) throw bad();
    if (what == "staging") {
      j.staging = name;
    } else if (what == "aside") {
      j.aside = name;
    } else if (what == "old" && isBoxFileName(name)) {
      j.oldFiles.push_back(name);
    } else if (what == "new" && isBoxFileName(name)) {
      j.newFiles.push_back(name);
    } else {
      throw bad();
    }
  }
  if (j.staging.empty() || (!j.oldFiles.empty() && j.aside.empty())) throw bad();
  return j;
}

// Writes the empty kOutboxHeldMarker into the data folder, readable by its
// owner only, synced with the folder. Returns whether it was made now (a
// restore finished after a stop may find it made already).
bool markOutboxHeld(const fs::path& dataDir) {
  const fs::path file = dataDir / kOutboxHeldMarker;
  const bool made = !present(file);
  asBackup([&] {
    const Fd fd = file::createPrivate(file.string(), O_NOFOLLOW);
    file::sync(fd.get(), file.string());
  });
  syncFolder(dataDir);
  return made;
}

// Carries out (or undoes) the journal's moves; every step can be run again
// after a stop, so a restore stopped anywhere comes out whole.
void applyJournal(const fs::path& dataDir, const RestorePlan& j, const std::function<void(int)>& step,
                  int& k) {
  const fs::path staging = dataDir / j.staging;
  const fs::path aside = dataDir / (j.aside.empty() ? std::string(".") : j.aside);
  const std::set<std::string> old(j.oldFiles.begin(), j.oldFiles.end());
  // A new file is in place when its copy has left the staging folder and the
  // file it replaces (if any) has gone aside.
  const auto newInPlace = [&](const std::string& f) {
    return !present(staging / f) && present(dataDir / f) && (!old.count(f) || present(aside / f));
  };
  bool forward = true;
  for (const auto& f : j.newFiles) forward = forward && (present(staging / f) || newInPlace(f));
  const auto done = [&] {
    if (step) step(k);
    ++k;
  };

  if (forward) {
    for (const auto& f : j.oldFiles) {
      const bool replacedYet = j.newFiles.end() != std::find(j.newFiles.begin(), j.newFiles.end(), f) &&
                               !present(staging / f);
      if (present(dataDir / f) && !present(aside / f) && !replacedYet) {
        renameOrThrow(dataDir / f, aside / f);
        done();
      }
    }
    if (!j.oldFiles.empty()) syncFolder(aside);
    syncFolder(dataDir);
    for (const auto& f : j.newFiles) {
      if (present(staging / f)) {
        renameOrThrow(staging / f, dataDir / f);
        done();
      }
    }
    // The restored outbox may hold messages that went out after the backup
    // was made: it holds them until the desk chooses.
    if (markOutboxHeld(dataDir)) done();
  } else {
    // The copies are no longer all there: the folder goes back to how it was.
    makeFolders(staging);
    for (const auto& f : j.newFiles) {
      if (newInPlace(f)) {
        renameOrThrow(dataDir / f, staging / f);
        done();
      }
    }
    for (const auto& f : j.oldFiles) {
      if (present(aside / f) && !present(dataDir / f)) {
        renameOrThrow(aside / f, dataDir / f);
        done();
      }
    }
  }
  syncFolder(dataDir);
  if (file::system().unlink((dataDir / kRestoreJournal).string()) != 0 && errno != ENOENT) {
    throw BackupError(file::error("Could not remove", (dataDir / kRestoreJournal).string()));
  }
  syncFolder(dataDir);
  done();
  removeStaging(staging);
  if (!forward && !j.aside.empty()) file::system().removeFolder(aside.string());  // only when empty
}

// Staged copies of a restore stopped before its journal was written.
void removeLeftStaging(const fs::path& dataDir) {
  auto entries = entriesOf(dataDir);
  if (!entries) return;
  for (const Entry& e : *entries) {
    if (e.name.starts_with(kStagingPrefix) && e.isFolder()) removeStaging(dataDir / e.name);
  }
}

bool hasLeftStaging(const fs::path& dataDir) {
  auto entries = entriesOf(dataDir);
  if (!entries) return false;
  for (const Entry& e : *entries) {
    if (e.name.starts_with(kStagingPrefix)) return true;
  }
  return false;
}

bool settleLocked(const fs::path& dataDir, const std::function<void(int)>& step, int& k) {
  const auto journal = readJournal(dataDir);
  if (journal) applyJournal(dataDir, *journal, step, k);
  removeLeftStaging(dataDir);
  return journal.has_value();
}

}  // namespace

bool settleRestore(const std::string& dataDir, const std::function<void(int)>& afterStep) {
  const fs::path dir(dataDir);
  if (!present(dir / kRestoreJournal) && !hasLeftStaging(dir)) return false;
  std::set<std::string> boxes;
  for (const auto& f : boxFileNames(dataDir)) boxes.insert(f);
  if (auto j = readJournal(dir)) {
    boxes.insert(j->oldFiles.begin(), j->oldFiles.end());
    boxes.insert(j->newFiles.begin(), j->newFiles.end());
  }
  FolderLock lock(dataDir, {boxes.begin(), boxes.end()});
  int k = 0;
  return settleLocked(dir, afterStep, k);
}

namespace {

// Refuses a folder that is no backup made here (unless the administrator
// said otherwise), a backup whose marker names other box files than it
// holds, and a folder holding a restore of its own that never finished.
void checkRestorable(const fs::path& backupDir, const std::vector<std::string>& incoming, RestoreFrom from) {
  if (present(backupDir / kRestoreJournal)) {
    throw BackupError(backupDir.string() + " holds a restore that never finished (" + kRestoreJournal +
                      "), so its box files may be half old, half new; nothing was restored.");
  }
  const auto named = markedFiles(backupDir);
  if (!named) {
    if (from == RestoreFrom::AnyFolder) return;
    throw NotABackup(backupDir.string() + " holds no backup marker (" + kBackupMarker +
                      "), so it is no backup made by the program; nothing was restored.");
  }
  const std::set<std::string> want(named->begin(), named->end());
  const std::set<std::string> have(incoming.begin(), incoming.end());
  if (want == have) return;
  std::string missing, unnamed;
  for (const auto& f : want) {
    if (!have.count(f)) missing += (missing.empty() ? "" : ", ") + f;
  }
  for (const auto& f : have) {
    if (!want.count(f)) unnamed += (unnamed.empty() ? "" : ", ") + f;
  }
  throw BackupError("The backup " + backupDir.string() + " does not hold the box files its marker names (" +
                    (missing.empty() ? "" : "missing: " + missing) + (missing.empty() || unnamed.empty() ? "" : "; ") +
                    (unnamed.empty() ? "" : "not named: " + unnamed) + "); nothing was restored.");
}

// A copied data folder (taken by hand after a stop) may hold its last
// actions only in its journal. They are applied to the staged copy, as
// opening the folder would apply them; the folder itself is only read.
// Returns how many actions were applied.
std::size_t applyCopiedJournal(const fs::path& from, const fs::path& staging, const TypeRegistry& registry) {
  const fs::path journal = from / kJournalFileName;
  const auto refused = [&](const std::string& why) {
    return BackupError("The journal " + journal.string() + " cannot be applied to the restored copy (" + why +
                       "); nothing was restored.");
  };
  const Fd in = file::open(journal.string(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!in.valid()) {
    if (errno == ENOENT) return 0;
    throw refused(std::strerror(errno));
  }
  struct stat st;
  if (file::system().stat(in.get(), st) != 0) throw refused(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw refused("it is no regular file");
  if (st.st_size == 0) return 0;
  const fs::path copy = staging / kJournalFileName;
  copyFile(in.get(), static_cast<std::uint64_t>(st.st_size), journal.string(), copy.string());
  const Fd lock = file::open(copy.string(), O_RDWR);
  if (!lock.valid() || file::system().lock(lock.get(), LOCK_EX | LOCK_NB) != 0) throw refused(std::strerror(errno));
  std::size_t applied = 0;
  try {
    applied = settleJournal(staging.string(), lock.get(), [](const std::string&) {});
    file::makePrivate(staging.string());  // a box the journal made, too
  } catch (const std::exception& e) {
    throw refused(e.what());
  }
  // A box file changed after the journal was written does not take the
  // journal's changes: the journal is then kept aside, and nothing restored.
  for (const Entry& e : entriesOf(staging).value_or(std::vector<Entry>{})) {
    if (e.name.starts_with(std::string(kJournalFileName) + ".stale")) {
      throw refused("box files of the folder were changed after it was written, so its actions cannot be put "
                    "over them");
    }
  }
  // The journal's frames are checked for their lengths and checksums only
  // as they are applied; the copy with them is read once more.
  std::string problems;
  for (const std::string& p : checkCopy(staging.string(), registry)) problems += (problems.empty() ? "" : "; ") + p;
  if (!problems.empty()) throw refused("with its actions applied, " + problems);
  return applied;
}

}  // namespace

RestoreResult restoreBackup(const std::string& backupDir, const std::string& dataDir,
                            const std::string& stamp, const TypeRegistry& registry, RestoreFrom from,
                            const std::function<void(int)>& afterStep) {
  const std::vector<std::string> incoming = boxFileNames(backupDir);
  if (incoming.empty()) throw BackupError("No box files in " + backupDir + ".");
  checkRestorable(backupDir, incoming, from);
  asBackup([&] { file::makePrivateFolder(dataDir); });
  const fs::path dir(dataDir);
  // A restore stopped earlier is finished first.
  settleRestore(dataDir);
  const std::vector<std::string> present = boxFileNames(dataDir);
  std::set<std::string> all(incoming.begin(), incoming.end());
  all.insert(present.begin(), present.end());
  FolderLock lock(dataDir, {all.begin(), all.end()});

  int k = 0;
  const auto done = [&] {
    if (afterStep) afterStep(k);
    ++k;
  };
  // The backup is copied beside the data and checked there first: a backup
  // that does not check leaves the data folder untouched.
  RestoreResult result;
  const fs::path staging = makeUniqueFolder(dir / (kStagingPrefix + stamp));
  try {
    copyBoxes(backupDir, staging.string(), registry);
    result.journalActions = applyCopiedJournal(backupDir, staging, registry);
  } catch (...) {
    removeStaging(staging);
    throw;
  }
  done();

  RestorePlan j;
  j.staging = staging.filename().string();
  j.oldFiles = present;
  j.newFiles = boxFileNames(staging.string());  // with any box the journal made
  fs::path aside;
  try {
    if (!present.empty()) {
      aside = makeUniqueFolder(dir / ("replaced-" + stamp));
      j.aside = aside.filename().string();
    }
    // From here the restore is finished even when the process stops.
    writeDurably(dir / kRestoreJournal, journalText(j));
  } catch (...) {
    removeStaging(staging);
    if (!aside.empty()) file::system().removeFolder(aside.string());
    throw;
  }
  done();
  try {
    applyJournal(dir, j, afterStep, k);
  } catch (const std::exception& e) {
    throw BackupError(std::string(e.what()) + "; the restore is finished when the data folder is next opened.");
  }
  result.aside = aside.empty() ? std::string() : aside.string();
  return result;
}

}  // namespace ordavo::store
