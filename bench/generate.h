// Writes a reproducible data folder for the measurements.
#pragma once

#include <string>

namespace ordavo::bench {

// Fills `dir` (created when missing, refused when it already holds box
// files) at scale "small" or "large" and prints a one-line summary.
// Returns the process exit code.
int generateFolder(const std::string& dir, const std::string& scale);
// The same; with `fullTeacherCopies` every history entry's teacher copy holds
// the teacher's sessions list as it stood then, to measure what that costs.
int generateFolder(const std::string& dir, const std::string& scale, bool fullTeacherCopies);

}  // namespace ordavo::bench
