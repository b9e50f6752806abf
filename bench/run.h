// Measures opening, writing and compacting on a generated data folder and
// prints the figures as one JSON line.
#pragma once

#include <string>

namespace ordavo::bench {

struct RunOptions {
  int runs = 5;                   // repetitions of each open measurement
  std::string scratchParent;      // where scratch boxes and the SQLite copy go
};

// Returns the process exit code.
int runMeasurements(const std::string& dir, const RunOptions& options);

// One measurement in a fresh process, started by runMeasurements: kind is
// "open" (path: data folder), "sqlite" (path: database), "crc" or "crcwin"
// (path: data folder). Prints its figures as numbers on one line.
int probe(const std::string& kind, const std::string& path);

// Only the session figures: one attendance and one End Session, their
// times and their syncs, on a copy of the folder in a fresh process.
int sessionsOnly(const std::string& dir);

// Only the Owing list, built `runs` times (at least 9) with every box open.
int owingOnly(const std::string& dir, int runs);

// Only opens all boxes `runs` times, printing each time: a loop to profile.
int openOnly(const std::string& dir, int runs);

}  // namespace ordavo::bench
