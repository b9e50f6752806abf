// The desk's session figures: one attendance on the real screens, from Enter
// on the fee until the search field is ready for the next student, and
// ending a session of 200 attendances with both workbooks written; and what
// each of the two actions costs in flushes to the disk.
#pragma once

#include <string>
#include <vector>

namespace ordavo::bench {

struct SessionFigures {
  std::vector<double> attendMs;
  std::vector<double> endSessionMs;
  // fsync/fdatasync calls made by the store during one action.
  std::vector<double> attendSyncs;
  std::vector<double> endSessionSyncs;
  std::size_t students = 0;    // in the students box
  std::size_t attendances = 0;  // in the room before each attendance
};

// The measurements run in a fresh process, `ordavo-bench probe sessions DIR
// SCRATCH`, on a copy of the data folder DIR made under SCRATCH (DIR is only
// read). It prints its figures as numbers on one line; this reads them.
SessionFigures sessionFiguresFrom(const std::vector<double>& printed);

// The probe's side.
int probeSessions(const std::string& dir, const std::string& scratch);

}  // namespace ordavo::bench
