/*
 * Does the store's file work in two layers. FileSystem methods pass a call to the operating system
 * and leave errno for the caller; the free functions in namespace file loop over partial reads and
 * writes, check results and turn failures into FileError. They reach the disk through system(),
 * which a Use object points at another FileSystem while it lives. A file is replaced by filling a
 * scratch file beside it, syncing that, renaming it over the old name and then syncing the folder;
 * in another order a power cut could leave the name on unfinished bytes.
 */
#include "store/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "store/error.h"
#include "store/file_names.h"

namespace ordavo::store {

// ---- the real file system ----

int FileSystem::open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}
int FileSystem::close(int fd) { return ::close(fd); }
ssize_t FileSystem::pread(int fd, void* into, std::size_t size, std::uint64_t at) {
  return ::pread(fd, into, size, static_cast<off_t>(at));
}
ssize_t FileSystem::pwrite(int fd, const void* from, std::size_t size, std::uint64_t at) {
  return ::pwrite(fd, from, size, static_cast<off_t>(at));
}
int FileSystem::truncate(int fd, std::uint64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }
int FileSystem::sync(int fd) { return ::fsync(fd); }
// Flushes the data and the metadata needed to read it back, such as a new length, but not times.
int FileSystem::syncData(int fd) { return ::fdatasync(fd); }
int FileSystem::startWriteback(int fd, std::uint64_t at, std::uint64_t length) {
  // Starts the writing and does not wait for it, so nothing is durable until a real sync has
  // succeeded.
  return ::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}
