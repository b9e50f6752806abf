#include "store/backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "store/box.h"
#include "store/fd.h"

namespace ordavo::store {

namespace fs = std::filesystem;

namespace {

// Copies one file whole; returns the bytes copied. The copy is synced with
// the rest of the folder afterwards (syncAll), one flush for every file. The
// kernel copies the bytes itself where it can (copy_file_range); a file
// system that cannot is copied through a buffer.
std::uint64_t copyFile(const std::string& from, const std::string& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw BackupError(sysError("Could not read", from));
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (out.get() < 0) throw BackupError(sysError("Could not write", to));
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
    if (n > 0) {
      total += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return total;
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL;
    if (!unsupported || total != 0) throw BackupError(sysError("Could not write", to));
    break;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw BackupError(sysError("Could not read", from));
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw BackupError(sysError("Could not write", to));
      done += w;
    }
    total += static_cast<std::uint64_t>(n);
  }
  return total;
}

// Flushes everything written to the file system holding `dir` to the disk,
// and the folder's entries with it; throws when the disk reports a failure.
void syncAll(const std::string& dir) {
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) throw BackupError(sysError("Could not open", dir));
  if (::syncfs(folder.get()) != 0 || ::fsync(folder.get()) != 0) {
    throw BackupError(sysError("Could not write", dir));
  }
}

std::string boxNameOf(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - std::strlen(Box::kBoxFileExtension));
}

// "yyyy-MM-dd" as year * 12 + month - 1, or -1 for any other text.
int monthIndex(const std::string& name) {
  static const std::regex date(R"((\d{4})-(\d{2})-(\d{2}))");
  std::smatch m;
  if (!std::regex_match(name, m, date)) return -1;
  const int month = std::stoi(m[2]);
  const int day = std::stoi(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
  return std::stoi(m[1]) * 12 + month - 1;
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

std::vector<std::string> boxFileNames(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > std::strlen(Box::kBoxFileExtension) && name.ends_with(Box::kBoxFileExtension) &&
        entry.is_regular_file(ec)) {
      out.push_back(name);
    }
  }
  if (ec) throw BackupError("Could not read the folder " + dir + ": " + ec.message());
  std::sort(out.begin(), out.end());
  return out;
}

FolderLock::FolderLock(const std::string& dir, const std::vector<std::string>& boxFiles) {
  std::vector<std::string> held;
  for (const std::string& file : boxFiles) {
    const std::string lock = (fs::path(dir) / (boxNameOf(file) + Box::kLockFileExtension)).string();
    const bool existed = fs::exists(lock);
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      release();
      throw BackupError(sysError("Could not lock", lock));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      held.push_back(boxNameOf(file));
      continue;
    }
    fds_.push_back(fd);
    if (!existed) created_.push_back(lock);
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
  for (const std::string& lock : created_) ::unlink(lock.c_str());
  for (int fd : fds_) ::close(fd);
  created_.clear();
  fds_.clear();
}

std::vector<std::string> checkCopy(const std::string& dir, const TypeRegistry& registry) {
  std::vector<std::string> problems;
  // Every box held encoded: each frame is checksummed and checked to decode
  // as at any opening, without building records nobody reads here.
  std::vector<std::uint8_t> window;
  for (const std::string& file : boxFileNames(dir)) {
    const std::string path = (fs::path(dir) / file).string();
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    bool repaired = false;
    try {
      auto box = Box::open(boxNameOf(file), dir, registry,
                           [&repaired](const std::string&) { repaired = true; }, 0, &window);
      if (repaired || box->fileSize() != size) {
        problems.push_back(file + ": damaged after byte " + std::to_string(box->fileSize()));
      }
    } catch (const std::exception& e) {
      problems.push_back(file + ": " + e.what());
    }
  }
  return problems;
}

