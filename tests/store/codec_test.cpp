// Encoding of keys and values, byte for byte, and the record type registry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/codec.h"
#include "store/frame.h"

namespace ordavo::store {
namespace {

// The record behind the adapter tests, with one number and one text so that a body has two fields
// of different kinds.
struct Point : Record {
  std::int64_t x = 0;
  std::string label;
};
struct NamedPoint : Point {};  // an instance of Point, with no adapter of its own
struct Stranger : Record {};

// Writes a body as a field count followed by pairs of field number and tagged value. Read goes by
// the numbers, so the order of the fields in the body does not matter.
class PointAdapter : public TypeAdapter {
 public:
  // The id can be chosen so that the registry tests can try its limits and register the same
  // record type twice.
  explicit PointAdapter(int id = 7) : id_(id) {}
  int typeId() const override { return id_; }
  const std::type_info& type() const override { return typeid(Point); }
  // True for Point and for whatever derives from it, whereas type names Point exactly. That
  // difference lets a subclass be written through this adapter.
  bool isInstance(const Record& r) const override { return dynamic_cast<const Point*>(&r); }
  void write(Writer& w, const Record& r) const override {
    // The unchecked cast relies on the caller having matched the record through type or isInstance
    // first.
    const auto& p = static_cast<const Point&>(r);
    w.writeFieldCount(2);
    w.writeField(0, Value(p.x));
    w.writeField(1, Value(p.label));
  }
  std::shared_ptr<Record> read(Reader& r) const override {
    auto p = std::make_shared<Point>();
    int n = r.readByte();
    for (int i = 0; i < n; ++i) {
      int no = r.readByte();
      // Read before the number is looked at, so the value of an unknown field is passed over and
      // the next field starts at the right byte. A field that is absent keeps its default.
      Value v = r.readValue();
      if (no == 0) p->x = v.asInt();
      if (no == 1) p->label = v.asText();
    }
    return p;
  }

