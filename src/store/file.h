// The file module: every call the store makes to the file system, and every
// file the program writes, goes through here.
//
// How to use it
//   - `FileSystem` is the interface of the raw calls (open, pread, pwrite,
//     truncate, sync, rename, ...). Each returns what the system call returns
//     and sets errno the same way. `file::system()` is the process-wide
//     current implementation: the real file system, unless a test has put
//     another in place for a scope with `file::Use use(double);`.
//   - The helpers below are what callers normally use. They loop over EINTR
//     and short reads and writes, count the syncs, and throw FileError (a
//     StoreError, store/error.h: "Could not write PATH: reason", reason()
//     alone) on failure:
//       file::open, file::openOrThrow, file::readAt, file::readFully,
//       file::writeAll, file::syncData, file::sync, file::syncFolder,
//       file::startWriteback,
//       file::createPrivate, file::createPrivateDated, file::makePrivateFolder,
//       file::makePrivate,
//       file::replaceDurably (bytes), file::replaceDurablyWith (a writer
//       that writes a scratch path, for libraries that write files by name).
//   - `file::syncCount()` counts every sync asked for (files and folders);
//     `gBeforeWrite`, when set, runs before every write to a box file or the
//     journal and before the journal is emptied (tests that stop the process
//     between two writes).
//
// The test double (store/file_double.h, library ordavo_store_double)
//   FileSystemDouble disk;            // wraps the real file system
//   file::Use use(disk);              // every call of the process goes to it
//   disk.fail({Call::Sync, EIO, "/books.kesto"});   // the next sync of a path
//                                     // ending in "/books.kesto" fails; see Fault
//   disk.count(Call::Sync, "/books.kesto");          // calls seen
//   disk.powerCut();                  // every file falls back to what was last
//                                     // synced; renames, new files and removals
//                                     // not followed by a folder sync are undone;
//                                     // every later call fails (EIO) until the
//                                     // scope ends
// A failed sync drops the bytes it did not write, as Linux does: a later sync
// that succeeds does not write them (see file_double.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/error.h"

namespace ordavo::store {

// The raw calls. The default implementation is the real file system; a
// double overrides what it watches and calls through to it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const std::string& path, int flags, mode_t mode);
  virtual int close(int fd);
  virtual ssize_t pread(int fd, void* into, std::size_t size, std::uint64_t at);
  virtual ssize_t pwrite(int fd, const void* from, std::size_t size, std::uint64_t at);
  virtual int truncate(int fd, std::uint64_t length);
  // fsync: the file's bytes and its metadata; on a folder, its entries.
  virtual int sync(int fd);
  // fdatasync: the file's bytes and what is needed to read them back.
  virtual int syncData(int fd);
  // sync_file_range(SYNC_FILE_RANGE_WRITE): starts writing the range to the
  // disk without waiting; nothing is durable until a sync.
  virtual int startWriteback(int fd, std::uint64_t at, std::uint64_t length);
  virtual int stat(int fd, struct stat& st);
  // lstat: a link is not followed.
  virtual int statPath(const std::string& path, struct stat& st);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  virtual int makeFolder(const std::string& path, mode_t mode);
  // rmdir: an empty folder only.
  virtual int removeFolder(const std::string& path);
  virtual int chmod(int fd, mode_t mode);
  virtual int chmodPath(const std::string& path, mode_t mode);
  // flock
  virtual int lock(int fd, int operation);
  // The names in a folder, without "." and "..".
  virtual int list(const std::string& dir, std::vector<std::string>& names);
};

// Called before every write the store makes to a box file or the journal,
// for tests that stop the process between two writes.
inline void (*gBeforeWrite)() = nullptr;

namespace file {

// The current implementation (the real file system unless a Use is alive).
FileSystem& system();
// The real file system.
FileSystem& real();

// Puts `fs` in place of the current implementation, process-wide, for the
// scope; the one before comes back at its end. Scopes nest.
class Use {
 public:
  explicit Use(FileSystem& fs);
  ~Use();
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  FileSystem* previous_;
};

// A file descriptor closed (through the current implementation) when it
// goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; returns close()'s result (0 when nothing was open).
  int reset();

