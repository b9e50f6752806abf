// The daily backup of a data folder against a plain `cp -r` of the same
// folder, both from the page cache, in one run.
#pragma once

#include <string>
#include <vector>

namespace ordavo::bench {

struct BackupFigures {
  std::vector<double> backupMs;  // copy, sync and check with the box loader
  std::vector<double> cpMs;      // `cp -r` followed by `sync -f` of the copy
};

// Backs `dir` up into folders under `scratch` `runs` times, and copies it
// there with cp -r as many times; removes every copy again.
BackupFigures measureBackup(const std::string& dir, const std::string& scratch, int runs);

// `ordavo-bench backup DIR`: prints backup_ms, backup_cp_ms and their ratio.
int backupOnly(const std::string& dir, int runs);

}  // namespace ordavo::bench