 private:
  int id_;
};

std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // Taken as unsigned because a byte from 0x80 up could otherwise be negative, and the shift would
  // then index outside the digits.
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string encode(const TypeRegistry& reg, const Value& v) {
  std::string out;
  Writer w(reg, out);
  w.writeValue(v);
  return out;
}

Value decode(const TypeRegistry& reg, const std::string& bytes) {
  Reader r(reg, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  Value v = r.readValue();
  // A value must use up its bytes exactly. Without this check a reader that stops too early would
  // go unnoticed.
  EXPECT_EQ(r.remaining(), 0u);
  return v;
}

struct EncodingCase {
  const char* name;
  Value value;
  std::string hex;
};

TEST(Codec, EveryTagHasItsExactBytesAndReadsBack) {
  TypeRegistry reg;
  // Integers are stored as eight byte doubles under a tag of their own, so 1 ends in f03f. Text
  // lengths count bytes, not characters: the two characters of the text case take 3. Map entries
  // stay in the order given.
  const std::vector<EncodingCase> cases = {
      {"null", Value(), "00"},
      {"int 1", Value(1), "01000000000000f03f"},
      {"int -2", Value(std::int64_t{-2}), "0100000000000000c0"},
      {"real 0.5", Value(0.5), "02000000000000e03f"},
      {"true", Value(true), "0301"},
      {"false", Value(false), "0300"},
      {"text", Value("hé"), "0403000000" "68c3a9"},
      {"empty text", Value(""), "0400000000"},
      {"bytes", Value(Bytes{1, 255}), "050200000001ff"},
      {"int list", Value(IntList{3}), "06 01000000 0000000000000840"},
      {"real list", Value(RealList{-1.5}), "07 01000000 000000000000f8bf"},
      {"bool list", Value(BoolList{true, false}), "08020000000100"},
      {"text list", Value(TextList{"a", ""}), "09020000000100000061" "00000000"},
      {"general list", Value(List{Value("a"), Value()}), "0a02000000" "040100000061" "00"},
      {"map, mixed keys in order",
       Value(Map{{Value("k"), Value(true)}, {Value(2), Value()}, {Value(), Value(List{})}}),
       "0b 03000000 04 01000000 6b 03 01 01 0000000000000040 00 00 0a 00000000"},
      {"date-time utc", Value(DateTime{1000, true}), "12 0000000000408f40 01"},
      {"date-time local", Value(DateTime{-1, false}), "12000000000000f0bf00"},
      {"date-time no zone", Value(DateTimeNoTz{2}), "100000000000000040"},
      {"big integer", Value(BigInt{"123"}), "1103313233"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = encode(reg, c.value);
    std::string expected = c.hex;
    // Tidy the table's splitting of long hex literals.
    std::erase(expected, ' ');
    EXPECT_EQ(hex(bytes), expected);
    // The trip back checks the tag as well, since integer 1 and real 1.0 have the same eight bytes
    // and differ in the tag alone.
    EXPECT_EQ(decode(reg, bytes), c.value);
  }
}

TEST(Codec, SpecialRealsSurviveARoundTrip) {
  TypeRegistry reg;
  for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   -0.0, 5e-324, 1.7976931348623157e308}) {
    Value back = decode(reg, encode(reg, Value(d)));
    // Negative zero equals zero, so the sign needs a check of its own. NaN equals nothing, itself
    // included, and is tested separately below.
    EXPECT_EQ(std::signbit(back.asReal()), std::signbit(d));
    EXPECT_EQ(back.asReal(), d);
  }
  EXPECT_TRUE(std::isnan(decode(reg, encode(reg, Value(std::nan("")))).asReal()));
}

TEST(Codec, AnyNonZeroBoolByteReadsTrue) {
  TypeRegistry reg;
  // The writer produces 0 and 1, but the reader takes 7 for true as well and does not refuse it.
  EXPECT_TRUE(decode(reg, std::string("\x03\x07", 2)).asBool());
}

// The unchecked readers the walk over record bodies shares with Reader: bytes
// in little-endian order whatever the machine's, and an integer accepted
// exactly when Reader accepts it.
TEST(Codec, AtPointerReadersAreLittleEndian) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xf8, 0x3f};
  EXPECT_EQ(uint32At(bytes), 0x04030201u);
  // The upper half holds the bytes 05 06 f8 3f, lowest first, which gives 0x3ff80605.
  EXPECT_EQ(uint32At(bytes + 4), 0x3ff80605u);
  EXPECT_EQ(uint64At(bytes), 0x3ff8060504030201ull);
  const std::uint8_t oneAndAHalf[] = {0, 0, 0, 0, 0, 0, 0xf8, 0x3f};
  EXPECT_EQ(doubleAt(oneAndAHalf), 1.5);
}

TEST(Codec, IntegersAreReadOnlyWithinInt64Range) {
  TypeRegistry reg;
  struct Case {
    const char* name;
    double stored;
    bool accepted;
  };
  // The least int64 is a power of two and so an exact double. Near 2 to the 63rd, doubles lie 1024
  // apart below it and 2048 above, so the rows are the nearest neighbours on each side of both
  // limits.
  const std::vector<Case> cases = {
      {"least int64", -9223372036854775808.0, true},
      {"greatest double below 2^63", 9223372036854774784.0, true},
      {"2^63", 9223372036854775808.0, false},
      {"below the least", -9223372036854777856.0, false},
      {"infinity", std::numeric_limits<double>::infinity(), false},
      {"NaN", std::nan(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitsInt64(c.stored), c.accepted);
    std::string bytes = encode(reg, Value(c.stored));
    // The writer takes integers as int64 and cannot produce these, so the value is encoded as a
    // real and its tag exchanged.
    bytes[0] = static_cast<char>(kTagInt);  // the real's bytes under the integer's tag
    if (c.accepted) {
      // The cast is made for accepted values alone; in C++ converting a double outside the range
      // is undefined.
      EXPECT_EQ(decode(reg, bytes).asInt(), static_cast<std::int64_t>(c.stored));
    } else {
      try {
        decode(reg, bytes);
        ADD_FAILURE() << "decoded";
      } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "Invalid integer value.");
      }
    }
  }
}

