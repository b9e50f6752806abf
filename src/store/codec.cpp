/*
 * Turns values and keys into bytes and back, each value being a tag byte followed by a body whose
 * layout the tag decides. Writing and reading are two halves of one format, so a change to a body
 * on one side needs the same change in the decoding path and in the skipping path. Lists, maps and
 * records recurse, and both reading paths count that nesting in one shared depth so that hostile
 * or damaged input cannot recurse without bound. Records go through the registry, which finds an
 * adapter by object when writing and by type id when reading. Errors are thrown as StoreError,
 * possibly after part of a value has been written or consumed.
 */
#include "store/codec.h"

#include <cmath>
#include <cstring>

namespace ordavo::store {

namespace {

constexpr int kMaxDepth = Reader::kMaxNesting;

// Shared by readValue() and skipRecord(), so that decoding and skipping refuse an unknown tag with
// the same text.
std::string unknownTypeIdMessage(int tag) {
  return "Cannot read, unknown typeId: " + std::to_string(tag) +
         ". Did you forget to register an adapter?";
}

}  // namespace

// ---- Writer ----

void Writer::writeUint32(std::uint32_t v) {
  // Least significant byte first, whatever the machine's own order: 0x01020304 is written as 04 03
  // 02 01.
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16),
                        static_cast<unsigned char>(v >> 24)};
  writeRaw(b, 4);
}

void Writer::writeDouble(double d) {
  std::uint64_t bits;
  // The bit pattern is copied, not converted, and then shifted out lowest byte first; 1.0
  // (0x3FF0000000000000) becomes six zero bytes, then F0 3F.
  std::memcpy(&bits, &d, 8);
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
  writeRaw(b, 8);
}

// A kind byte comes first: 0 is followed by a four-byte integer, 1 by a one-byte length and the
// text. The integer 5 gives 00 05 00 00 00, and the text "ab" gives 01 02 61 62. The length has a
// single byte, hence the limit of 255, which is tested before the kind byte goes out.
void Writer::writeKey(const Key& key) {
  if (key.isInt()) {
    writeByte(0);
    writeUint32(key.asInt());
    return;
  }
  const std::string& s = key.asText();
  if (s.size() > 255) {
    throw StoreError("Text keys may hold at most 255 UTF-8 bytes; this one holds " +
                     std::to_string(s.size()) + ".");
  }
  writeByte(1);
  writeByte(static_cast<std::uint8_t>(s.size()));
  writeRaw(s.data(), s.size());
}

// Length and text without a tag, for places where the tag is already known, such as the items of a
// text list.
void Writer::writeTextBody(std::string_view s) {
  if (s.size() > 0xFFFFFFFFu) throw StoreError("Text is too long to store.");
  writeUint32(static_cast<std::uint32_t>(s.size()));
  writeRaw(s.data(), s.size());
}

void Writer::writeText(std::string_view s) {
  writeByte(kTagText);
  writeTextBody(s);
}

// Integers share the eight-byte double layout, so they are exact up to 2^53 in magnitude; beyond
// that the nearest double is stored.
void Writer::writeInt(std::int64_t i) {
  writeByte(kTagInt);
  writeDouble(static_cast<double>(i));
}

namespace {
// Counts take 32 bits in the format; without this test the cast would keep only the low bits and
// the stored count would disagree with the elements after it.
std::uint32_t countOf(std::size_t n) {
  if (n > 0xFFFFFFFFu) throw StoreError("List is too long to store.");
  return static_cast<std::uint32_t>(n);
}
}  // namespace

// With `general` each item carries its own text tag and the result reads back as a List of text
// values; otherwise the list tag covers all items and it reads back as a TextList. One item "a"
// therefore takes one byte more in the general form.
void Writer::writeTextList(const std::vector<std::string>& items, bool general) {
  writeByte(general ? kTagList : kTagTextList);
  writeUint32(countOf(items.size()));
  for (const auto& s : items) {
    if (general) {
      writeText(s);
    } else {
      writeTextBody(s);
    }
  }
}

void Writer::writeRecord(const Record& r) {
  const TypeAdapter* adapter = registry_.forRecord(r);
  if (!adapter) {
    throw StoreError("Cannot write, unknown type: " + recordTypeName(r) +
                     ". Did you forget to register an adapter?");
  }
  // The type id is folded into the tag, and the readers subtract kTagFirstRecord to get it back.
  // The adapter then writes the body through this same Writer.
  writeByte(static_cast<std::uint8_t>(kTagFirstRecord + adapter->typeId()));
  adapter->write(*this, r);
}

