/*
 * Passes file calls to the file system below while keeping a model in memory of what a disk would
 * still hold after a power cut. A file call takes the mutex, finds its path or descriptor record,
 * asks faulted() whether to fail and log it, and only then goes below; calls that change a name or
 * its bytes first record the earlier state through touch() or nodeOf(). Nodes are keyed by device
 * and inode and shared by the open descriptors and the folder entries, so a file keeps its synced
 * contents through a rename. Syncs move that model forward, and powerCut() writes it back over the
 * real files. The mutex is not recursive: private helpers expect it to be held, and they use
 * below_ directly, so their own work is neither logged nor failed.
 */
#include "store/file_double.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace ordavo::store {

namespace {

// Compares plain characters, not path parts: "books.kesto" also matches "/tmp/oldbooks.kesto",
// while "/books.kesto" does not. An empty tail matches every path.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Takes [from, to) out of `ranges`.
void cut(Ranges& ranges, std::uint64_t from, std::uint64_t to) {
  // Cutting [20, 50) out of [0, 100) leaves [0, 20) and [50, 100). A range that only touches the
  // cut at its edge is kept whole, because both ends are half-open.
  Ranges out;
  for (const auto& [a, b] : ranges) {
    if (b <= from || a >= to) {
      out.emplace_back(a, b);
      continue;
    }
    if (a < from) out.emplace_back(a, from);
    if (b > to) out.emplace_back(to, b);
  }
  ranges.swap(out);
}

// The ranges of `now` that differ from `before` (bytes past its end too).
Ranges differing(const std::string& now, const std::string& before) {
  // With `now` "abXd" and `before` "abc", the scan stops at 2, runs on through 3, which `before`
  // does not have, and yields the one range [2, 4).
  Ranges out;
  std::uint64_t i = 0;
  while (i < now.size()) {
    if (i < before.size() && now[i] == before[i]) {
      ++i;
      continue;
    }
    const std::uint64_t start = i;
    while (i < now.size() && (i >= before.size() || now[i] != before[i])) ++i;
    out.emplace_back(start, i);
  }
  return out;
}

}  // namespace

// Only a reference is kept, so `below` has to outlive the double.
FileSystemDouble::FileSystemDouble(FileSystem& below) : below_(below) {}
FileSystemDouble::~FileSystemDouble() = default;

// Gives one spelling to a path, since it serves as a map key: "/tmp/a/../b/" becomes "/tmp/b". The
// work is on the text alone, so links are not resolved, and "/" keeps its slash.
std::string FileSystemDouble::normal(const std::string& path) {
  std::error_code ec;
  std::string p = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

void FileSystemDouble::fail(Fault fault) {
  std::lock_guard<std::mutex> hold(mutex_);
  // `nth` 3 with `times` 0 becomes skip 2 and left -1: two matching calls pass and every later one
  // fails. An `nth` below 1 counts as 1. Both numbers are taken before `fault` is moved from.
  const int skip = std::max(fault.nth, 1) - 1;
  const int left = fault.times <= 0 ? -1 : fault.times;
  faults_.push_back({std::move(fault), skip, left});
}

void FileSystemDouble::clearFaults() {
  std::lock_guard<std::mutex> hold(mutex_);
  faults_.clear();
}

std::vector<FileSystemDouble::Seen> FileSystemDouble::calls() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return seen_;
}

std::size_t FileSystemDouble::count(Call call, const std::string& path) const {
  std::lock_guard<std::mutex> hold(mutex_);
  // Failed calls are counted too, and a rename that matches by both of its paths counts once.
  return static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) {
    return s.call == call && (endsWith(s.path, path) || (!s.to.empty() && endsWith(s.to, path)));
  }));
}

void FileSystemDouble::forgetCalls() {
  std::lock_guard<std::mutex> hold(mutex_);
  seen_.clear();
}

// Faults are tried in the order they were added. One that is still skipping uses up one skip and
// lets the search go on, so a later fault can still fail the same call; the first one ready to
// fire ends the search, and faults behind it do not count this call.
bool FileSystemDouble::faulted(Call call, const std::string& path, const std::string& other) {
  bool failed = false;
  int error = 0;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const Fault& f = it->fault;
    if (f.call != call) continue;
    if (!endsWith(path, f.path) && (other.empty() || !endsWith(other, f.path))) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    failed = true;
    error = f.error;
    // The iterator is not used again after erase() because the loop ends here; `error` was copied
    // out before.
    if (it->left > 0 && --it->left == 0) faults_.erase(it);
    break;
  }
  seen_.push_back({call, path, failed || off_, other});
  // With the power off, EIO replaces the error of any fault. errno is set after the call is
  // logged, so that nothing in between changes what the caller reads.
  if (off_) error = EIO;
  if (failed || off_) errno = error;
  return failed || off_;
}

