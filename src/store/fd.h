// The names backup.cpp still uses, kept on top of the file module
// (store/file.h) until it calls the module itself.
#pragma once

#include <cstdint>
#include <string>

#include "store/file.h"

namespace ordavo::store {

using file::Fd;

inline int syncData(int fd) { return file::trySyncData(fd); }
inline int syncFull(int fd) { return file::trySync(fd); }

// "Could not write PATH: <reason of errno>".
inline std::string sysError(const std::string& what, const std::string& path) {
  return file::error(what, path);
}

inline void writeAll(int fd, const char* data, std::size_t size, std::uint64_t at,
                     const std::string& path) {
  file::writeAll(fd, data, size, at, path);
}

// Makes a rename or a new file in the folder durable, as far as it can.
inline void syncDir(const std::string& dir) {
  try {
    file::syncFolder(dir);
  } catch (const std::exception&) {
  }
}

}  // namespace ordavo::store