TEST(Codec, KeysHaveTheirExactBytes) {
  TypeRegistry reg;
  std::string out;
  Writer w(reg, out);
  w.writeKey(Key(std::uint32_t{0x01020304}));
  w.writeKey(Key("ab"));
  // An integer key is type 0 and four bytes, lowest first; a text key is type 1, one byte of
  // length and the text.
  EXPECT_EQ(hex(out), "0004030201" "01026162");
}

TEST(Codec, TextKeyOver255BytesIsRefused) {
  TypeRegistry reg;
  std::string out;
  Writer w(reg, out);
  EXPECT_NO_THROW(w.writeKey(Key(std::string(255, 'x'))));
  // The length field is a single byte, so 255 is the most it can state; 256 would wrap to 0.
  EXPECT_THROW(w.writeKey(Key(std::string(256, 'x'))), StoreError);
}

TEST(Codec, IntegerKeysOutsideTheFieldAreRefused) {
  // Refused when the key is built, before a writer sees it. Cut down to 32 bits, 4294967296 would
  // turn into key 0 and minus 1 into the largest key.
  EXPECT_THROW(Key(std::int64_t{-1}), StoreError);
  EXPECT_THROW(Key(std::int64_t{4294967296}), StoreError);
  EXPECT_EQ(Key(std::int64_t{4294967295}).asInt(), 4294967295u);
}

TEST(Codec, ShortBuffersFailCleanly) {
  TypeRegistry reg;
  // Needed by the last row: without an adapter for tag 39, that is 32 + 7, it would fail as an
  // unknown type before its body is read.
  reg.registerAdapter(std::make_shared<PointAdapter>());
  // Each value claims more bytes than it has.
  const std::vector<std::string> truncated = {
      std::string("\x01\x00\x00", 3),                       // int
      std::string("\x04\x05\x00\x00\x00" "abc", 8),         // text
      std::string("\x09\x02\x00\x00\x00\x01\x00\x00\x00" "a", 10),  // text list
      std::string("\x0a\xff\xff\xff\xff\x00", 6),           // huge general list
      std::string("\x0b\x01\x00\x00\x00\x00", 6),           // map entry without value
      std::string("\x06\x00\x00\x00\x20", 5),               // huge int list
      std::string("\x11\x09" "12", 4),                      // big integer
      std::string("\x27\x02\x00\x01\x00\x00\x00\x00\x00\x00\xf0", 11),  // record body
  };
  for (const auto& bytes : truncated) {
    SCOPED_TRACE(hex(bytes));
    try {
      decode(reg, bytes);
      ADD_FAILURE() << "decoded";
    } catch (const StoreError& e) {
      EXPECT_STREQ(e.what(), "Not enough bytes available.");
    }
  }
}

TEST(Codec, UnknownTagsNameTheTag) {
  TypeRegistry reg;
  // Tags from 32 up belong to adapters. Since none is registered here, 39 is as unknown as the
  // gaps among the built in tags.
  for (int tag : {12, 13, 19, 31, 32, 39, 255}) {
    std::string bytes(1, static_cast<char>(tag));
    try {
      decode(reg, bytes);
      ADD_FAILURE() << tag;
    } catch (const StoreError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot read, unknown typeId: " + std::to_string(tag) +
                                           ". Did you forget to register an adapter?");
    }
  }
}