int FileSystemDouble::refuse(int error) {
  errno = error;
  return -1;
}

// A file that cannot be opened reads as empty, and a failed read ends the contents at the bytes
// read so far.
std::string FileSystemDouble::contentsOf(const std::string& path) {
  const int fd = below_.open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  std::string bytes;
  char buf[65536];
  for (std::uint64_t at = 0;;) {
    const ssize_t n = below_.pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  below_.close(fd);
  return bytes;
}

// Through /proc, so a descriptor opened for writing only is read too.
std::string FileSystemDouble::contentsOfFd(int fd) {
  return contentsOf("/proc/self/fd/" + std::to_string(fd));
}

FileSystemDouble::NodePtr FileSystemDouble::nodeOf(const std::string& path, const struct stat& st,
                                                   bool lazily) {
  // Hard links and renamed files reach the same node here. A new entry starts as a null pointer,
  // which is how a file seen for the first time is recognised.
  auto& node = nodes_[{st.st_dev, st.st_ino}];
  if (!node) {
    node = std::make_shared<Node>();
    node->mode = st.st_mode & 07777;
    node->at = path;
    node->loaded = false;
  }
  if (!lazily) load(*node);
  return node;
}

void FileSystemDouble::load(Node& node) {
  if (node.loaded) return;
  node.synced = contentsOf(node.at);  // as found at first sight
  node.loaded = true;
}

// Has to run before the change, while the old bytes can still be read. The entry from the folder's
// last sync and the file now under the name may be different nodes, as after a rename with no
// folder sync, so both are loaded.
void FileSystemDouble::touch(const std::string& path) {
  const std::string dir = file::folderOf(path);
  const std::string name = std::filesystem::path(path).filename().string();
  watchFolder(dir);
  auto& entries = folders_[dir];
  if (auto it = entries.find(name); it != entries.end()) load(*it->second);
  struct stat st;
  if (below_.statPath(path, st) == 0 && S_ISREG(st.st_mode)) nodeOf(path, st);
  touched_[dir].insert(name);
}

void FileSystemDouble::watchFolder(const std::string& dir) {
  // A known folder is left alone: listing it again would make names created since its last sync
  // count as durable.
  if (folders_.count(dir)) return;
  auto& entries = folders_[dir];
  std::vector<std::string> names;
  if (below_.list(dir, names) != 0) return;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (below_.statPath(path, st) != 0 || !S_ISREG(st.st_mode)) continue;
    entries[name] = nodeOf(path, st, true);
  }
}

const FileSystemDouble::Open* FileSystemDouble::openOf(int fd) {
  auto it = fds_.find(fd);
  // The pointer stays good while other descriptors are added, as map entries do not move, but not
  // after close() erases this one.
  if (it != fds_.end()) return &it->second;
  // Opened before the double was put in place: found through /proc.
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return nullptr;
  const std::string path(target, static_cast<std::size_t>(n));
  struct stat st;
  if (below_.stat(fd, st) != 0) return nullptr;
  Open o{path, S_ISDIR(st.st_mode), nullptr};
  if (!o.folder && S_ISREG(st.st_mode)) {
    watchFolder(file::folderOf(path));
    // Read through the descriptor's link and not through `path`, so the bytes come from the open
    // file even if its name is gone or now belongs to another file.
    o.node = nodeOf(link, st);
    touched_[file::folderOf(path)].insert(std::filesystem::path(path).filename().string());
  }
  return &(fds_[fd] = std::move(o));
}

int FileSystemDouble::open(const std::string& path, int flags, mode_t mode) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::string p = normal(path);
  if (faulted(Call::Open, p)) return -1;
  // Runs before the real open; afterwards a file created by this call would be listed as a synced
  // entry and would survive a power cut.
  watchFolder(file::folderOf(p));
  struct stat before;
  const bool existed = below_.statPath(p, before) == 0;
  // A file opened to be changed is read first (O_TRUNC would lose it).
  if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 &&
      (!existed || S_ISREG(before.st_mode))) {
    touch(p);
  }
  const int fd = below_.open(path, flags, mode);
  if (fd < 0) return fd;
  struct stat st;
  if (below_.stat(fd, st) != 0) return fd;
  Open o{p, S_ISDIR(st.st_mode), nullptr};
  if (S_ISREG(st.st_mode)) {
    if (!existed) {
      // A new file: nothing of it is on the disk yet.
      auto node = std::make_shared<Node>();
      node->synced = std::nullopt;
      node->mode = st.st_mode & 07777;
      // Assigned, not looked up: the system may reuse the inode number of a removed file, whose
      // old node must not pass its synced bytes to the new one.
      nodes_[{st.st_dev, st.st_ino}] = node;
      o.node = node;
    } else {
      o.node = nodeOf(p, st);
    }
  }
  fds_[fd] = std::move(o);
  return fd;
}

