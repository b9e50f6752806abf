// ordavo-bench: generates a realistic data folder and measures the store on it.
//
//   ordavo-bench generate DIR --scale small|large [--full-teacher-copies]
//   ordavo-bench run DIR [--runs N] [--scratch PARENT]
//   ordavo-bench open DIR [--runs N]     (opening only, for profilers)
//   ordavo-bench reports DIR [--runs N]  (the report figures only)
//   ordavo-bench backup DIR [--runs N]   (the backup against cp -r only)
//   ordavo-bench dashboard DIR [--runs N] (the Charts page's figures only)
//   ordavo-bench sessions DIR            (attendance and End Session: times and syncs)
//   ordavo-bench owing DIR [--runs N]    (the Owing list only)
//   ordavo-bench central [--branches N] [--days N] [--entries N] [--runs N]
//                                         (the central store, on a cluster of its own)

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "backup_bench.h"
#include "central_bench.h"
#include "close_day.h"
#include "dashboard_bench.h"
#include "generate.h"
#include "report_bench.h"
#include "run.h"
#include "sessions.h"

namespace {

constexpr const char* kUsage =
    "usage: ordavo-bench generate DIR --scale small|large [--full-teacher-copies]\n"
    "       ordavo-bench run DIR [--runs N] [--scratch PARENT]\n"
    "       ordavo-bench open DIR [--runs N]\n"
    "       ordavo-bench reports DIR [--runs N]\n"
    "       ordavo-bench backup DIR [--runs N]\n"
    "       ordavo-bench dashboard DIR [--runs N]\n"
    "       ordavo-bench sessions DIR\n"
    "       ordavo-bench owing DIR [--runs N]\n"
    "       ordavo-bench central [--branches N] [--days N] [--entries N] [--runs N]\n"
    "       ordavo-bench --help | -h\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

// Takes no folder, so its options begin at argv[2], and each of them is a name followed by a
// number. Options left out keep the defaults of CentralOptions.
int centralCommand(int argc, char** argv) {
  ordavo::bench::CentralOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Checked before the name is looked at, because the next line takes the following argument as
    // the value: `central --days` ends in the usage text instead of reading past the arguments.
    if (i + 1 >= argc) return usage();
    // atoi gives 0 for text without a leading number, and max lifts that and negative numbers to
    // 1: `--runs abc` and `--runs -4` both mean one run.
    const int n = std::max(1, std::atoi(argv[++i]));
    if (a == "--branches") o.branches = n;
    else if (a == "--days") o.days = n;
    else if (a == "--entries") o.entriesPerDay = n;
    else if (a == "--runs") o.runs = n;
    else return usage();
  }
  try {
    return ordavo::bench::centralBench(o);
  } catch (const std::exception& e) {
    std::cerr << "ordavo-bench central: " << e.what() << "\n";
    return 1;
  }
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (argc >= 2 && std::string(argv[1]) == "central") return centralCommand(argc, argv);
  if (argc < 3) return usage();
  std::string command = argv[1];
  std::string dir = argv[2];
  try {
    if (command == "generate") {
      std::string scale = "small";
      bool fullTeacherCopies = false;
      for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--scale" && i + 1 < argc) {
          scale = argv[++i];
        } else if (a.rfind("--scale=", 0) == 0) {
          scale = a.substr(8);
        } else if (a == "--full-teacher-copies") {
          fullTeacherCopies = true;
        } else {
          return usage();
        }
      }
      return ordavo::bench::generateFolder(dir, scale, fullTeacherCopies);
    }
    if (command == "run") {
      ordavo::bench::RunOptions options;
      const char* tmp = std::getenv("TMPDIR");
      options.scratchParent = tmp && *tmp ? tmp : "/tmp";
      for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
          options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--scratch" && i + 1 < argc) {
          options.scratchParent = argv[++i];
        } else {
          return usage();
        }
      }
      return ordavo::bench::runMeasurements(dir, options);
    }
    if (command == "probe" && argc == 5 && std::string(argv[2]) == "closeday") {
      return ordavo::bench::probeCloseDay(argv[3], argv[4]);
    }
    if (command == "probe" && argc == 5 && std::string(argv[2]) == "sessions") {
      return ordavo::bench::probeSessions(argv[3], argv[4]);
    }
    if (command == "probe" && argc == 4) {
      return ordavo::bench::probe(argv[2], argv[3]);
    }
    if (command == "reports") {
      int runs = 3;
      if (argc == 5 && std::string(argv[3]) == "--runs") runs = std::max(1, std::atoi(argv[4]));
      else if (argc != 3) return usage();
      return ordavo::bench::reportsOnly(dir, runs);
    }
    if (command == "backup") {
      int runs = 5;
      if (argc == 5 && std::string(argv[3]) == "--runs") runs = std::max(1, std::atoi(argv[4]));
      else if (argc != 3) return usage();
      return ordavo::bench::backupOnly(dir, runs);
    }
    if (command == "dashboard") {
      int runs = 9;
      if (argc == 5 && std::string(argv[3]) == "--runs") runs = std::max(1, std::atoi(argv[4]));
      else if (argc != 3) return usage();
      return ordavo::bench::dashboardOnly(dir, runs);
    }
    if (command == "sessions") {
      if (argc != 3) return usage();
      return ordavo::bench::sessionsOnly(dir);
    }
    if (command == "owing") {
      int runs = 9;
      if (argc == 5 && std::string(argv[3]) == "--runs") runs = std::max(1, std::atoi(argv[4]));
      else if (argc != 3) return usage();
      return ordavo::bench::owingOnly(dir, runs);
    }
    if (command == "open") {
      int runs = 3;
      if (argc == 5 && std::string(argv[3]) == "--runs") runs = std::max(1, std::atoi(argv[4]));
      else if (argc != 3) return usage();
      return ordavo::bench::openOnly(dir, runs);
    }
  } catch (const std::exception& e) {
    std::cerr << "ordavo-bench: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