// Containers write their tag and count before their elements, so when an element cannot be stored
// the bytes before it have already been written and the caller must discard them.
void Writer::writeValue(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      writeByte(kTagNull);
      return;
    case Kind::Int:
      writeByte(kTagInt);
      writeDouble(static_cast<double>(v.asInt()));
      return;
    case Kind::Real:
      writeByte(kTagReal);
      writeDouble(v.asReal());
      return;
    case Kind::Bool:
      writeByte(kTagBool);
      writeByte(v.asBool() ? 1 : 0);
      return;
    case Kind::Text:
      writeText(v.asText());
      return;
    case Kind::Bytes: {
      const auto& b = v.asBytes();
      writeByte(kTagBytes);
      writeUint32(countOf(b.size()));
      writeRaw(b.data(), b.size());
      return;
    }
    case Kind::IntList:
      writeByte(kTagIntList);
      writeUint32(countOf(v.asIntList().size()));
      for (auto i : v.asIntList()) writeDouble(static_cast<double>(i));
      return;
    case Kind::RealList:
      writeByte(kTagRealList);
      writeUint32(countOf(v.asRealList().size()));
      for (auto d : v.asRealList()) writeDouble(d);
      return;
    case Kind::BoolList:
      writeByte(kTagBoolList);
      writeUint32(countOf(v.asBoolList().size()));
      for (bool b : v.asBoolList()) writeByte(b ? 1 : 0);
      return;
    case Kind::TextList:
      writeByte(kTagTextList);
      writeUint32(countOf(v.asTextList().size()));
      for (const auto& s : v.asTextList()) writeTextBody(s);
      return;
    case Kind::List:
      writeByte(kTagList);
      writeUint32(countOf(v.asList().size()));
      for (const auto& e : v.asList()) writeValue(e);
      return;
    case Kind::Map:
      writeByte(kTagMap);
      writeUint32(countOf(v.asMap().size()));
      // Keys and values alternate in the order the map holds them; nothing is sorted and duplicate
      // keys are not looked for.
      for (const auto& [k, e] : v.asMap()) {
        writeValue(k);
        writeValue(e);
      }
      return;
    case Kind::DateTime:
      writeByte(kTagDateTime);
      writeDouble(static_cast<double>(v.asDateTime().millis));
      writeByte(v.asDateTime().utc ? 1 : 0);
      return;
    case Kind::DateTimeNoTz:
      writeByte(kTagDateTimeNoTz);
      writeDouble(static_cast<double>(v.asDateTimeNoTz().millis));
      return;
    case Kind::BigInt: {
      const auto& d = v.asBigInt().digits;
      // The digit count is stored in one byte, so 255 digits is the most that fits.
      if (d.size() > 255) throw StoreError("Big integer has too many digits to store.");
      writeByte(kTagBigInt);
      writeByte(static_cast<std::uint8_t>(d.size()));
      writeRaw(d.data(), d.size());
      return;
    }
    case Kind::Record:
      writeRecord(v.asRecord());
      return;
  }
}

// ---- Reader ----

void Reader::notEnoughBytes() { throw StoreError("Not enough bytes available."); }
void Reader::nestedTooDeep() { throw StoreError("Value nesting is too deep."); }

void Reader::invalidInteger() { throw StoreError("Invalid integer value."); }

