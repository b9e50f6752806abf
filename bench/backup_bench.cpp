/*
 * Times a day's backup, its restore and a plain copy of the same folder, then replays a run of
 * desk days to see how much disk the kept backups take. backupOnly() is the entry: it hands one
 * scratch folder to measureBackup() and then simulateYear(), and prints medians and ratios as
 * JSON. Both work on a copy of the given folder, where deskDay() writes through the store before a
 * backup is taken, and both remove their copies before returning.
 */
#include "backup_bench.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>

#include "adapters/adapters.h"
#include "store/backup/backup.h"
#include "store/store.h"
#include "util.h"

namespace ordavo::bench {

namespace {

namespace fs = std::filesystem;

// Single-quotes a path for the shell command in measureBackup(). A quote inside the path closes
// the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::uint64_t treeBytes(const std::string& dir, bool boxesOnly) {
  std::uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    if (boxesOnly && e.path().extension() != ".kesto") continue;
    n += e.file_size();
  }
  return n;
}

// "yyyy-MM-dd" of day `n` from 2026-01-01.
std::string dateOf(int n) {
  // Day numbers start at 0, with February at 28 days. Day 31 uses up January and gives 2026-02-01;
  // day 347 gives 2026-12-14.
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = 2026, month = 0;
  while (n >= lengths[month]) {
    n -= lengths[month];
    if (++month == 12) {
      month = 0;
      ++year;
    }
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month + 1, n + 1);
  return buf;
}

// One desk day: attendances in the day's history and on the rooms, then the
// close: the day into the saved history, the day's history cleared.
void deskDay(store::Store& s, int n, std::size_t dayBytes) {
  store::Box& today = s.openBox("todayhistory");
  store::Box& rooms = s.openBox("rooms");
  for (int i = 0; i < 12; ++i) {
    today.put(store::Key("a" + std::to_string(n) + "-" + std::to_string(i)), store::Value(std::string(120, 'a')));
    rooms.put(store::Key("Room " + std::to_string(i % 6)), store::Value("attended " + std::to_string(n)));
  }
  // The saved day is filler of dayBytes characters, so the history grows by a chosen amount that
  // does not depend on the twelve short records above.
  s.openBox("allhistory").put(store::Key(dateOf(n)), store::Value(std::string(dayBytes, 'h')));
  today.clear();
}

}  // namespace

BackupFigures measureBackup(const std::string& dir, const std::string& scratch, int runs) {
  store::TypeRegistry registry;
  registerRecordAdapters(registry);
  BackupFigures figures;
  figures.dataBytes = treeBytes(dir, true);
  fs::create_directories(scratch);
  for (int r = 0; r < runs; ++r) {
    // A copy of the folder the desk works on: yesterday's backup, a day at
    // the desk, today's backup.
    const std::string data = scratch + "/data-" + std::to_string(r);
    const std::string place = scratch + "/place-" + std::to_string(r);
    fs::copy(dir, data, fs::copy_options::recursive);
    auto t0 = Clock::now();
    store::dailyBackup(data, place, "2026-12-14", registry, false);
    figures.baseMs.push_back(msSince(t0));
    {
      // The store lives in this block so that it is closed before the second backup reads the
      // folder.
      store::Store s(data, [](const std::string&) {});
      registerRecordAdapters(s.registry());
      const store::Box& history = s.openBox("allhistory");
      // Day 347 is 2026-12-14, the date of the base backup. The filler's size is the history file
      // divided by its number of days: 730,000 bytes over 365 days gives 2,000. An empty history
      // takes 2000 as well, which avoids a division by zero.
      deskDay(s, 347, history.length() ? fileBytes(boxFilePath(data, "allhistory")) / history.length() : 2000);
    }
    t0 = Clock::now();
    const store::BackupResult daily = store::dailyBackup(data, place, "2026-12-15", registry, false);
    figures.backupMs.push_back(msSince(t0));
    // Overwritten in each run, so the last run's value is the one reported.
    figures.dailyWrittenBytes = daily.bytes;

    const std::string restored = scratch + "/restored-" + std::to_string(r);
    t0 = Clock::now();
    store::restoreBackup(place + "/2026-12-15", restored, "bench", registry);
    figures.restoreMs.push_back(msSince(t0));
    removeTree(restored);
    removeTree(place);

    // The backup syncs what it wrote; so must the plain copy, to be fair.
    const std::string plain = scratch + "/cp-" + std::to_string(r);
    t0 = Clock::now();
    const std::string command = "cp -r " + quoted(data) + " " + quoted(plain) + " && sync -f " + quoted(plain);
    // The && makes a failed copy or a failed sync end in a non-zero status, so neither can pass as
    // a short time.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cp -r failed");
    figures.cpMs.push_back(msSince(t0));
    removeTree(plain);
    removeTree(data);
  }
  return figures;
}

