// The daily backup of a data folder against a plain `cp -r` of the same
// folder, both from the page cache, in one run; putting it back; and what a
// year of daily backups keeps on the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ordavo::bench {

struct BackupFigures {
  std::vector<double> backupMs;   // a day's backup after yesterday's: the new bytes written, synced and checked
  std::vector<double> baseMs;     // the first backup of the folder: every box written as a base
  std::vector<double> restoreMs;  // restoring the day's backup into a fresh folder
  std::vector<double> cpMs;       // `cp -r` followed by `sync -f` of the copy
  std::uint64_t dailyWrittenBytes = 0;  // bytes of box files the day's backup wrote
  std::uint64_t dataBytes = 0;          // the box files of the folder
};

// Backs `dir` up into places under `scratch` `runs` times (a base, a desk
// day, then the day's backup), restores it, and copies the folder with cp -r
// as many times; removes every copy again.
BackupFigures measureBackup(const std::string& dir, const std::string& scratch, int runs);

struct YearFigures {
  int days = 0;                 // desk days simulated
  int backups = 0;              // backups taken (the ones the pruning keeps)
  int compactions = 0;          // box files replaced by a compaction meanwhile
  std::uint64_t dataBytes = 0;  // the folder's box files at the year's end
  std::uint64_t backupBytes = 0;  // every file of the backup place at the year's end
  double ms = 0;
};

// A year of desk days on a copy of `dir` under `scratch`: attendances, the
// day's close, the compactions as they fall. Backups are taken on the days
// the 14 + 12 pruning keeps at the year's end (the others' segments would be
// pruned with them, so the bytes kept are the same), and the place pruned
// as every backup prunes it.
YearFigures simulateYear(const std::string& dir, const std::string& scratch, int days = 365);

// `ordavo-bench backup DIR`: prints the backup figures.
int backupOnly(const std::string& dir, int runs);

}  // namespace ordavo::bench
