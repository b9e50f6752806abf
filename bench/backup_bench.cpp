#include "backup_bench.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "adapters/adapters.h"
#include "store/backup/backup.h"
#include "util.h"

namespace ordavo::bench {

namespace {

std::string quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

BackupFigures measureBackup(const std::string& dir, const std::string& scratch, int runs) {
  store::TypeRegistry registry;
  registerRecordAdapters(registry);
  BackupFigures figures;
  for (int r = 0; r < runs; ++r) {
    const std::string copy = scratch + "/backup-" + std::to_string(r);
    auto t0 = Clock::now();
    store::copyBoxes(dir, copy, registry);
    figures.backupMs.push_back(msSince(t0));
    removeTree(copy);

    // The backup syncs what it wrote; so must the plain copy, to be fair.
    const std::string plain = scratch + "/cp-" + std::to_string(r);
    t0 = Clock::now();
    const std::string command = "cp -r " + quoted(dir) + " " + quoted(plain) + " && sync -f " + quoted(plain);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cp -r failed");
    figures.cpMs.push_back(msSince(t0));
    removeTree(plain);
  }
  return figures;
}

int backupOnly(const std::string& dir, int runs) {
  const ScratchDir scratch;
  const BackupFigures figures = measureBackup(dir, scratch.path(), runs);
  const double backup = median(figures.backupMs);
  const double cp = median(figures.cpMs);
  Json out;
  out.field("runs", runs).field("backup_ms", backup).field("backup_cp_ms", cp).field("backup_ratio_to_cp", backup / cp);
  std::cout << out.str() << std::endl;
  return 0;
}

}  // namespace ordavo::bench
