/*
 * Turns an owed line into a map of named texts and back through one table of members, so both
 * directions agree on the names, and builds the keys for lines and reminders.
 */
#include "adapters/owed_line.h"

#include <array>
#include <utility>

namespace ordavo {

using store::Value;

namespace {

using Field = std::pair<const char*, std::string OwedLine::*>;
constexpr std::array<Field, 13> kFields = {{
    {"phone", &OwedLine::phone},     {"cardId", &OwedLine::cardId},   {"name", &OwedLine::name},
    {"room", &OwedLine::room},       {"teacher", &OwedLine::teacher}, {"stage", &OwedLine::stage},
    {"session", &OwedLine::session}, {"amount", &OwedLine::amount},   {"date", &OwedLine::date},
    {"since", &OwedLine::since},     {"paidOn", &OwedLine::paidOn},   {"paidIn", &OwedLine::paidIn},
    {"paidBy", &OwedLine::paidBy},
}};

}  // namespace

Value owedLineValue(const OwedLine& line) {
  store::Map m;
  m.reserve(kFields.size());
  for (const auto& [name, field] : kFields) m.emplace_back(Value(name), Value(line.*field));
  return Value(std::move(m));
}

std::optional<OwedLine> owedLineFrom(const Value& value) {
  if (!value.isMap()) return std::nullopt;
  OwedLine line;
  for (const auto& [name, field] : kFields) {
    const Value* v = value.find(name);
    // A name that is missing or holds no text leaves its member empty instead of failing the whole
    // line.
    if (v && v->isText()) line.*field = v->asText();
  }
  if (line.phone.empty()) return std::nullopt;
  return line;
}

// The closing bar keeps a search for phone 12 from matching the keys of phone 123.
std::string owedLinesPrefix(const std::string& phone) { return phone + "|"; }

std::string owedLineKey(const OwedLine& line) {
  // Both must be empty: a line with room A and card 7 but no stamp still gets the long form,
  // 12|A|7|.
  if (line.since.empty() && line.room.empty()) return owedLinesPrefix(line.phone) + kEarlierDebtMark;
  return owedLinesPrefix(line.phone) + line.room + "|" + line.cardId + "|" + line.since;
}

std::string reminderKey(const std::string& phone) { return "reminded|" + phone; }

}  // namespace ordavo
