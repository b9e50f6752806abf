// Writes a reproducible data folder for the measurements.
#pragma once

#include <string>

namespace ordavo::bench {

// Fills `dir` (created when missing, refused when it already holds box
// files) at scale "small" or "large" and prints a one-line summary.
// Returns the process exit code.
int generateFolder(const std::string& dir, const std::string& scale);

}  // namespace ordavo::bench
