// Checking a walked field's shape against what its type wants.
#include "adapters/field_wants.h"

#include "adapters/record_tag.h"

namespace ordavo::adapters {

bool fits(const store::Reader::Shape& s, FieldWant f, const store::TypeRegistry& registry) {
  using namespace store;
  // A wanted tag of 0 matches nothing, so a record type without an exact tag is refused.
  const auto isRecordTag = [](std::uint8_t tag, std::uint8_t wanted) {
    return wanted != 0 && tag == wanted;
  };
  if (s.tag == kTagNull) return f.optional || f.want == Want::Any;
  switch (f.want) {
    case Want::Any:
      return true;
    case Want::Text:
      return s.tag == kTagText;
    case Want::Bool:
      return s.tag == kTagBool;
    case Want::Real:
      return s.tag == kTagReal;
    case Want::DateTime:
      return s.tag == kTagDateTime;
    case Want::Map:
      return s.tag == kTagMap;
    case Want::Texts:
      // An empty general list has no item whose tag could be wrong, so a count of 0 passes without
      // looking at itemTag.
      return s.tag == kTagTextList || (s.tag == kTagList && (s.count == 0 || s.itemTag == kTagText));
    case Want::StageCounts:
      return s.tag == kTagMap && (s.count == 0 || (s.keyTag == kTagText && s.itemTag == kTagInt));
    case Want::Buyers:
      return s.tag == kTagMap &&
             (s.count == 0 ||
              (s.keyTag == kTagText && isRecordTag(s.itemTag, exactTag<Student>(registry))));
    case Want::Teacher:
      return isRecordTag(s.tag, exactTag<Teacher>(registry));
    case Want::Package:
      return isRecordTag(s.tag, exactTag<Package>(registry));
  }
  return false;
}

// Peeks at each tag before consuming it, so a key or value that is not text can be turned down and
// the map handed back whole.
bool skipTextMap(store::Reader& r) {
  using namespace store;
  const std::uint8_t* start = r.position();
  r.readByte();
  const std::uint32_t n = r.readUint32();
  // Each key and value takes at least its tag byte, so a count of 1,000 needs 2,000 bytes or more.
  r.need(std::size_t(n) * 2);
  r.enterNested();
  // Counts in 64 bits because doubling can overflow 32: with n at 2^31, the product would wrap to
  // 0 and the loop would skip nothing.
  for (std::uint64_t i = 0; i < 2 * std::uint64_t{n}; ++i) {
    if (r.peekByte() != kTagText) {
      r.leaveNested();
      r.rewind(start);
      return false;
    }
    skipText(r);
  }
  r.leaveNested();
  return true;
}

}  // namespace ordavo::adapters