YearFigures simulateYear(const std::string& dir, const std::string& scratch, int days) {
  store::TypeRegistry registry;
  registerRecordAdapters(registry);
  YearFigures y;
  y.days = days;
  const std::string data = scratch + "/year-data";
  const std::string place = scratch + "/year-backups";
  fs::create_directories(scratch);
  fs::copy(dir, data, fs::copy_options::recursive);
  // The days whose backups the pruning keeps at the year's end.
  std::vector<std::string> all;
  for (int n = 0; n < days; ++n) all.push_back(dateOf(n));
  // Expiry is worked out beforehand, as seen from the last day, so the loop can skip backups that
  // would not last. all.back() needs days to be at least 1.
  const std::vector<std::string> expired = store::expiredBackups(all, all.back());
  const std::set<std::string> gone(expired.begin(), expired.end());
  const auto t0 = Clock::now();
  {
    store::Store s(data, [](const std::string&) {});
    registerRecordAdapters(s.registry());
    const store::Box& history = s.openBox("allhistory");
    const std::size_t dayBytes =
        history.length() ? fileBytes(boxFilePath(data, "allhistory")) / history.length() : 2000;
    std::map<std::string, std::uint64_t> inodes;
    // Takes a changed inode under the same file name as a box file replaced by a compaction. The
    // first sight of a box just records its inode, which is why this runs once before the first
    // desk day.
    const auto countCompactions = [&] {
      for (const auto& e : fs::directory_iterator(data)) {
        if (e.path().extension() != ".kesto") continue;
        struct stat st {};
        const std::uint64_t ino = ::stat(e.path().c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
        auto [it, fresh] = inodes.emplace(e.path().filename().string(), ino);
        if (!fresh && it->second != ino) {
          ++y.compactions;
          it->second = ino;
        }
      }
    };
    countCompactions();
    for (int n = 0; n < days; ++n) {
      deskDay(s, n, dayBytes);
      // Comes before the skip below, so that days without a backup are checked for compactions
      // too.
      countCompactions();
      if (gone.count(all[n])) continue;
      // The store is still open here, so the backup is given a snapshot of the folder;
      // measureBackup() closes its store first and passes the path.
      store::dailyBackup(store::FolderSnapshot(data), place, all[n], registry, false);
      ++y.backups;
    }
  }
  // Covers the desk days, the inode checks, the backups and the closing of the store, but not the
  // first copy of the folder.
  y.ms = msSince(t0);
  y.dataBytes = treeBytes(data, true);
  y.backupBytes = treeBytes(place, false);
  removeTree(data);
  removeTree(place);
  return y;
}

int backupOnly(const std::string& dir, int runs) {
  const ScratchDir scratch;
  const BackupFigures figures = measureBackup(dir, scratch.path(), runs);
  const YearFigures year = simulateYear(dir, scratch.path());
  const double backup = median(figures.backupMs);
  const double restore = median(figures.restoreMs);
  const double cp = median(figures.cpMs);
  Json out;
  out.field("runs", runs)
      .field("backup_ms", backup)
      .field("backup_base_ms", median(figures.baseMs))
      .field("backup_cp_ms", cp)
      .field("backup_ratio_to_cp", backup / cp)
      .field("restore_ms", restore)
      .field("restore_ratio_to_cp", restore / cp)
      .field("backup_daily_written_bytes", figures.dailyWrittenBytes)
      .field("backup_daily_written_ratio", static_cast<double>(figures.dailyWrittenBytes) / figures.dataBytes)
      .field("backup_year_days", year.days)
      .field("backup_year_backups", year.backups)
      .field("backup_year_compactions", year.compactions)
      .field("backup_year_ms", year.ms)
      .field("backup_year_ratio_to_data", static_cast<double>(year.backupBytes) / year.dataBytes);
  std::cout << out.str() << std::endl;
  return 0;
}

}  // namespace ordavo::bench