int FileSystemDouble::close(int fd) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = fds_.find(fd);
  // Logged but never failed, even with the power off, so descriptors can still be released. The
  // record is erased because the system hands the same number out again.
  seen_.push_back({Call::Close, it == fds_.end() ? std::string() : it->second.path, false, {}});
  if (it != fds_.end()) fds_.erase(it);
  return below_.close(fd);
}

ssize_t FileSystemDouble::pread(int fd, void* into, std::size_t size, std::uint64_t at) {
  std::lock_guard<std::mutex> hold(mutex_);
  const Open* o = openOf(fd);
  if (faulted(Call::Read, o ? o->path : std::string())) return -1;
  return below_.pread(fd, into, size, at);
}

ssize_t FileSystemDouble::pwrite(int fd, const void* from, std::size_t size, std::uint64_t at) {
  std::lock_guard<std::mutex> hold(mutex_);
  const Open* o = openOf(fd);
  if (faulted(Call::Write, o ? o->path : std::string())) return -1;
  const ssize_t n = below_.pwrite(fd, from, size, at);
  // Bytes written again can reach the disk at the next sync. If [0, 4096) was lost and 100 bytes
  // are written at 0, [100, 4096) stays lost. Using `n` keeps the unwritten rest of a short write
  // marked.
  if (n > 0 && o && o->node) cut(o->node->lost, at, at + static_cast<std::uint64_t>(n));
  return n;
}

int FileSystemDouble::truncate(int fd, std::uint64_t length) {
  std::lock_guard<std::mutex> hold(mutex_);
  const Open* o = openOf(fd);
  if (faulted(Call::Truncate, o ? o->path : std::string())) return -1;
  const int r = below_.truncate(fd, length);
  // Bytes past the new end are gone, so if the file grows again, what lies there is new and not
  // lost.
  if (r == 0 && o && o->node) cut(o->node->lost, length, UINT64_MAX);
  return r;
}

int FileSystemDouble::syncDir(int fd, const Open& o) {
  if (faulted(Call::SyncFolder, o.path)) return -1;
  watchFolder(o.path);
  std::map<std::string, NodePtr> entries;
  std::vector<std::string> names;
  if (below_.list(o.path, names) == 0) {
    for (const std::string& name : names) {
      const std::string path = o.path + "/" + name;
      struct stat st;
      if (below_.statPath(path, st) != 0 || !S_ISREG(st.st_mode)) continue;
      // Makes the name durable, not the bytes: a new file whose own sync never came is in the
      // entries with nothing synced, and comes back empty after a power cut.
      entries[name] = nodeOf(path, st, true);
    }
  }
  folders_[o.path] = std::move(entries);
  return below_.sync(fd);
}

int FileSystemDouble::syncFile(int fd, bool dataOnly) {
  const Open* o = openOf(fd);
  if (o && o->folder) return syncDir(fd, *o);
  NodePtr node = o ? o->node : nullptr;
  if (faulted(Call::Sync, o ? o->path : std::string())) {
    // As after a writeback error: what was not on the disk is lost, though
    // the file still reads it back.
    if (node && errno == EIO) {
      const std::string now = contentsOfFd(fd);
      for (const auto& r : differing(now, node->synced.value_or(std::string()))) {
        node->lost.push_back(r);
      }
    }
    return -1;
  }
  if (node) {
    const std::string before = node->synced.value_or(std::string());
    std::string now = contentsOfFd(fd);
    // With "aaaa" synced, "abbbcc" in the file and [1, 6) lost, the result is "aaaa" and two zero
    // bytes: old bytes where there were some, zeros beyond them. `lost` is not cleared, so those
    // bytes stay out of later syncs until pwrite() or truncate() cuts them.
    for (const auto& [a, b] : node->lost) {
      for (std::uint64_t i = a; i < b && i < now.size(); ++i) now[i] = i < before.size() ? before[i] : '\0';
    }
    node->synced = std::move(now);
  }
  return dataOnly ? below_.syncData(fd) : below_.sync(fd);
}

int FileSystemDouble::sync(int fd) {
  std::lock_guard<std::mutex> hold(mutex_);
  return syncFile(fd, false);
}

int FileSystemDouble::syncData(int fd) {
  std::lock_guard<std::mutex> hold(mutex_);
  return syncFile(fd, true);
}

int FileSystemDouble::stat(int fd, struct stat& st) {
  std::lock_guard<std::mutex> hold(mutex_);
  const Open* o = openOf(fd);
  if (faulted(Call::Stat, o ? o->path : std::string())) return -1;
  return below_.stat(fd, st);
}

