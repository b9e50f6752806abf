// One amount a student owes for a deferred attendance, as the owed box keeps
// it: a map of named texts, so a line written by a later desk with more
// fields still reads here (and the other way round).
#pragma once

#include <optional>
#include <string>

#include "store/value.h"

namespace ordavo {

struct OwedLine {
  std::string phone;    // the student's key in the students box
  std::string cardId;
  std::string name;     // the student's name when deferred
  std::string room;
  std::string teacher;
  std::string stage;
  std::string session;  // the session as the desk names it: room, teacher, stage, date
  std::string amount;   // a decimal text
  std::string date;     // "yyyy-MM-dd" of the deferral; "" for a debt stored before lines
  std::string since;    // "yyyy-MM-ddThh:mm:ss" of the deferred attendance; "" when unknown
  std::string paidOn;   // "yyyy-MM-dd hh:mm:ss" when settled; "" while open
  std::string paidIn;   // the session the settling attendance was in
  std::string paidBy;   // the settling attendance: room, "|", card id, "|", its stamp

  bool open() const { return paidOn.empty(); }
  bool operator==(const OwedLine&) const = default;
};

// The stored layout: a map from the field names above to texts.
store::Value owedLineValue(const OwedLine& line);
// A stored line, or nothing when the value is not one (no map, or without
// a phone); a missing field reads as "".
std::optional<OwedLine> owedLineFrom(const store::Value& value);

// The keys of the owed box. A line: the phone, "|", the room, "|", the card
// id, "|", `since` (the deferred attendance's stamp), so walking the same
// session again finds the same key; a debt stored before lines: the phone and
// "|-". The last reminder sent to a student's parent: "reminded|" and the
// phone, holding the text "yyyy-MM-dd".
std::string owedLineKey(const OwedLine& line);
std::string owedLinesPrefix(const std::string& phone);
std::string reminderKey(const std::string& phone);
inline constexpr const char* kEarlierDebtMark = "-";

}  // namespace ordavo
