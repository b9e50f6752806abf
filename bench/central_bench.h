// `ordavo-bench central`: the branches' central store on a throwaway
// PostgreSQL cluster of its own (Unix socket only): one closed day's push,
// and a month's roll-up over years of branches' days against a plain
// GROUP BY over their entries.
#pragma once

namespace ordavo::bench {

struct CentralOptions {
  int branches = 50;
  int days = 365;
  int entriesPerDay = 400;
  int runs = 5;
};

// The exit code when no PostgreSQL server programs are installed.
inline constexpr int kCentralSkipped = 77;

// Prints one JSON line; returns the process exit code.
int centralBench(const CentralOptions& options);

}  // namespace ordavo::bench
