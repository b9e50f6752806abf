// Byte-level encoding of keys and values, and the registry of record types.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <functional>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "store/error.h"
#include "store/key.h"
#include "store/value.h"

namespace ordavo::store {

class TypeRegistry;

// Value tags of the file format.
enum Tag : std::uint8_t {
  kTagNull = 0,
  kTagInt = 1,
  kTagReal = 2,
  kTagBool = 3,
  kTagText = 4,
  kTagBytes = 5,
  kTagIntList = 6,
  kTagRealList = 7,
  kTagBoolList = 8,
  kTagTextList = 9,
  kTagList = 10,
  kTagMap = 11,
  kTagDateTimeNoTz = 16,
  kTagBigInt = 17,
  kTagDateTime = 18,
  kTagFirstRecord = 32,
};

inline constexpr int kMaxTypeId = 223;

// Little-endian numbers at a place known to hold them: nothing is checked.
// Reader checks that the bytes remain and then reads with these; code that
// checks its bounds itself (frame scans, walks over whole record bodies)
// reads with them directly.
inline std::uint32_t uint32At(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline std::uint64_t uint64At(const std::uint8_t* p) {
  // One load where the machine is little-endian (a byte loop is not always
  // merged into one, as inside another loop).
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  } else {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}
inline double doubleAt(const std::uint8_t* p) { return std::bit_cast<double>(uint64At(p)); }

// Whether a stored integer's double is one the store can have written:
// integers travel as doubles, so anything outside int64's range (or NaN)
// is not an integer.
inline bool fitsInt64(double d) {
  return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

// Appends encoded bytes to a growing buffer.
class Writer {
 public:
  explicit Writer(const TypeRegistry& registry, std::string& out)
      : registry_(registry), out_(out) {}

  void writeByte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void writeUint32(std::uint32_t v);
  void writeDouble(double d);
  void writeKey(const Key& key);
  void writeValue(const Value& v);
  void writeRecord(const Record& r);

  // A record body's field header.
  void writeFieldCount(int n) { writeByte(static_cast<std::uint8_t>(n)); }
  void writeField(int fieldNo, const Value& v) {
    writeByte(static_cast<std::uint8_t>(fieldNo));
    writeValue(v);
  }
  // Writes a field holding a record without first wrapping it in a Value.
  void writeRecordField(int fieldNo, const Record& r) {
    writeByte(static_cast<std::uint8_t>(fieldNo));
    writeRecord(r);
  }
  void writeTextField(int fieldNo, std::string_view s) {
    writeByte(static_cast<std::uint8_t>(fieldNo));
    writeText(s);
  }

  void writeText(std::string_view s);  // tag and body
  void writeInt(std::int64_t i);       // tag and body
  // A list of texts as a typed text list (tag 9) or a general list (tag 10).
  void writeTextList(const std::vector<std::string>& items, bool general);
  void writeTextBody(std::string_view s);
  void writeBytes(const void* p, std::size_t n) { writeRaw(p, n); }

  std::string& buffer() { return out_; }

 private:
  void writeRaw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }

  const TypeRegistry& registry_;
  std::string& out_;
};

// Reads encoded bytes; every length is checked against the bytes that remain,
// so a damaged buffer fails with "Not enough bytes available." instead of
// reading past its end.
class Reader {
 public:
  Reader(const TypeRegistry& registry, const std::uint8_t* data, std::size_t size)
      : registry_(registry), p_(data), end_(data + size) {}

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  std::uint8_t readByte() {
    need(1);
    return *p_++;
  }
  std::uint32_t readUint32() {
    need(4);
    const std::uint32_t v = uint32At(p_);
    p_ += 4;
    return v;
  }
  double readDouble() {
    need(8);
    const double d = doubleAt(p_);
    p_ += 8;
    return d;
  }
  Key readKey();
  Value readValue();

  // What a skipped value looked like at its top level: enough for a record
  // adapter to check a field's kind without building the field.
  // skipValue() sets every member; Shape{} is no value at all.
  struct Shape {
    static constexpr std::uint8_t kMixed = 0xFF;
    std::uint8_t tag;
    std::uint32_t count;    // items of a list, entries of a map
    std::uint8_t itemTag;   // the tag of every general-list item or map value;
                            // kMixed when they differ
    std::uint8_t keyTag;    // the tag of every map key; kMixed likewise
  };

  // Walks over one value exactly as readValue() reads it: the same checks,
  // the same errors at the same place, the same bytes consumed, but nothing
  // is built. Records are walked by their adapter's skip(). Returns the tag.
  std::uint8_t skipValue(Shape* shape = nullptr);

  // A text body (length and bytes, no tag) as a view into the buffer.
  std::string_view readTextView();

  // Primitives for adapters that walk bodies themselves; each checks and
  // fails exactly as the same step of readValue() does.
  int peekByte() const { return p_ < end_ ? *p_ : -1; }  // -1 at the end
  void need(std::size_t n) const {
    if (remaining() < n) notEnoughBytes();
  }
  void skipBytes(std::size_t n) {
    need(n);
    p_ += n;
  }
  // An integer's body: a double that must hold a whole number in range.
  std::int64_t readIntBody() {
    const double d = readDouble();
    if (!fitsInt64(d)) invalidInteger();
    return static_cast<std::int64_t>(d);
  }
  // One level deeper into a list, map or record; fails past the nesting limit.
  void enterNested() {
    if (++depth_ > kMaxNesting) nestedTooDeep();
  }
  void leaveNested() { --depth_; }
  static constexpr int kMaxNesting = 256;

  // Where the reader stands, and how far it may read.
  const std::uint8_t* position() const { return p_; }
  const std::uint8_t* end() const { return end_; }
  // Goes back to a place the reader has passed, or on to one that an
  // adapter has checked up to.
  void rewind(const std::uint8_t* to) { p_ = to; }
  // How deep in lists, maps and records the reader stands.
  int depth() const { return depth_; }

  const TypeRegistry& registry() const { return registry_; }

 private:
  [[noreturn]] static void notEnoughBytes();
  [[noreturn]] static void nestedTooDeep();
  [[noreturn]] static void invalidInteger();
  std::string readTextBody();
  void skipRecord(std::uint8_t tag);

  const TypeRegistry& registry_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  int depth_ = 0;
};

// Writes and reads one record type. Two adapters are equal when they are of
// the same record type; an adapter hashes as its type id.
class TypeAdapter {
 public:
  virtual ~TypeAdapter() = default;
  virtual int typeId() const = 0;
  virtual const std::type_info& type() const = 0;
  // True when the record is a T or derives from it.
  virtual bool isInstance(const Record& r) const = 0;
  virtual void write(Writer& w, const Record& r) const = 0;
  virtual std::shared_ptr<Record> read(Reader& r) const = 0;
  // Walks over a body as read() would, failing exactly where read() fails,
  // without building the record. The default reads the record and drops it.
  virtual void skip(Reader& r) const { read(r); }

  bool operator==(const TypeAdapter& o) const { return type() == o.type(); }
};

struct TypeAdapterHash {
  std::size_t operator()(const TypeAdapter& a) const {
    return std::hash<int>()(a.typeId());
  }
};

class TypeRegistry {
 public:
  // Throws "TypeId N not allowed." or "There is already a TypeAdapter for typeId N.".
  void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
  bool isRegistered(int typeId) const;
  const TypeAdapter* byTypeId(int typeId) const;
  // The adapter for a record: an exact type match first, else the first
  // registered adapter the record is an instance of; nullptr when none.
  const TypeAdapter* forRecord(const Record& r) const;
  const std::vector<std::shared_ptr<const TypeAdapter>>& adapters() const { return ordered_; }

 private:
  std::vector<std::shared_ptr<const TypeAdapter>> ordered_;
  std::shared_ptr<const TypeAdapter> byId_[kMaxTypeId + 1];
};

}  // namespace ordavo::store
