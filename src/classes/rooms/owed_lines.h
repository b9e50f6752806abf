// What students owe for deferred attendances: one owed line per deferred
// attendance in the owed box, the student's `delayed` and `delayedAmount`
// kept as the sum of the open lines. The table walk adds a line for each
// deferred entry (under a key the same entry gives again, so walking the
// session once more adds nothing) and settles the open lines for an entry
// with the settling note; giving a deferred attendance back removes its
// line. These run inside the caller's desk action, so the lines and the
// student are stored together.
//
// A student stored before lines were kept, with `delayed` and an amount but
// no open line, owes that amount as one line of an unknown date; the first
// line written for the student writes it down as such.
#pragma once

#include <string>
#include <vector>

#include "adapters/owed_line.h"
#include "adapters/records.h"
#include "classes/common/clock.h"

namespace ordavo {

// The key of an attendance entry holding when it was taken
// ("yyyy-MM-ddThh:mm:ss"); entries with the deferred and the settling notes
// carry it.
inline constexpr const char* kEntryTakenAt = "at";
QString entryStamp(const QDateTime& t);

// The student's open lines, oldest first; the earlier debt of a student
// stored before lines as one line (not stored) when the box has none open.
std::vector<OwedLine> openLinesOf(const Student& student);
// The sum of `lines` as the student's `delayedAmount`: a single line's
// amount as written, otherwise the sum ("300", "12.5"); "0" for none.
std::string owedSumText(const std::vector<OwedLine>& lines);
double owedSum(const std::vector<OwedLine>& lines);

// Inside a desk action. Each returns whether it stored anything; the student
// is read as stored under `attended.phone` (the attended copy when none).
// The deferred entry of `attended` in `room`, taken at `takenAt` ("" when the
// entry has none): adds its line unless the box has it, open or paid.
bool addDeferredLine(const Student& attended, const Room& room, const std::string& takenAt, const Clock& clock);
// The settling entry taken at `takenAt`: every open line deferred before it
// (every open line when "") is marked paid now, in this session.
bool settleOwedLines(const Student& attended, const Room& room, const std::string& takenAt, const Clock& clock);
// The deferred entry given back: its line goes.
bool removeDeferredLine(const Student& attended, const Room& room, const std::string& takenAt);
// The settling entry given back: the lines it marked paid are owed again.
bool reopenSettledLines(const Student& attended, const Room& room, const std::string& takenAt);
// A student's phone corrected: the lines (and the last reminder) follow the
// student to the new phone, so nothing is owed twice or lost.
bool moveOwedLines(const std::string& fromPhone, const std::string& toPhone);

// The session as lines name it: room, teacher, stage and "dd-MM-yyyy".
std::string owedSessionName(const Room& room, const std::string& isoDate);

}  // namespace ordavo