int FileSystem::stat(int fd, struct stat& st) { return ::fstat(fd, &st); }
// A link is reported as itself, not as its target. chmodPath() does follow links, so makePrivate()
// looks at the type here first.
int FileSystem::statPath(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st); }
int FileSystem::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int FileSystem::unlink(const std::string& path) { return ::unlink(path.c_str()); }
int FileSystem::makeFolder(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode); }
int FileSystem::removeFolder(const std::string& path) { return ::rmdir(path.c_str()); }
int FileSystem::chmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::chmodPath(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode); }
int FileSystem::lock(int fd, int operation) { return ::flock(fd, operation); }
int FileSystem::list(const std::string& dir, std::vector<std::string>& names) {
  // Closes the folder on each way out; the deleter is not run when opendir() gave null.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return -1;
  names.clear();
  // readdir() returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call, so a value left by the work in the loop is not taken for a failed
  // read.
  errno = 0;
  while (dirent* e = ::readdir(d.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  return errno == 0 ? 0 : -1;
}

namespace file {

namespace {

FileSystem gReal;
std::atomic<FileSystem*> gCurrent{&gReal};
std::atomic<std::uint64_t> gSyncs{0};
std::atomic<std::uint64_t> gScratchCount{0};
std::atomic<std::uint64_t> gReadBytes{0};

// A name beside `path` no other writer picks: the process and a counter.
std::string scratchBeside(const std::string& path) {
  // The scratch shares the folder of the target, so the later rename stays within one file system.
  // The process id keeps processes apart, the counter keeps calls within one process apart.
  return names::scratchFile(folderOf(path), ::getpid(), gScratchCount.fetch_add(1));
}

// Throws StoreError "Could not write PATH: why" after removing the scratch.
[[noreturn]] void failWriting(const std::string& scratch, const std::string& path, const std::string& why) {
  // The reason is already text by now, so it does not matter that unlink may change errno.
  system().unlink(scratch);
  throw FileError("Could not write", path, why);
}

}  // namespace

FileSystem& system() { return *gCurrent.load(std::memory_order_acquire); }
FileSystem& real() { return gReal; }

// Remembers what was current and puts it back at the end, so nested uses must end in reverse
// order. Only a pointer is held: `fs` has to outlive this object.
Use::Use(FileSystem& fs) : previous_(gCurrent.exchange(&fs, std::memory_order_acq_rel)) {}
Use::~Use() { gCurrent.store(previous_, std::memory_order_release); }

int Fd::reset() {
  if (fd_ < 0) return 0;
  const int r = system().close(fd_);
  // Forgotten even when close fails: the number may already belong to another file, and closing it
  // again would hit that one. A second reset() does nothing and returns 0.
  fd_ = -1;
  return r;
}

std::string error(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}
std::string error(const std::string& what, const std::string& path) { return error(what, path, errno); }

// Does not throw: callers test valid() and read errno at once. O_CLOEXEC keeps descriptors out of
// programs started later, which would otherwise also hold on to a lock taken with flock.
Fd open(const std::string& path, int flags, mode_t mode) {
  return Fd(system().open(path, flags | O_CLOEXEC, mode));
}

Fd openOrThrow(const std::string& path, int flags, mode_t mode) {
  Fd fd = open(path, flags, mode);
  if (!fd.valid()) throw FileError("Could not open", path, std::strerror(errno));
  return fd;
}

bool exists(const std::string& path) {
  struct stat st;
  return system().statPath(path, st) == 0;
}

// Reads until `size` bytes are there or the file ends, so a short count means the end was reached:
// 100 bytes asked for at 950 in a file of 1000 give 50.
std::size_t readAt(int fd, void* into, std::size_t size, std::uint64_t at, const std::string& path) {
  auto* p = static_cast<char*>(into);
  std::size_t have = 0;
  while (have < size) {
    const ssize_t n = system().pread(fd, p + have, size - have, at + have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("Could not read", path, std::strerror(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  gReadBytes.fetch_add(have, std::memory_order_relaxed);
  return have;
}

std::string readFully(int fd, const std::string& path) {
  struct stat st;
  if (system().stat(fd, st) != 0) throw FileError("Could not read", path, std::strerror(errno));
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  // Cut to what was really read, in case the file shrank after its size was taken. If it grew from
  // 10000 to 15000 bytes instead, the loop below adds 4096, then 904, and stops at the empty read.
  bytes.resize(readAt(fd, bytes.data(), bytes.size(), 0, path));
  // A file that grew meanwhile is read to its end.
  for (;;) {
    char more[4096];
    const std::size_t n = readAt(fd, more, sizeof more, bytes.size(), path);
    if (n == 0) break;
    bytes.append(more, n);
  }
  return bytes;
}

std::string readFully(const std::string& path) {
  Fd fd = open(path, O_RDONLY);
  if (!fd.valid()) throw FileError("Could not read", path, std::strerror(errno));
  return readFully(fd.get(), path);
}

namespace {
void writeLoop(int fd, const char* data, std::size_t size, std::uint64_t at, const std::string& path) {
  while (size > 0) {
    const ssize_t n = system().pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("Could not write", path, std::strerror(errno));
    // A write that takes nothing sets no errno and would keep the loop turning for good, so it is
    // reported as an I/O error.
    if (n == 0) throw FileError("Could not write", path, std::strerror(EIO));
    data += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
}
}  // namespace

void writeAll(int fd, const char* data, std::size_t size, std::uint64_t at, const std::string& path) {
  // Runs once per call, ahead of the first byte. replaceDurably() goes to writeLoop() directly and
  // so does not run it.
  if (gBeforeWrite) gBeforeWrite();
  writeLoop(fd, data, size, at, path);
}

int trySyncData(int fd) {
  // Counts attempts, failed ones too, and before the sync, so that errno is left as the sync set
  // it.
  gSyncs.fetch_add(1, std::memory_order_relaxed);
  return system().syncData(fd);
}

int trySync(int fd) {
  gSyncs.fetch_add(1, std::memory_order_relaxed);
  return system().sync(fd);
}

void startWriteback(int fd, std::uint64_t at, std::uint64_t length) {
  // Only a head start for the sync that follows: a failure here changes
  // nothing the sync does.
  (void)system().startWriteback(fd, at, length);
}

void syncData(int fd, const std::string& path) {
  if (trySyncData(fd) != 0) throw FileError("Could not sync", path, std::strerror(errno));
}

void sync(int fd, const std::string& path) {
  if (trySync(fd) != 0) throw FileError("Could not sync", path, std::strerror(errno));
}

// A new or renamed file's name is kept in its folder, so syncing the file alone does not make the
// name last through a power cut.
void syncFolder(const std::string& dir) {
  Fd fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (!fd.valid()) throw FileError("Could not sync the folder", dir, std::strerror(errno));
  if (trySync(fd.get()) != 0) throw FileError("Could not sync the folder", dir, std::strerror(errno));
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
// folder in each case.
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Fd createPrivate(const std::string& path, int flags, bool* created) {
  // An existing file is opened as it is (the common case, one call); a
  // missing one is made, and so known to be new.
  const bool mustMake = (flags & O_EXCL) != 0;
  bool made = false;
  Fd fd;
  // Opened without O_CREAT, so a missing file shows as ENOENT and `made` can tell a new file from
  // an old one. With O_EXCL in `flags` this step is skipped and an existing file is an error.
  if (!mustMake) fd = open(path, O_RDWR | flags);
  if (!fd.valid() && (mustMake || errno == ENOENT)) {
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | flags, 0600);
    made = fd.valid();
    // Made meanwhile by someone else: opened as it is.
    if (!fd.valid() && errno == EEXIST && !mustMake) fd = open(path, O_RDWR | flags);
  }
  if (!fd.valid()) throw FileError("Could not create", path, std::strerror(errno));
  // The umask may only take rights away; an older file is tightened too.
  struct stat st;
  if (system().stat(fd.get(), st) != 0 ||
      ((st.st_mode & 07777) != 0600 && system().chmod(fd.get(), 0600) != 0)) {
    throw FileError("Could not make private", path, std::strerror(errno));
  }
  if (created) *created = made;
  return fd;
}

// Tries BASE-YYYY-MM-DD in local time, then the same with -2, -3 and so on up to -1000. O_EXCL
// means an earlier copy is never overwritten. `chosen` tells the caller the name, which it needs
// to remove the file if filling it fails.
Fd createPrivateDated(const std::string& base, std::string& chosen) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  const std::string dated = base + "-" + date;
  for (int n = 1;; ++n) {
    chosen = n == 1 ? dated : dated + "-" + std::to_string(n);
    Fd fd = open(chosen, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (!fd.valid()) {
      if (errno == EEXIST && n < 1000) continue;
      throw FileError("Could not create", chosen, std::strerror(errno));
    }
    if (system().chmod(fd.get(), 0600) != 0) {
      // Built before the unlink, which may overwrite errno.
      const FileError why("Could not create", chosen, std::strerror(errno));
      system().unlink(chosen);
      throw why;
    }
    return fd;
  }
}

// For "a/b/c/" the parents "a" and "a/b" are made with 0755 if missing, and "a/b/c" ends up 0700
// even if it was there before.
void makePrivateFolder(const std::string& dir) {
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Parents a user already has are theirs; only the folder itself is ours.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string parent = folder.substr(0, slash);
    if (system().makeFolder(parent, 0755) != 0 && errno != EEXIST) {
      throw FileError("Could not create the folder", parent, std::strerror(errno));
    }
  }
  // EEXIST also comes back when a plain file has the name; opening with O_DIRECTORY below then
  // fails.
  if (system().makeFolder(folder, 0700) != 0 && errno != EEXIST) {
    throw FileError("Could not create the folder", folder, std::strerror(errno));
  }
  // Through the folder itself, so a link to a folder elsewhere is followed.
  Fd fd = open(folder, O_RDONLY | O_DIRECTORY);
  if (!fd.valid()) throw FileError("Could not create the folder", folder, std::strerror(errno));
  struct stat st;
  if (system().stat(fd.get(), st) != 0) throw FileError("Could not create the folder", folder, std::strerror(errno));
  if ((st.st_mode & 07777) != 0700 && system().chmod(fd.get(), 0700) != 0) {
    throw FileError("Could not make private", folder, std::strerror(errno));
  }
}

void makePrivate(const std::string& dir) {
  makePrivateFolder(dir);
  std::vector<std::string> names;
  if (system().list(dir, names) != 0) throw FileError("Could not read the folder", dir, std::strerror(errno));
  // Every file is tried; the first failure is told at the end.
  std::optional<FileError> first;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (system().statPath(path, st) != 0) continue;  // gone meanwhile
    try {
      // The type comes from lstat, so links are neither entered nor changed, and the walk stays
      // inside `dir`. An error from a subfolder is caught below, and its siblings are still
      // handled.
      if (S_ISDIR(st.st_mode)) {
        makePrivate(path);
      } else if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600 && system().chmodPath(path, 0600) != 0) {
        throw FileError("Could not make private", path, std::strerror(errno));
      }
    } catch (const FileError& e) {
      if (!first) first = e;
    }
  }
  if (first) throw *first;
}

// `write` gets the name of an empty, closed scratch file and returns an empty string for success
// or the reason it failed; an exception counts as a reason too. Until the rename, `path` keeps its
// old content.
void replaceDurablyWith(const std::string& path, mode_t mode,
                        const std::function<std::string(const std::string& scratch)>& write) {
  const std::string scratch = scratchBeside(path);
  {
    Fd fd = open(scratch, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!fd.valid()) throw FileError("Could not write", path, std::strerror(errno));
    // The umask may have taken rights from `mode` at creation; they are set in full before any
    // content is written.
    if (system().chmod(fd.get(), mode) != 0) failWriting(scratch, path, std::strerror(errno));
  }
  std::string why;
  try {
    why = write(scratch);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty()) failWriting(scratch, path, why);
  {
    // What the gateway picks up or the desk opens is on the disk before it
    // takes the name.
    Fd fd = open(scratch, O_RDONLY);
    // Opened again by name, so whatever file the writer left there is synced. A read-only
    // descriptor is enough: fsync covers the file's data, whoever wrote it.
    if (!fd.valid() || trySync(fd.get()) != 0) failWriting(scratch, path, std::strerror(errno));
  }
  if (system().rename(scratch, path) != 0) failWriting(scratch, path, std::strerror(errno));
  syncFolder(folderOf(path));
}

void replaceDurably(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string scratch = scratchBeside(path);
  try {
    {
      Fd fd = open(scratch, O_WRONLY | O_CREAT | O_EXCL, mode);
      if (!fd.valid()) throw FileError("Could not write", path, std::strerror(errno));
      if (system().chmod(fd.get(), mode) != 0) throw FileError("Could not write", path, std::strerror(errno));
      writeLoop(fd.get(), bytes.data(), bytes.size(), 0, scratch);
      sync(fd.get(), scratch);
      // Closed by hand before the rename, so that a failing close still stops the replacement.
      if (fd.reset() != 0) throw FileError("Could not write", path, std::strerror(errno));
    }
    if (system().rename(scratch, path) != 0) throw FileError("Could not write", path, std::strerror(errno));
  } catch (...) {
    system().unlink(scratch);
    throw;
  }
  // By now `path` has the new bytes: a failure here is thrown, but the replacement is not undone.
  syncFolder(folderOf(path));
}

// Relaxed order is enough for these totals, as no other data is published through them.
std::uint64_t syncCount() { return gSyncs.load(std::memory_order_relaxed); }
std::uint64_t readBytes() { return gReadBytes.load(std::memory_order_relaxed); }

}  // namespace file
}  // namespace ordavo::store
