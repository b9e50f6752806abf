// The Teacher record: its stored layout, written and read. Rooms, books,
// online codes and ledger entries hold copies of it.
#include "adapters/record_walk.h"

namespace ordavo {

using adapters::Fields;
using store::Writer;

namespace {

// An absent list is stored as null and a present but empty one as a list, so the two stay distinct
// when read back.
void writeOptionalTexts(Writer& w, int no, const std::optional<StringList>& l) {
  if (l) {
    adapters::writeTexts(w, no, *l);
  } else {
    w.writeField(no, store::Value());
  }
}

// Writes the map by hand, straight from the pairs: field number, map tag, 32-bit entry count, then
// each text and its number. Two pairs A=3 and B=5 give the count 2 followed by A, 3, B, 5, so
// insertion order is kept.
void writeStageCounts(Writer& w, int no, const StageCounts& counts) {
  w.writeByte(static_cast<std::uint8_t>(no));
  w.writeByte(store::kTagMap);
  w.writeUint32(static_cast<std::uint32_t>(counts.size()));
  for (const auto& [stage, count] : counts) {
    w.writeText(stage);
    w.writeInt(count);
  }
}

}  // namespace

template <>
void TeacherAdapter::writeBody(Writer& w, const Teacher& t) {
  w.writeFieldCount(Teacher::kFieldCount);
  w.writeTextField(0, t.name);
  w.writeTextField(1, t.subjects);
  adapters::writeTexts(w, 2, t.grades);
  writeStageCounts(w, 3, t.stageCounts);
  adapters::writeTexts(w, 4, t.extras);
  writeOptionalTexts(w, 5, t.sessions);
}

template <>
Teacher TeacherAdapter::fromFields(FieldList list) {
  Fields<Teacher::kFieldCount> f(list, "Teacher");
  Teacher t;
  t.name = f.text(0, "name");
  t.subjects = f.text(1, "subjects");
  t.grades = f.texts(2, "grades");
  t.stageCounts = f.stageCounts(3, "stageCounts");
  t.extras = f.texts(4, "extras");
  t.sessions = f.optionalTexts(5, "sessions");
  return t;
}

// Relies on the fast walk having accepted the body, and must follow the field order of
// writeBody().
void adapters::WrittenReader::readAsWritten(Teacher& t) {
  next();
  next(), t.name = text();
  next(), t.subjects = text();
  next(), t.grades = texts();
  next(), t.stageCounts = stageCounts();
  next(), t.extras = texts();
  next();
  // Null leaves sessions empty, as in ledger copies.
  if (isNull()) {
    next();
  } else {
    t.sessions = texts();
  }
}

template class RecordAdapter<Teacher>;

}  // namespace ordavo
