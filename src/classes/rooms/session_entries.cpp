/*
 * Reads the loosely typed attendance maps of a room and folds them, in one pass, into table rows,
 * note counts, money totals and owed lines. entryText does the reading of text and numbers, and
 * the note, fee and share lookups go through it. walkSession sums into locals and then overwrites
 * the room's totals, so walking again does not add twice; Sessions::endSession relies on this, as
 * it walks and then submitRoom walks once more. Failures to mark a student come back as text in
 * storeError, and the caller decides whether to refuse.
 */
#include "classes/rooms/session_entries.h"

#include <optional>

#include <algorithm>
#include <exception>

#include "classes/common/decimal_text.h"
#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/rooms/owed_lines.h"

namespace ordavo {

using store::Key;
using store::Value;

// A note's position here is its index into SessionWalk::noteCounts, so the order and the size of
// both arrays have to change together.
const std::array<std::string_view, 5>& specialNotes() {
  static const std::array<std::string_view, 5> notes = {kNoteAdministration, kNoteDiscounted,
                                                        kNoteTwin, kNoteDeferred, kNoteOld};
  return notes;
}

const std::array<std::string_view, 3>& roomScreenNotes() {
  static const std::array<std::string_view, 3> notes = {kNoteAdministration, kNoteDiscounted,
                                                        kNoteTwin};
  return notes;
}

std::string cardIdOf(const Value& key) {
  if (key.isText()) return key.asText();
  if (key.isInt()) return std::to_string(key.asInt());
  return "";
}

// Compares text keys alone and returns the first match. The pointer leads into room.attendance and
// holds until that map is changed.
const Value* attendanceEntry(const Room& room, std::string_view cardId) {
  for (const auto& [key, entry] : room.attendance) {
    if (key.isText() && key.asText() == cardId) return &entry;
  }
  return nullptr;
}

std::optional<std::string> entryText(const Value& entry, std::string_view key) {
  if (!entry.isMap()) return std::nullopt;
  const Value* v = entry.find(key);
  if (!v) return std::nullopt;
  if (v->isText()) return v->asText();
  if (v->isInt()) return std::to_string(v->asInt());
  if (v->isReal()) return formatDecimal(v->asReal());
  return std::nullopt;
}

const Student* entryStudent(const Value& entry) {
  if (!entry.isMap()) return nullptr;
  const Value* v = entry.find("student");
  return v ? v->record<Student>() : nullptr;
}

std::string entryNote(const Value& entry) { return entryText(entry, "Note").value_or(""); }

std::string entryPrice(const Value& entry) { return entryText(entry, "price").value_or(""); }

std::string delayedLine(const Student& student) {
  if (!student.isDelayed()) return "";
  return student.name + " has " + student.delayedAmount.value_or("0") + " EGP Delayed";
}

// The fee is compared with the price as text, not as a number: with a room price of "50.0", a
// typed "50" is OtherFee.
FeeKind judgeFee(const Room& room, std::string_view fee) {
  if (!isWholeNumber(fee)) return FeeKind::NotANumber;
  return fee == room.price ? FeeKind::RoomFee : FeeKind::OtherFee;
}

// A price of "50" and a centerPercentage of "15" give 35: the share is an amount taken off, not a
// percentage.
std::optional<std::string> ordinaryTeacherShare(const Room& room) {
  const auto price = parseDecimal(room.price);
  const auto share = parseDecimal(room.centerPercentage);
  if (!price || !share) return std::nullopt;
  return formatDecimal(*price - *share);
}

namespace {

double amountOr0(const std::optional<std::string>& text) {
  return text ? parseDecimal(*text).value_or(0.0) : 0.0;
}

// Adds the deferred entry's owed line, or settles the student's open lines
// for the settling note, and sets `stored` when that stored anything.
// Returns why storing failed, or "".
std::string markOwing(const Student& attended, const Room& room, const Value& entry, bool deferred,
                      const Clock& clock, bool& stored) {
  const std::string takenAt = entryText(entry, kEntryTakenAt).value_or("");
  try {
    // `stored` is set but not cleared here, so one flag gathers the result over all entries of the
    // walk.
    if (deferred ? addDeferredLine(attended, room, takenAt, clock)
                 : settleOwedLines(attended, room, takenAt, clock))
      stored = true;
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

SessionWalk walkSession(Room& room, const Clock& clock) {
  SessionWalk walk;
  const double roomPrice = parseDecimal(room.price).value_or(0.0);
  const double roomShare = parseDecimal(room.centerPercentage).value_or(0.0);
  double center = 0, teacher = 0, fees = 0;
  bool shared = false;  // some entry added to the shares
  const auto& notes = specialNotes();
  // The students marked owing are stored together, in one desk action.
  std::optional<DeskAction> marking;
  bool marked = false;
  for (const auto& [key, entry] : room.attendance) {
    const std::string note = entryNote(entry);
    const std::string price = entryPrice(entry);
    fees += parseDecimal(price).value_or(0.0);
    // Nothing was paid for an entry without a fee: it adds to no total.
    const bool paid = !price.empty();
    SessionRow row;
    if (const Student* s = entryStudent(entry)) {
      row.name = s->name;
      row.phone = s->phone;
      row.parent = s->parrentPhone;
    }
    row.id = cardIdOf(key);
    row.price = price;
    row.mark = entryText(entry, "mark").value_or("");
    row.note = note;
    // This comes before the note is looked at: a deferred entry without a fee is not counted under
    // its note and marks nobody. A fee of "0" is text and counts as paid.
    if (!paid) {
      row.centerPrice = "0";
    } else if (note.empty()) {
      // With a price of 50 and a share of 15, three ordinary entries add 45 to the center and 105
      // to the teacher.
      shared = true;
      center += roomShare;
      teacher += roomPrice - roomShare;
      row.centerPrice = room.centerPercentage;
      row.mrPrice = ordinaryTeacherShare(room).value_or("");
    } else {
      // An unknown note is not found here: its row still shows its own amounts, but they stay out
      // of the shares and the counts.
      const auto at = std::find(notes.begin(), notes.end(), note);
      const auto centerPrice = entryText(entry, "centerPrice");
      const auto mrPrice = entryText(entry, "mrPrice");
      if (at != notes.end()) {
        const Student* s = entryStudent(entry);
        if (s && (note == kNoteDeferred || note == kNoteOld)) {
          // Opened at the first entry that needs it, so a session without deferred or old notes
          // makes no action.
          if (!marking) marking.emplace();
          std::string failed = markOwing(*s, room, entry, note == kNoteDeferred, clock, marked);
          // Keeps the first failure; later ones do not replace it.
          if (walk.storeError.empty()) walk.storeError = std::move(failed);
        }
        ++walk.noteCounts[static_cast<std::size_t>(at - notes.begin())];
        shared = true;
        center += amountOr0(centerPrice);
        teacher += amountOr0(mrPrice);
      }
      row.centerPrice = centerPrice.value_or("0");
      row.mrPrice = mrPrice.value_or("");
    }
    walk.rows.push_back(std::move(row));
  }
  // Totals start from the text "0" and each entry adds to it, so a sum is a
  // decimal text ("40.0") and nothing added leaves "0".
  room.centerTotal = shared ? formatDecimal(center) : "0";
  room.mrTotal = shared ? formatDecimal(teacher) : "0";
  if (!room.attendance.empty()) walk.feeTotal = formatDecimal(fees);
  // Commits even when one student failed, keeping the others' marks. walkInAction in rooms.cpp
  // then throws on storeError, which leaves its caller's enclosing action uncommitted.
  if (marking) {
    try {
      marking->commit();
      // A commit that throws skips this, so the screens are told just of marks that went through.
      if (marked) DeskChanges::tell(Change::Students | Change::Owed);
    } catch (const std::exception& e) {
      if (walk.storeError.empty()) walk.storeError = e.what();
    }
  }
  return walk;
}

}  // namespace ordavo
