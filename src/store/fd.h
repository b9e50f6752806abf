// A file descriptor closed when it goes out of scope.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "store/error.h"

namespace ordavo::store {

// Every flush to the disk the store asks for goes through these, so what an
// action costs in syncs can be counted.
inline std::atomic<std::uint64_t> gSyncCalls{0};
// Called before every write the store makes to a box file or the journal,
// for tests that stop the process between two writes.
inline void (*gBeforeWrite)() = nullptr;
inline void beforeWrite() {
  if (gBeforeWrite) gBeforeWrite();
}

inline int syncData(int fd) {
  gSyncCalls.fetch_add(1, std::memory_order_relaxed);
  return ::fdatasync(fd);
}
inline int syncFull(int fd) {
  gSyncCalls.fetch_add(1, std::memory_order_relaxed);
  return ::fsync(fd);
}

// "Could not write PATH: <reason of errno>".
inline std::string sysError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes all of `data` at offset `at` of `fd` (a box file or the journal);
// throws StoreError naming `path` when it cannot.
inline void writeAll(int fd, const char* data, std::size_t size, std::uint64_t at,
                     const std::string& path) {
  beforeWrite();
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw StoreError(sysError("Could not write", path));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
}

// Makes a rename or a new file in the folder durable.
inline void syncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncFull(fd);
  ::close(fd);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace ordavo::store