 private:
  int fd_;
};

// "WHAT PATH: <reason of errno>".
std::string error(const std::string& what, const std::string& path);
std::string error(const std::string& what, const std::string& path, int err);

// Opens `path` (-1 and errno when it cannot); `mode` is used with O_CREAT.
// O_CLOEXEC is always added.
Fd open(const std::string& path, int flags, mode_t mode = 0600);
// The same, throwing StoreError "Could not open PATH: reason".
Fd openOrThrow(const std::string& path, int flags, mode_t mode = 0600);
// Whether `path` names anything (a link is not followed).
bool exists(const std::string& path);

// Reads up to `size` bytes at `at`, fewer only at the end of the file.
std::size_t readAt(int fd, void* into, std::size_t size, std::uint64_t at, const std::string& path);
// The whole file.
std::string readFully(int fd, const std::string& path);
std::string readFully(const std::string& path);

// Writes all of `data` at offset `at`; runs gBeforeWrite first.
void writeAll(int fd, const char* data, std::size_t size, std::uint64_t at, const std::string& path);
inline void writeAll(int fd, std::string_view data, std::uint64_t at, const std::string& path) {
  writeAll(fd, data.data(), data.size(), at, path);
}

// Flushes the file to the disk: its bytes (syncData) or its bytes and its
// metadata (sync). Throws StoreError "Could not sync PATH: reason".
void syncData(int fd, const std::string& path);
void sync(int fd, const std::string& path);
// The same without throwing: the call's result, errno set on failure.
int trySyncData(int fd);
int trySync(int fd);
// Has the disk start on `length` bytes at `at`, so a later sync waits for
// less. No sync and not counted as one; it never waits, and an error of the
// writing is left for that sync to report.
void startWriteback(int fd, std::uint64_t at, std::uint64_t length);
// Makes the folder's entries durable: a new file, a rename or a removal in
// it. Throws StoreError "Could not sync the folder DIR: reason".
void syncFolder(const std::string& dir);
// The folder a path lies in ("." for a bare name).
std::string folderOf(const std::string& path);

// Opens `path` for reading and writing, creating it when missing, readable
// by its owner only (0600, whatever the umask; an existing file is made so
// too). `flags` may add O_EXCL or O_TRUNC. Sets `created` when it made the
// file. Throws StoreError "Could not create PATH: reason".
Fd createPrivate(const std::string& path, int flags = 0, bool* created = nullptr);
// Creates a new private file named `base` + "-yyyy-MM-dd" (today, local
// time), or with "-2", "-3", … after it when that name is taken; sets
// `chosen` to its path. Throws StoreError "Could not create PATH: reason".
Fd createPrivateDated(const std::string& base, std::string& chosen);
// Makes the folder `dir` (and its missing parents) when missing; `dir`
// itself is made (or made again) readable by its owner only (0700).
// Throws StoreError "Could not create the folder DIR: reason".
void makePrivateFolder(const std::string& dir);
// Makes `dir` as makePrivateFolder() does, and every file and folder in it
// private too (files 0600, folders 0700), without following links. Every
// one is tried; throws StoreError naming the first that could not be.
void makePrivate(const std::string& dir);

// Replaces `path` with `bytes`: written whole to a scratch file beside it
// (created with `mode`), synced, renamed over `path`, and the folder synced.
// A failure leaves the earlier file whole and no scratch file behind; a link
// in the file's place is replaced, never followed. Throws StoreError.
void replaceDurably(const std::string& path, std::string_view bytes, mode_t mode = 0600);
// The same, for a file that `write` writes itself to the scratch path it is
// given (created empty with `mode`); `write` returns "" or why it failed,
// and may throw. Throws StoreError "Could not write PATH: reason".
void replaceDurablyWith(const std::string& path, mode_t mode,
                        const std::function<std::string(const std::string& scratch)>& write);

// How many syncs (files and folders) the program has asked for.
std::uint64_t syncCount();
// How many bytes readAt() (and so every read helper) has read so far.
std::uint64_t readBytes();

}  // namespace file
}  // namespace ordavo::store
