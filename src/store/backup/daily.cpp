// The day's backup in a backup place: what a backup cut short left settled,
// the copy put in place of the day's, and old backups pruned.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "store/backup/internal.h"
#include "store/backup/segments.h"
#include "store/file_names.h"

namespace ordavo::store {

using namespace backup_internal;

namespace {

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
      const std::string date = names::dateOfStagedBackup(e.name);
      if (monthIndex(date) >= 0) dates.insert(date);
    }
  }
  for (const std::string& date : dates) {
    const fs::path target = root / date;
    const fs::path fresh = root / names::newBackupName(date);
    const fs::path old = root / names::oldBackupName(date);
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

}  // namespace

void makeBackupPlace(const std::string& root) { makeFolders(root); }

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
    const fs::path fresh = place / names::newBackupName(date);
    const fs::path old = place / names::oldBackupName(date);
    const std::string note = result.note;
    result = writeSegmentedBackup(source, place, fresh, date, registry, steps);
    result.folder = target.string();
    if (!note.empty()) result.note = note + (result.note.empty() ? "" : "; " + result.note);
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
  const std::vector<std::string> expired = expiredBackups(names, date);
  for (const std::string& name : expired) {
    removeFiles(place / name, own[name]);
    steps.done();
  }
  // Segments go only once no marker on the disk names them.
  if (!expired.empty()) syncFolder(place);
  pruneSegments(place, steps);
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

}  // namespace ordavo::store