TEST(Codec, UnknownKeyTypeIsAnError) {
  TypeRegistry reg;
  // Types 0 and 1 are in use, so 2 is the first that is not.
  std::string bytes("\x02\x00", 2);
  Reader r(reg, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  try {
    r.readKey();
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Unsupported key type. Frame might be corrupted.");
  }
}

TEST(Codec, DeepNestingFailsInsteadOfOverflowingTheStack) {
  TypeRegistry reg;
  std::string bytes;
  // Each five bytes open a list of one element, and the null after the loop closes the innermost.
  // The input is complete and well formed, so what is refused is its depth.
  for (int i = 0; i < 100000; ++i) bytes += std::string("\x0a\x01\x00\x00\x00", 5);
  bytes += '\0';
  EXPECT_THROW(decode(reg, bytes), StoreError);
}

TEST(Codec, RecordsUseTheirAdapterExactTypeFirstThenFirstInstance) {
  TypeRegistry reg;
  reg.registerAdapter(std::make_shared<PointAdapter>(7));
  Point p;
  p.x = 3;
  p.label = "p";
  std::string bytes = encode(reg, Value::of(p));
  // The tag of a record is its type id plus 32, which keeps it clear of the built in tags; id 7
  // gives 39.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 32 + 7);
  const Point* back = decode(reg, bytes).record<Point>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->x, 3);
  EXPECT_EQ(back->label, "p");

  // A subclass without an adapter of its own is written as its base.
  NamedPoint n;
  n.x = 4;
  EXPECT_EQ(static_cast<unsigned char>(encode(reg, Value::of(n))[0]), 32 + 7);
}

TEST(Codec, WritingAnUnregisteredTypeNamesIt) {
  TypeRegistry reg;
  try {
    // The record sits inside a list, so the error has to come up through the nested write. The
    // message gives the bare type name, without its namespaces.
    encode(reg, Value(List{Value::of(Stranger{})}));
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot write, unknown type: Stranger. Did you forget to register an adapter?");
  }
}

TEST(Registry, RefusesBadAndDuplicateTypeIds) {
  TypeRegistry reg;
  struct Case {
    int id;
    const char* error;
  };
  // A tag is one byte and ids start at 32, so 223 is the greatest that fits: 32 + 223 = 255. Both
  // ends of the range, 0 and 223, are accepted below.
  for (const Case& c : {Case{224, "TypeId 224 not allowed."}, Case{-1, "TypeId -1 not allowed."}}) {
    try {
      reg.registerAdapter(std::make_shared<PointAdapter>(c.id));
      ADD_FAILURE();
    } catch (const StoreError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  reg.registerAdapter(std::make_shared<PointAdapter>(0));
  reg.registerAdapter(std::make_shared<PointAdapter>(223));
  try {
    reg.registerAdapter(std::make_shared<PointAdapter>(223));
    FAIL();
  } catch (const StoreError& e) {
    // The message speaks of the type id and not of the record type: ids 0 and 223 were both
    // accepted for Point a few lines above.
    EXPECT_STREQ(e.what(), "There is already a TypeAdapter for typeId 223.");
  }
  EXPECT_EQ(*reg.byTypeId(0), *reg.byTypeId(223));  // same record type
  EXPECT_EQ(TypeAdapterHash()(*reg.byTypeId(223)), std::hash<int>()(223));
}

TEST(Frame, LengthKeyValueAndCrcAsZlibComputesIt) {
  TypeRegistry reg;
  std::string out;
  Value v(true);
  std::uint32_t length = encodeFrame(reg, Key("a"), &v, out);
  // Length field 4, text key 3, bool value 2 and checksum 4 make 13, which is the 0d that opens
  // the frame. The length counts itself and the checksum.
  ASSERT_EQ(length, 4u + 3u + 2u + 4u);
  ASSERT_EQ(out.size(), length);
  EXPECT_EQ(hex(out.substr(0, 9)), "0d000000" "010161" "0301");
  // Taken over the first 9 bytes, from the length to the end of the value; the checksum does not
  // cover itself.
  std::uint32_t crc = crc32Of(reinterpret_cast<const std::uint8_t*>(out.data()), 9);
  EXPECT_EQ(out.substr(9), std::string(reinterpret_cast<const char*>(&crc), 4));
  // The standard check value of CRC-32.
  EXPECT_EQ(crc32Of(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);

  std::string tomb;
  // A null value makes a delete frame, which holds a key and no value: 4 + 5 + 4 = 13 bytes.
  EXPECT_EQ(encodeFrame(reg, Key(std::uint32_t{5}), nullptr, tomb), 13u);
}

}  // namespace
}  // namespace ordavo::store