BackupResult copyBoxes(const std::string& dataDir, const std::string& dest,
                       const TypeRegistry& registry) {
  const std::vector<std::string> files = boxFileNames(dataDir);
  if (files.empty()) throw BackupError("No box files in " + dataDir + ".");
  std::error_code ec;
  if (fs::exists(dest, ec) && !(fs::is_directory(dest, ec) && fs::is_empty(dest, ec))) {
    throw BackupError("The backup folder " + dest + " exists already and is not empty.");
  }
  fs::create_directories(dest, ec);
  if (ec) throw BackupError("Could not make the backup folder " + dest + ": " + ec.message());

  BackupResult result{dest, 0, 0};
  try {
    for (const std::string& file : files) {
      result.bytes += copyFile((fs::path(dataDir) / file).string(), (fs::path(dest) / file).string());
      ++result.files;
    }
    // The copies are read back from memory whether or not they have reached
    // the disk yet, so they are checked while the disk takes them.
    std::vector<std::string> problems;
    std::exception_ptr checkFailed;
    std::thread checker([&] {
      try {
        problems = checkCopy(dest, registry);
      } catch (...) {
        checkFailed = std::current_exception();
      }
    });
    try {
      syncAll(dest);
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
  } catch (...) {
    removeQuietly(dest);
    throw;
  }
  return result;
}

BackupResult dailyBackup(const std::string& dataDir, const std::string& root,
                         const std::string& date, const TypeRegistry& registry, bool replace) {
  const fs::path target = fs::path(root) / date;
  std::error_code ec;
  BackupResult result{target.string(), 0, 0};
  if (!fs::exists(target, ec) || replace) {
    const fs::path fresh = fs::path(root) / ("." + date + ".new");
    const fs::path old = fs::path(root) / ("." + date + ".old");
    removeQuietly(fresh);  // left by an earlier run that stopped half-way
    removeQuietly(old);
    result = copyBoxes(dataDir, fresh.string(), registry);
    result.folder = target.string();
    if (fs::exists(target, ec)) {
      fs::rename(target, old, ec);
      if (ec) throw BackupError("Could not replace " + target.string() + ": " + ec.message());
    }
    fs::rename(fresh, target, ec);
    if (ec) {
      std::error_code back;
      if (fs::exists(old, back)) fs::rename(old, target, back);
      throw BackupError("Could not put the backup in place at " + target.string() + ": " + ec.message());
    }
    removeQuietly(old);
    syncDir(root);
  }

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (entry.is_directory(ec)) names.push_back(entry.path().filename().string());
  }
  for (const std::string& name : expiredBackups(names, date)) removeQuietly(fs::path(root) / name);
  return result;
}

std::vector<std::string> expiredBackups(const std::vector<std::string>& names,
                                        const std::string& today) {
  const int now = monthIndex(today);
  std::vector<std::string> dated;
  for (const std::string& n : names) {
    if (monthIndex(n) >= 0) dated.push_back(n);
  }
  std::sort(dated.rbegin(), dated.rend());  // newest first
  std::set<std::string> keep;
  std::size_t days = 0;
  std::set<int> monthsKept;
  for (const std::string& n : dated) {
    if (n > today) {
      keep.insert(n);  // a clock set wrong once: never removed
      continue;
    }
    if (days < 14) {
      keep.insert(n);
      ++days;
    }
    const int m = monthIndex(n);
    if (now >= 0 && now - m < 12 && monthsKept.insert(m).second) keep.insert(n);
  }
  std::vector<std::string> out;
  for (const std::string& n : dated) {
    if (!keep.count(n)) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string restoreBackup(const std::string& backupDir, const std::string& dataDir,
                          const std::string& stamp, const TypeRegistry& registry) {
  const std::vector<std::string> incoming = boxFileNames(backupDir);
  if (incoming.empty()) throw BackupError("No box files in " + backupDir + ".");
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) throw BackupError("Could not make " + dataDir + ": " + ec.message());
  std::vector<std::string> present = boxFileNames(dataDir);
  std::set<std::string> all(incoming.begin(), incoming.end());
  all.insert(present.begin(), present.end());
  FolderLock lock(dataDir, {all.begin(), all.end()});

  // The backup is copied beside the data and checked there first: a backup
  // that does not check leaves the data folder untouched.
  const fs::path staging = fs::path(dataDir) / (".restore-" + stamp);
  removeQuietly(staging);
  copyBoxes(backupDir, staging.string(), registry);

  const fs::path aside = fs::path(dataDir) / ("replaced-" + stamp);
  if (!present.empty()) {
    fs::create_directories(aside, ec);
    if (ec) {
      removeQuietly(staging);
      throw BackupError("Could not make " + aside.string() + ": " + ec.message());
    }
    for (const std::string& file : present) {
      fs::rename(fs::path(dataDir) / file, aside / file, ec);
      if (ec) {
        removeQuietly(staging);
        throw BackupError("Could not move " + file + " aside: " + ec.message() +
                          "; the files moved so far are in " + aside.string());
      }
    }
    syncDir(aside.string());
  }
  for (const std::string& file : incoming) {
    fs::rename(staging / file, fs::path(dataDir) / file, ec);
    if (ec) {
      throw BackupError("Could not put " + file + " in place: " + ec.message() +
                        "; the replaced files are in " + aside.string());
    }
  }
  syncDir(dataDir);
  removeQuietly(staging);
  return present.empty() ? std::string() : aside.string();
}

}  // namespace ordavo::store
