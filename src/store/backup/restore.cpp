// Putting a backup back into a data folder, whole or not at all, through
// a restore plan written into the folder before anything is moved.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <set>

#include "store/backup/internal.h"
#include "store/backup/segments.h"
#include "store/file_names.h"
#include "store/journal.h"

namespace ordavo::store {

using namespace backup_internal;
using file::Fd;

namespace {

// The first line of a restore plan's file.
constexpr const char* kPlanFirstLine = "ordavo restore";

// What a restore is doing, kept in the data folder (kRestorePlanFile) while
// it moves files.
struct RestorePlan {
  std::string staging;                // folder of the checked copies, in the data folder
  std::string aside;                  // folder for the replaced files ("" when none)
  std::vector<std::string> oldFiles;  // box files moved aside
  std::vector<std::string> newFiles;  // box files moved in
};

std::string planText(const RestorePlan& j) {
  std::string t = std::string(kPlanFirstLine) + "\nstaging " + j.staging + "\naside " + j.aside + "\n";
  for (const auto& f : j.oldFiles) t += "old " + f + "\n";
  for (const auto& f : j.newFiles) t += "new " + f + "\n";
  return t;
}

std::optional<RestorePlan> readPlan(const fs::path& dataDir) {
  const fs::path file = names::restorePlanFile(dataDir.string());
  auto lines = readLines(file);
  if (!lines) return std::nullopt;
  const auto bad = [&] {
    return BackupError("The restore journal " + file.string() + " cannot be read; nothing was moved.");
  };
  if (lines->empty() || (*lines)[0] != kPlanFirstLine) throw bad();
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
    } else if (what == "old" && names::isBoxFileName(name)) {
      j.oldFiles.push_back(name);
    } else if (what == "new" && names::isBoxFileName(name)) {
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
  const fs::path file = names::outboxHeldFile(dataDir.string());
  const bool made = !present(file);
  asBackup([&] {
    const Fd fd = file::createPrivate(file.string(), O_NOFOLLOW);
    file::sync(fd.get(), file.string());
  });
  syncFolder(dataDir);
  return made;
}

// Carries out (or undoes) the plan's moves; every step can be run again
// after a stop, so a restore stopped anywhere comes out whole.
void applyPlan(const fs::path& dataDir, const RestorePlan& j, const std::function<void(int)>& step,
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
    // A hint describes only the file it was made for: gone (the folder
    // synced below) before another file takes the name.
    for (const auto& f : j.newFiles) file::system().unlink(names::hintFile(dataDir.string(), names::boxNameOf(f)));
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
  if (file::system().unlink(names::restorePlanFile(dataDir.string())) != 0 && errno != ENOENT) {
    throw BackupError(file::error("Could not remove", names::restorePlanFile(dataDir.string())));
  }
  syncFolder(dataDir);
  done();
  removeStaging(staging);
  if (!forward && !j.aside.empty()) file::system().removeFolder(aside.string());  // only when empty
}

// Staged copies of a restore stopped before its plan was written.
void removeLeftStaging(const fs::path& dataDir) {
  auto entries = entriesOf(dataDir);
  if (!entries) return;
  for (const Entry& e : *entries) {
    if (names::isRestoreStagingName(e.name) && e.isFolder()) removeStaging(dataDir / e.name);
  }
}

bool hasLeftStaging(const fs::path& dataDir) {
  auto entries = entriesOf(dataDir);
  if (!entries) return false;
  for (const Entry& e : *entries) {
    if (names::isRestoreStagingName(e.name)) return true;
  }
  return false;
}

bool settleLocked(const fs::path& dataDir, const std::function<void(int)>& step, int& k) {
  const auto plan = readPlan(dataDir);
  if (plan) applyPlan(dataDir, *plan, step, k);
  removeLeftStaging(dataDir);
  return plan.has_value();
}

}  // namespace

bool settleRestore(const std::string& dataDir, const std::function<void(int)>& afterStep) {
  const fs::path dir(dataDir);
  if (!present(names::restorePlanFile(dir.string())) && !hasLeftStaging(dir)) return false;
  std::set<std::string> boxes;
  for (const auto& f : boxFileNames(dataDir)) boxes.insert(f);
  if (auto j = readPlan(dir)) {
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
  if (present(names::restorePlanFile(backupDir.string()))) {
    throw BackupError(backupDir.string() + " holds a restore that never finished (" + kRestorePlanFile +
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
  const fs::path journal = names::journalFile(from.string());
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
  const fs::path copy = names::journalFile(staging.string());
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
    if (names::isStaleJournalName(e.name)) {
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
  // A backup in segments holds only its marker; its boxes are put together
  // from the segments of its place.
  const bool segmented = segmentedMarker(backupDir).has_value();
  const std::vector<std::string> incoming = boxFileNames(backupDir);
  if (!segmented && incoming.empty()) throw BackupError("No box files in " + backupDir + ".");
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
  const fs::path staging = makeUniqueFolder(dir / names::restoreStagingName(stamp));
  try {
    if (segmented) {
      assembleSegments(backupDir, staging, registry);
    } else {
      copyBoxes(backupDir, staging.string(), registry);
    }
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
      aside = makeUniqueFolder(dir / names::replacedFolderName(stamp));
      j.aside = aside.filename().string();
    }
    // From here the restore is finished even when the process stops.
    writeDurably(names::restorePlanFile(dir.string()), planText(j));
  } catch (...) {
    removeStaging(staging);
    if (!aside.empty()) file::system().removeFolder(aside.string());
    throw;
  }
  done();
  try {
    applyPlan(dir, j, afterStep, k);
  } catch (const std::exception& e) {
    throw BackupError(std::string(e.what()) + "; the restore is finished when the data folder is next opened.");
  }
  result.aside = aside.empty() ? std::string() : aside.string();
  return result;
}

}  // namespace ordavo::store
