// Writes a reproducible data folder for the measurements.
#pragma once

#include <ostream>
#include <string>

namespace ordavo::bench {

// The file in a generated folder that names its scale.
inline constexpr const char* kScaleMarker = "ordavo-bench-scale";

// The day a generated folder ends on: its today's ledger, totals and
// sessions run up to 15 December 2026.
inline constexpr int kTodayYear = 2026, kTodayMonth = 12, kTodayDay = 15;

// Fills `dir` (created when missing, refused when it already holds box
// files) at scale "small" or "large", or their five-year counterparts
// "small-years5" and "years5" (the same folder with five years of saved
// days), and prints a one-line summary.
// Returns the process exit code.
int generateFolder(const std::string& dir, const std::string& scale);
// The same; with `fullTeacherCopies` every history entry's teacher copy holds
// the teacher's sessions list as it stood then, to measure what that costs.
int generateFolder(const std::string& dir, const std::string& scale, bool fullTeacherCopies);
// The same, printing the summary to `out`.
int generateFolder(const std::string& dir, const std::string& scale, bool fullTeacherCopies,
                   std::ostream& out);

}  // namespace ordavo::bench
