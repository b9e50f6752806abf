// The desk's session figures: one attendance on the real screens, from Enter
// on the fee until the search field is ready for the next student, and
// ending a session of 200 attendances with both workbooks written; and what
// each of the two actions costs in flushes to the disk. Receipts print, off
// the desk's path, to a queue of a throwaway CUPS server that accepts them
// (when cupsd is installed); one receipt's printing is timed apart.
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
  // One receipt laid out, composed and handed to a throwaway CUPS server's
  // queue; empty when cupsd is not installed.
  std::vector<double> receiptMs;
  // Attendances taken in turn without and with the desk's scrub walking at
  // full pace, after the morning backup and the day's scrub; the scrub's
  // whole walks ended meanwhile.
  std::vector<double> attendIdleMs;
  std::vector<double> attendScrubMs;
  std::size_t scrubRounds = 0;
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