std::string Reader::readTextBody() {
  std::uint32_t n = readUint32();
  // The length comes from the input, so it is checked before the copy is made.
  need(n);
  std::string s(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return s;
}

Key Reader::readKey() {
  std::uint8_t type = readByte();
  if (type == 0) return Key(readUint32());
  if (type == 1) {
    std::uint8_t n = readByte();
    need(n);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return Key(std::move(s));
  }
  throw StoreError("Unsupported key type. Frame might be corrupted.");
}

// Consumes exactly one value and leaves p_ on the byte after it. A throw does not wind back p_ or
// depth_, so this Reader should not be used further after one.
Value Reader::readValue() {
  std::uint8_t tag = readByte();
  switch (tag) {
    case kTagNull:
      return Value();
    case kTagInt:
      return Value(readIntBody());
    case kTagReal:
      return Value(readDouble());
    case kTagBool:
      return Value(readByte() != 0);
    case kTagText:
      return Value(readTextBody());
    case kTagBytes: {
      std::uint32_t n = readUint32();
      need(n);
      Bytes b(p_, p_ + n);
      p_ += n;
      return Value(std::move(b));
    }
    case kTagIntList: {
      std::uint32_t n = readUint32();
      // Checked before reserve(), so a damaged count fails here instead of asking for a huge
      // allocation. The count is widened before multiplying so the product is not computed in 32
      // bits, where 0x20000000 * 8 would wrap to 0.
      need(std::size_t(n) * 8);
      IntList l;
      l.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) l.push_back(readIntBody());
      return Value(std::move(l));
    }
    case kTagRealList: {
      std::uint32_t n = readUint32();
      need(std::size_t(n) * 8);
      RealList l;
      l.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) l.push_back(readDouble());
      return Value(std::move(l));
    }
    case kTagBoolList: {
      std::uint32_t n = readUint32();
      need(n);
      BoolList l;
      l.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) l.push_back(readByte() != 0);
      return Value(std::move(l));
    }
    case kTagTextList: {
      std::uint32_t n = readUint32();
      // Only a lower bound: even an empty text takes its four length bytes, so three items need at
      // least 12. readTextBody() checks each text itself.
      need(std::size_t(n) * 4);
      TextList l;
      l.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) l.push_back(readTextBody());
      return Value(std::move(l));
    }
    case kTagList:
    case kTagMap: {
      std::uint32_t n = readUint32();
      need(std::size_t(n) * (tag == kTagMap ? 2 : 1));  // every value takes a tag byte
      // A container at depth kMaxDepth is still accepted and one inside it is refused. Records
      // count towards the same limit.
      if (++depth_ > kMaxDepth) throw StoreError("Value nesting is too deep.");
      Value result;
      if (tag == kTagList) {
        List l;
        l.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) l.push_back(readValue());
        result = Value(std::move(l));
      } else {
        Map m;
        m.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          // Two separate statements fix the order of the reads; as arguments of one call they
          // could be evaluated value first.
          Value k = readValue();
          Value v = readValue();
          m.emplace_back(std::move(k), std::move(v));
        }
        result = Value(std::move(m));
      }
      --depth_;
      return result;
    }
    case kTagDateTimeNoTz:
      return Value(DateTimeNoTz{readIntBody()});
    case kTagBigInt: {
      std::uint8_t n = readByte();
      need(n);
      BigInt b{std::string(reinterpret_cast<const char*>(p_), n)};
      p_ += n;
      return Value(std::move(b));
    }
    case kTagDateTime: {
      std::int64_t ms = readIntBody();
      bool utc = readByte() != 0;
      return Value(DateTime{ms, utc});
    }
    default:
      break;
  }
  if (tag >= kTagFirstRecord) {
    const TypeAdapter* adapter = registry_.byTypeId(tag - kTagFirstRecord);
    if (adapter) {
      if (++depth_ > kMaxDepth) throw StoreError("Value nesting is too deep.");
      auto rec = adapter->read(*this);
      --depth_;
      return Value(std::move(rec));
    }
  }
  throw StoreError(unknownTypeIdMessage(tag));
}