int FileSystemDouble::statPath(const std::string& path, struct stat& st) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (faulted(Call::Stat, normal(path))) return -1;
  return below_.statPath(path, st);
}

int FileSystemDouble::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::string a = normal(from);
  const std::string b = normal(to);
  if (faulted(Call::Rename, a, b)) return -1;
  touch(a);
  touch(b);
  const int r = below_.rename(from, to);
  if (r == 0) {
    // Later calls on an open descriptor then match faults and counts by the new name. `folders_`
    // is left as it was, because the rename is not durable until the folder is synced.
    for (auto& [fd, o] : fds_) {
      if (o.path == a) o.path = b;
    }
  }
  return r;
}

int FileSystemDouble::unlink(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::string p = normal(path);
  if (faulted(Call::Unlink, p)) return -1;
  // The last chance to read the bytes that a power cut would have to bring back.
  touch(p);
  return below_.unlink(path);
}

int FileSystemDouble::makeFolder(const std::string& path, mode_t mode) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (faulted(Call::MakeFolder, normal(path))) return -1;
  return below_.makeFolder(path, mode);
}

int FileSystemDouble::removeFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (faulted(Call::RemoveFolder, normal(path))) return -1;
  return below_.removeFolder(path);
}

int FileSystemDouble::chmod(int fd, mode_t mode) {
  std::lock_guard<std::mutex> hold(mutex_);
  const Open* o = openOf(fd);
  if (faulted(Call::Chmod, o ? o->path : std::string())) return -1;
  const int r = below_.chmod(fd, mode);
  // Takes effect in the model at once, with no sync needed, so a file put back by powerCut() gets
  // its latest mode.
  if (r == 0 && o && o->node) o->node->mode = mode & 07777;
  return r;
}

int FileSystemDouble::chmodPath(const std::string& path, mode_t mode) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::string p = normal(path);
  if (faulted(Call::Chmod, p)) return -1;
  const int r = below_.chmodPath(path, mode);
  struct stat st;
  if (r == 0 && below_.statPath(path, st) == 0 && S_ISREG(st.st_mode)) {
    watchFolder(file::folderOf(p));
    // The name is not added to `touched_`, so a change of mode alone gives a power cut nothing to
    // undo.
    nodeOf(p, st)->mode = mode & 07777;
  }
  return r;
}

int FileSystemDouble::lock(int fd, int operation) {
  std::lock_guard<std::mutex> hold(mutex_);
  const Open* o = openOf(fd);
  if (faulted(Call::Lock, o ? o->path : std::string())) return -1;
  return below_.lock(fd, operation);
}

int FileSystemDouble::list(const std::string& dir, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (faulted(Call::List, normal(dir))) return -1;
  return below_.list(dir, names);
}

void FileSystemDouble::powerCut() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (const auto& [dir, names] : touched_) {
    const auto& entries = folders_[dir];
    // Each name the double changed goes back to what it was at the folder's
    // last sync, holding what its file held at its own last sync (a file
    // under two names is written twice); a name made since is removed.
    for (const std::string& name : names) {
      const std::string path = dir + "/" + name;
      const auto entry = entries.find(name);
      if (entry != entries.end() && !entry->second->loaded) continue;  // never changed
      struct stat st;
      // The file is removed and made anew, not rewritten in place, since its inode may also be
      // reachable under another name. Take a scratch file renamed over "books" with no folder
      // sync: the scratch name is not in the entries and stays removed, while "books" is created
      // again with its old synced bytes.
      if (below_.statPath(path, st) == 0 && S_ISREG(st.st_mode)) below_.unlink(path);
      if (entry == entries.end()) continue;
      const NodePtr& node = entry->second;
      const int fd = below_.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, node->mode);
      if (fd < 0) continue;
      const std::string bytes = node->synced.value_or(std::string());
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = below_.pwrite(fd, bytes.data() + done, bytes.size() - done, done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      // The umask may have taken bits off the mode given to open().
      below_.chmod(fd, node->mode);
      below_.sync(fd);
      below_.close(fd);
    }
  }
  // What is on the disk now is all there is.
  nodes_.clear();
  touched_.clear();
  // The folder names are copied first because watchFolder() skips known folders; after the clear
  // it lists each one again, and what it finds counts as synced.
  const auto dirs = folders_;
  folders_.clear();
  for (const auto& [dir, entries] : dirs) watchFolder(dir);
  // These descriptors may refer to files just removed, so they no longer take part in the model.
  for (auto& [fd, o] : fds_) o.node = nullptr;
  off_ = true;
}

void FileSystemDouble::powerOn() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Faults not yet used up and the log of calls are kept. Descriptors from before the cut still
  // have no node, so files are to be opened again for their syncs to be tracked.
  off_ = false;
}

bool FileSystemDouble::powered() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return !off_;
}

}  // namespace ordavo::store
