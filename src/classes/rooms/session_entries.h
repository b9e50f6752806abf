// The attendance entries of a running session: the notes an entry can carry,
// reading an entry, judging a typed fee, and the table walk that works out a
// session's totals, its counts per note and the rows of its table.
//
// An entry is a map under the student's cardId in the room's `attendance`:
// "student" (the Student as attended), "parent" (room screen only), "price"
// (the fee as typed), "mark", "Note", "mrPrice" and "centerPrice". Entries
// taken from a dropped workbook hold only "student", "price" and "mark":
// an entry without a note counts as an ordinary attendance, and one without
// a fee was paid nothing for, so it adds to no total.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "classes/common/clock.h"

namespace ordavo {

inline constexpr std::string_view kNoteAdministration = "ادارة";
inline constexpr std::string_view kNoteDiscounted = "مخفض";
inline constexpr std::string_view kNoteTwin = "توأم";
inline constexpr std::string_view kNoteDeferred = "مؤجل";
inline constexpr std::string_view kNoteOld = "قديم";

// The five notes of a special attendance, in the order the desk's form
// offers them; the note counts of the walk follow this order.
const std::array<std::string_view, 5>& specialNotes();
// The three the room screen's form offers.
const std::array<std::string_view, 3>& roomScreenNotes();

// A key of the attendance map as the card id it stands for.
std::string cardIdOf(const store::Value& key);

// The entry of `cardId` in the room's attendance, or nullptr.
const store::Value* attendanceEntry(const Room& room, std::string_view cardId);

// A text value of an entry, or nothing when the key is missing or holds no
// text (a number read back as text keeps its digits).
std::optional<std::string> entryText(const store::Value& entry, std::string_view key);
// The entry's student, or nullptr.
const Student* entryStudent(const store::Value& entry);
// The entry's note; "" for an entry without one.
std::string entryNote(const store::Value& entry);
// The entry's fee; "" for an entry without one (a workbook row without a
// price), which adds nothing to any total.
std::string entryPrice(const store::Value& entry);

// The attend dialog's line for a student who owes money: the name, " has ",
// the amount and " EGP Delayed"; "" when the student owes nothing.
std::string delayedLine(const Student& student);

enum class FeeKind {
  NotANumber,  // not a whole number: "Enter Valid Number"
  RoomFee,     // the room's price exactly, as text: an ordinary attendance
  OtherFee,    // any other whole number: the special form
};
FeeKind judgeFee(const Room& room, std::string_view fee);

// The teacher's share of an ordinary attendance: the room's price minus its
// centerPercentage as a decimal text, or nothing when either is not a number.
std::optional<std::string> ordinaryTeacherShare(const Room& room);

// One row of the room screen's table.
struct SessionRow {
  std::string name;
  std::string id;
  std::string phone;
  std::string parent;
  std::string price;
  std::string mark;
  std::string note;
  std::string centerPrice;
  std::string mrPrice;
};

struct SessionWalk {
  std::vector<SessionRow> rows;           // one per entry, in the map's order
  std::array<int, 5> noteCounts{};        // per special note, in specialNotes() order
  std::string feeTotal = "0";             // the sum of the entries' fees
  std::string storeError;                 // why storing a marked student failed, or ""
};

// The table walk. Sets the room's `centerTotal` and `mrTotal` (in memory:
// they are stored with the room the next time it is stored): an ordinary
// entry adds the room's shares, an entry with one of the five notes its own
// "centerPrice" (0 when it has none) and "mrPrice"; an entry with an unknown
// note, or without a fee, adds nothing. Amounts that are not numbers count as 0. A "مؤجل"
// entry gets its owed line (once, however often the session is walked) and
// a "قديم" entry settles the student's open lines (classes/rooms/owed_lines.h),
// the student stored under its phone owing the open lines' sum when that
// changes it (starting from the student as stored, so later changes to the
// record are kept). A failure to store one is noted in `storeError`; the
// walk goes on.
SessionWalk walkSession(Room& room, const Clock& clock = Clock());

}  // namespace ordavo
