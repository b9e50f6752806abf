// A body's stored fields as a list, and the shared field writers.
#include "adapters/fields.h"

namespace ordavo {

// Keeps pairs in stored order, repeats and unknown numbers included; Fields sorts those out later.
FieldList readFieldList(store::Reader& r) {
  const int n = r.readByte();
  FieldList fields;
  fields.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Read in its own statement because the evaluation order of function arguments is not fixed,
    // and the number precedes its value in the bytes.
    int no = r.readByte();
    fields.emplace_back(no, r.readValue());
  }
  return fields;
}

namespace adapters {

void writeTexts(store::Writer& w, int no, const StringList& l) {
  w.writeByte(static_cast<std::uint8_t>(no));
  w.writeTextList(l, l.form == ListForm::General);
}

// Emits the map's tag, count and pairs directly, in the layout AsWritten walks for Want::Buyers.
void writeBuyers(store::Writer& w, int no,
                 const std::vector<std::pair<std::string, Student>>& buyers) {
  w.writeByte(static_cast<std::uint8_t>(no));
  w.writeByte(store::kTagMap);
  w.writeUint32(static_cast<std::uint32_t>(buyers.size()));
  for (const auto& [stamp, student] : buyers) {
    w.writeText(stamp);
    w.writeRecord(student);
  }
}

}  // namespace adapters
}  // namespace ordavo
