// Copying box files into a backup folder and checking the copy: read as the
// loader reads it, and frame by frame against the box it was copied from.
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <exception>
#include <thread>

#include "store/backup/internal.h"
#include "store/file_names.h"
#include "store/frame.h"

namespace ordavo::store::backup_internal {

using file::Fd;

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

}  // namespace ordavo::store::backup_internal

namespace ordavo::store {

using namespace backup_internal;
using file::Fd;

namespace {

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
  std::vector<std::uint8_t> window;
  const ScanResult scan = asBackup([&] {
    return FrameReader(fd, size, path, window)
        .checksums(FrameReader::Checksums::Skip)
        .read([&s](const RawFrame& f) { s.digest = crc32(s.digest, f.bytes + f.length - 4, 4); });
  });
  s.frames = scan.frames;
  s.length = scan.validLength;
  return s;
}

// Reads a box file as the loader does, without opening the box: every
// frame's length, checksum and key, and every value checked to decode.
// Returns what is wrong, "" when the file is sound.
std::string checkBoxFile(const fs::path& path, const TypeRegistry& registry, std::vector<std::uint8_t>& window) {
  const Fd fd = file::open(path.string(), O_RDONLY | O_NOFOLLOW);
  struct stat st;
  if (!fd.valid() || file::system().stat(fd.get(), st) != 0) return file::error("could not read", path.string());
  try {
    const ScanResult scan = FrameReader(fd.get(), static_cast<std::uint64_t>(st.st_size), path.string(), window)
                                .read([&registry](const RawFrame& raw) {
                                  const FrameView f = viewOf(registry, raw);
                                  if (f.valueSize == 0) return;
                                  Reader r(registry, f.value, f.valueSize);
                                  r.skipValue();
                                });
    if (scan.shrank) return "became shorter while it was read";
    if (!scan.drop) return {};
    return "damaged after byte " + std::to_string(scan.drop->offset) + ": " + std::to_string(scan.drop->bytes) +
           " bytes dropped (" + reasonText(scan.drop->reason) + ")";
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

namespace backup_internal {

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
    writeDurably(names::backupMarkerFile(dest), marker);
    steps.done();
  } catch (...) {
    removeFiles(dest, written);
    throw;
  }
  return result;
}

}  // namespace backup_internal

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
    files_.push_back({name, fd.release(), static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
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

}  // namespace ordavo::store