// The view points into the bytes being read and copies nothing, so it must not outlive them.
std::string_view Reader::readTextView() {
  std::uint32_t n = readUint32();
  need(n);
  std::string_view s(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return s;
}

namespace {
// Once `seen` is kMixed it stays so: tags Int, Int, Text give Int, Int, kMixed, and a later tag
// cannot undo that.
void noteTag(std::uint8_t& seen, std::uint8_t tag, bool first) {
  if (first) {
    seen = tag;
  } else if (seen != tag) {
    seen = Reader::Shape::kMixed;
  }
}
}  // namespace

// Mirrors readValue() step for step; the loader relies on both accepting and
// refusing the same bytes with the same error.
std::uint8_t Reader::skipValue(Shape* shape) {
  const std::uint8_t tag = readByte();
  // Set before the body is read, so an empty container keeps kTagNull as its item tag; only the
  // count tells it from a container of nulls.
  if (shape) *shape = Shape{tag, 0, kTagNull, kTagNull};
  switch (tag) {
    case kTagNull:
      return tag;
    case kTagInt:
    case kTagDateTimeNoTz:
      // Read and dropped, not stepped over, so that an integer readValue() would refuse is refused
      // here too.
      readIntBody();
      return tag;
    case kTagReal:
      need(8);
      p_ += 8;
      return tag;
    case kTagBool:
      readByte();
      return tag;
    case kTagText:
    case kTagBytes: {
      std::uint32_t n = readUint32();
      need(n);
      p_ += n;
      // For text and bytes the count is a number of bytes; for lists it is elements, and for maps
      // it is pairs.
      if (shape) shape->count = n;
      return tag;
    }
    case kTagIntList: {
      std::uint32_t n = readUint32();
      need(std::size_t(n) * 8);
      for (std::uint32_t i = 0; i < n; ++i) readIntBody();
      if (shape) shape->count = n;
      return tag;
    }
    case kTagRealList: {
      std::uint32_t n = readUint32();
      need(std::size_t(n) * 8);
      p_ += std::size_t(n) * 8;
      if (shape) shape->count = n;
      return tag;
    }
    case kTagBoolList: {
      std::uint32_t n = readUint32();
      need(n);
      p_ += n;
      if (shape) shape->count = n;
      return tag;
    }
    case kTagTextList: {
      std::uint32_t n = readUint32();
      need(std::size_t(n) * 4);
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t m = readUint32();
        need(m);
        p_ += m;
      }
      if (shape) shape->count = n;
      return tag;
    }
    case kTagList:
    case kTagMap: {
      std::uint32_t n = readUint32();
      need(std::size_t(n) * (tag == kTagMap ? 2 : 1));
      if (++depth_ > kMaxDepth) throw StoreError("Value nesting is too deep.");
      if (shape) shape->count = n;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (tag == kTagMap) {
          // Nested values are skipped without a shape, so only the outermost container is
          // described, by the tags of its direct children.
          std::uint8_t k = skipValue();
          if (shape) noteTag(shape->keyTag, k, i == 0);
        }
        std::uint8_t v = skipValue();
        if (shape) noteTag(shape->itemTag, v, i == 0);
      }
      --depth_;
      return tag;
    }
    case kTagBigInt: {
      std::uint8_t n = readByte();
      need(n);
      p_ += n;
      return tag;
    }
    case kTagDateTime:
      readIntBody();
      readByte();
      return tag;
    default:
      break;
  }
  // Throws unless the tag belongs to a registered record type, so the return below is reached only
  // after a record was skipped.
  skipRecord(tag);
  return tag;
}

void Reader::skipRecord(std::uint8_t tag) {
  if (tag >= kTagFirstRecord) {
    const TypeAdapter* adapter = registry_.byTypeId(tag - kTagFirstRecord);
    if (adapter) {
      if (++depth_ > kMaxDepth) throw StoreError("Value nesting is too deep.");
      // The adapter's skip() has to consume exactly the bytes its read() would, or the value after
      // this record would start at the wrong byte.
      adapter->skip(*this);
      --depth_;
      return;
    }
  }
  throw StoreError(unknownTypeIdMessage(tag));
}

// ---- TypeRegistry ----

void TypeRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
  int id = adapter->typeId();
  // The id indexes byId_ directly and is added to a tag byte when writing, so it is bounded before
  // either use.
  if (id < 0 || id > kMaxTypeId) {
    throw StoreError("TypeId " + std::to_string(id) + " not allowed.");
  }
  if (byId_[id]) {
    throw StoreError("There is already a TypeAdapter for typeId " + std::to_string(id) + ".");
  }
  // The copy must come before the move on the next line, which empties `adapter`. byId_ serves
  // lookups when reading; ordered_ keeps registration order for forRecord().
  byId_[id] = adapter;
  ordered_.push_back(std::move(adapter));
}

// The range tests come first and guard the array access; byTypeId() relies on this for ids taken
// from the input.
bool TypeRegistry::isRegistered(int typeId) const {
  return typeId >= 0 && typeId <= kMaxTypeId && byId_[typeId] != nullptr;
}

const TypeAdapter* TypeRegistry::byTypeId(int typeId) const {
  return isRegistered(typeId) ? byId_[typeId].get() : nullptr;
}

const TypeAdapter* TypeRegistry::forRecord(const Record& r) const {
  // An adapter for the record's exact type wins, even if one that also accepts the record was
  // registered earlier, as an adapter for a base type might be.
  for (const auto& a : ordered_) {
    if (a->type() == typeid(r) && a->isInstance(r)) return a.get();
  }
  // With no exact match, the first registered adapter that accepts the record is used, so here
  // registration order decides.
  for (const auto& a : ordered_) {
    if (a->isInstance(r)) return a.get();
  }
  return nullptr;
}

}  // namespace ordavo::store
