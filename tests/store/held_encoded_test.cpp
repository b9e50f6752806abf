// Boxes whose values are held encoded: every read decodes the key's frame
// from the file, and must give what a box holding decoded values gives, also
// after compaction, a repair, clearing, and failed writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "store/frame.h"
#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

// Compares boxes that keep values encoded with what was put in them, through each way of reading.
// The fixture opens a Store on one temporary folder with a size threshold that decides how boxes
// are held, so a test can write with one setting, close, and read the same files with another.
// Point and its adapter supply a record type, because records take a different path from plain
// values. Later tests move, cut, clear or alter the frames underneath and check that reads follow
// or refuse.
struct Point : Record {
  std::int64_t x = 0;
  std::string label;
};

class PointAdapter : public TypeAdapter {
 public:
  int typeId() const override { return 7; }
  const std::type_info& type() const override { return typeid(Point); }
  bool isInstance(const Record& r) const override { return dynamic_cast<const Point*>(&r); }
  void write(Writer& w, const Record& r) const override {
    // The cast is unchecked and relies on r being a Point, which is what isInstance tests.
    const auto& p = static_cast<const Point&>(r);
    w.writeFieldCount(2);
    w.writeField(0, Value(p.x));
    w.writeField(1, Value(p.label));
  }
  std::shared_ptr<Record> read(Reader& r) const override {
    auto p = std::make_shared<Point>();
    // Mirrors write(): a count, then pairs of field number and value. The value is read before its
    // number is looked at, so an unknown field is stepped over, and a missing one keeps its
    // default.
    int n = r.readByte();
    for (int i = 0; i < n; ++i) {
      int no = r.readByte();
      Value v = r.readValue();
      if (no == 0) p->x = v.asInt();
      if (no == 1) p->label = v.asText();
    }
    return p;
  }
};

Point point(std::int64_t x, std::string label) {
  Point p;
  p.x = x;
  p.label = std::move(label);
  return p;
}

class HeldEncodedTest : public ::testing::Test {
 protected:
  // Every box of the store is held encoded unless `encodedFrom` says otherwise.
  std::unique_ptr<Store> openStore(std::uint64_t encodedFrom = 0) {
    auto s = std::make_unique<Store>(dir.path(), [this](const std::string& line) { log.push_back(line); });
    // The adapter goes in before any box is opened, since decoding a Point needs it.
    s->registry().registerAdapter(std::make_shared<PointAdapter>());
    // Also set before any box is opened. With 0, a box of any size reaches the threshold and is
    // held encoded.
    s->setEncodedFrom(encodedFrom);
    return s;
  }
  std::string boxFile(const std::string& name = "things") const { return dir.file(name + ".kesto"); }

  TempDir dir;
  std::vector<std::string> log;
};

// Values of every kind, the key naming the kind.
std::vector<std::pair<Key, Value>> everyKind() {
  // The first entry stores a null under a key that exists, which get() alone cannot tell from a
  // missing key.
  return {
      {Key(std::uint32_t{3}), Value()},
      {Key("int"), Value(std::int64_t{-9007199254740992})},
      {Key("real"), Value(3.25)},
      {Key("bool"), Value(true)},
      {Key("text"), Value("نص عربي")},
      {Key("bytes"), Value(Bytes{0, 1, 255})},
      {Key("ints"), Value(IntList{1, -2})},
      {Key("reals"), Value(RealList{0.1})},
      {Key("bools"), Value(BoolList{true, false, true})},
      {Key("texts"), Value(TextList{"a", "b"})},
      {Key("list"), Value(List{Value("a"), Value(), Value(List{Value(1)})})},
      {Key("map"), Value(Map{{Value("b"), Value(1)}, {Value(9), Value(RealList{})}})},
      {Key("when"), Value(DateTime{-5, false})},
      {Key("old"), Value(DateTimeNoTz{1700000000000})},
      {Key("big"), Value(BigInt{"123456789012345678901234567890"})},
      {Key("long"), Value(std::string(70000, 'x'))},
  };
}

void expectSameValue(const Value& got, const Value& want) {
  // Records are compared field by field, as a decoded one is a new object. A failed ASSERT here
  // leaves this helper, not the test that called it.
  if (want.isRecord()) {
    ASSERT_TRUE(got.record<Point>());
    EXPECT_EQ(got.record<Point>()->x, want.record<Point>()->x);
    EXPECT_EQ(got.record<Point>()->label, want.record<Point>()->label);
  } else {
    EXPECT_EQ(got, want);
  }
}

TEST_F(HeldEncodedTest, EveryKindReadsBackThroughEveryRead) {
  auto values = everyKind();
  values.emplace_back(Key("point"), Value::of(point(4, "four")));
  {
    // Written by a store that holds this box decoded and closed at the brace, so the encoded box
    // below gets its values from the file and not from memory.
    auto store = openStore(Box::kDefaultEncodedFrom);
    Box& box = store->openBox("things");
    EXPECT_EQ(box.holding(), Box::Holding::Decoded);
    box.putAll(values);
  }
  auto store = openStore();
  Box& box = store->openBox("things");
  ASSERT_EQ(box.holding(), Box::Holding::Encoded);
  ASSERT_EQ(box.length(), values.size());
  // Sorted with the box's own ordering, so position i in this map is the position that getAt() and
  // values() must agree with.
  std::map<Key, Value, KeyLess> sorted(values.begin(), values.end());

  std::size_t i = 0;
  const std::vector<Value> all = box.values();
  for (const auto& [key, want] : sorted) {
    SCOPED_TRACE(key.toString());
    expectSameValue(box.get(key), want);
    expectSameValue(box.getAt(i), want);
    expectSameValue(all[i], want);
    ++i;
  }
  // The stored bytes handed over decode to the same values, in key order.
  std::vector<Key> visited;
  box.forEachEncoded([&](const Key& key, std::span<const std::uint8_t> bytes) {
    visited.push_back(key);
    // The bytes are the value's alone, without key, length or checksum, so a Reader can start on
    // them directly.
    Reader r(store->registry(), bytes.data(), bytes.size());
    expectSameValue(r.readValue(), sorted.at(key));
  });
  EXPECT_EQ(visited, box.keys());
  // find() and entries() keep what they decode.
  for (const auto& [key, entry] : box.entries()) {
    SCOPED_TRACE(key.toString());
    EXPECT_TRUE(entry.decoded);
    expectSameValue(entry.value, sorted.at(key));
    // The same address, not just an equal value: find() returns the copy that entries() keeps.
    EXPECT_EQ(box.find(key), &entry.value);
  }
  EXPECT_EQ(box.get(Key("missing")), Value());
  // Here a missing key does differ from a stored null: find() gives no pointer, while get() above
  // gives an empty value.
  EXPECT_EQ(box.find(Key("missing")), nullptr);
  EXPECT_THROW(box.getAt(values.size()), std::out_of_range);
}

TEST_F(HeldEncodedTest, AValueReadTwiceIsTheSame) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("p"), Value::of(point(1, "one")));
  box.put(Key("t"), Value("text"));
  // get() decodes a fresh copy each time; find() keeps one, which later
  // reads return.
  EXPECT_EQ(box.get(Key("t")), box.get(Key("t")));
  EXPECT_EQ(box.get(Key("p")).record<Point>()->label, box.get(Key("p")).record<Point>()->label);
  const Value* kept = box.find(Key("p"));
  ASSERT_NE(kept, nullptr);
  // The same pointer shows that the second find() did not decode again.
  EXPECT_EQ(box.find(Key("p")), kept);
  // Comparing record pointers shows that get() now shares the kept record, where before find() it
  // decoded one of its own.
  EXPECT_EQ(box.get(Key("p")).record<Point>(), kept->record<Point>());
  // "p" sorts before "t", so it is the first value.
  EXPECT_EQ(box.values().front().record<Point>(), kept->record<Point>());
  // A write replaces what was kept.
  box.put(Key("p"), Value::of(point(2, "two")));
  EXPECT_EQ(box.get(Key("p")).record<Point>()->label, "two");
  EXPECT_EQ(box.find(Key("p"))->record<Point>()->label, "two");
}

// A day of a box keyed by date ("dd-MM-yyyy/..."): the keys with the
// prefix, in key order, and of an Encoded box only their values decoded and
// none kept; a Decoded box gives the same.
TEST_F(HeldEncodedTest, KeysWithAPrefixAreReadAloneInKeyOrder) {
  for (const std::uint64_t encodedFrom : {std::uint64_t{0}, Box::kDefaultEncodedFrom}) {
    SCOPED_TRACE(encodedFrom);
    // A folder of its own for each pass, so the second does not open the box the first one wrote.
    TempDir folder;
    auto s = std::make_unique<Store>(folder.path());
    s->setEncodedFrom(encodedFrom);
    Box& box = s->openBox("report");
    // An integer key has no text to match and must be passed over.
    box.put(Key(std::uint32_t{5}), Value("an integer key"));
    // Near misses surround the three matches: the date without its slash, a longer year, another
    // year, and a day that merely ends in the same digits.
    for (const char* k : {"04-03-2025/9:0:0", "05-03-2025/9:0:0", "05-03-2025/10:0:0", "05-03-2025",
                          "05-03-20250/1", "05-03-2026/9:0:0", "15-03-2025/9:0:0", "05-03-2025/11:0:0"}) {
      box.put(Key(k), Value(std::string("value of ") + k));
    }
    const bool encoded = encodedFrom == 0;
    ASSERT_EQ(box.holding(), encoded ? Box::Holding::Encoded : Box::Holding::Decoded);
    const std::uint64_t before = box.decodeCount();
    std::vector<std::string> seen;
    box.forEachWithPrefix("05-03-2025/", [&](const Key& k, const Value& v) {
      EXPECT_EQ(v.asText(), "value of " + k.asText());
      seen.push_back(k.asText());
    });
    // Text order, not time order: "10" and "11" come before "9" because "1" sorts before "9".
    EXPECT_EQ(seen, (std::vector<std::string>{"05-03-2025/10:0:0", "05-03-2025/11:0:0", "05-03-2025/9:0:0"}));
    // Three decodes for three matches out of nine entries, so the others were not decoded on the
    // way.
    EXPECT_EQ(box.decodeCount() - before, encoded ? 3u : 0u);
    // Nothing was kept: reading the day again decodes it again.
    box.forEachWithPrefix("05-03-2025/", [](const Key&, const Value&) {});
    EXPECT_EQ(box.decodeCount() - before, encoded ? 6u : 0u);
    seen.clear();
    box.forEachWithPrefix("06-03-2025/", [&](const Key& k, const Value&) { seen.push_back(k.asText()); });
    EXPECT_TRUE(seen.empty());
  }
}

TEST_F(HeldEncodedTest, ReadsFollowTheFramesThatCompactionMoves) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.setSync(false);
  for (int i = 0; i < 100; ++i) box.put(Key("k" + std::to_string(i)), Value("first " + std::to_string(i)));
  // Overwrite keys spread through the box until it compacts by itself.
  for (int i = 0; i < 61; ++i) box.put(Key("k" + std::to_string((i * 7) % 100)), Value("second " + std::to_string(i)));
  // Zero straight after an overwrite means the last one set off the compaction; an overwrite after
  // it would have left a count.
  ASSERT_EQ(box.deletedEntries(), 0u);
  // k1 was among the keys overwritten (43 * 7 = 301), so this deletes a key whose frame has
  // already moved once, and the explicit compaction moves the rest again.
  box.deleteKey(Key("k1"));
  box.compact();
  std::map<std::string, std::string> want;
  for (int i = 0; i < 100; ++i) want["k" + std::to_string(i)] = "first " + std::to_string(i);
  // Must use the same step as the writes above, or the expected values no longer match.
  for (int i = 0; i < 61; ++i) want["k" + std::to_string((i * 7) % 100)] = "second " + std::to_string(i);
  want.erase("k1");
  auto check = [&](const Box& b) {
    ASSERT_EQ(b.length(), want.size());
    for (const auto& [k, v] : want) EXPECT_EQ(b.get(Key(k)).asText(), v) << k;
  };
  check(box);
  // An append after compaction has to land behind the moved frames, and the offsets of the others
  // must stay right.
  box.put(Key("after"), Value("a"));
  want["after"] = "a";
  check(box);
  // Closes the first store, so that the last check relies on what the files hold and not on
  // offsets in memory.
  store.reset();
  auto again = openStore();
  check(again->openBox("things"));
}

TEST_F(HeldEncodedTest, ReadsAfterARepairSeeTheFramesBeforeTheDamage) {
  {
    auto store = openStore();
    Box& box = store->openBox("things");
    // Labels grow from one letter to five, so the frames differ in length and a wrong offset would
    // show.
    for (int i = 0; i < 5; ++i) box.put(Key(std::uint32_t(i)), Value::of(point(i, std::string(i + 1, 'p'))));
  }
  const std::string whole = readFile(boxFile());
  ordavo::testing::writeUnhintedBoxFile(boxFile(), whole.substr(0, whole.size() - 3));  // the last frame torn
  auto store = openStore();
  Box& box = store->openBox("things");
  EXPECT_EQ(log, std::vector<std::string>{"Recovering corrupted box."});
  // Five frames were written and the last lost 3 bytes, so keys 0 to 3 remain.
  ASSERT_EQ(box.length(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box.get(Key(std::uint32_t(i))).record<Point>()->label, std::string(i + 1, 'p'));
  // The next write lands where the torn frame began, and reads back.
  EXPECT_EQ(box.add(Value::of(point(9, "nine"))), 4u);
  // Key 4 is given out again, as the highest key left is 3, and its value is the new one, not the
  // torn one.
  EXPECT_EQ(box.get(Key(std::uint32_t{4})).record<Point>()->label, "nine");
  EXPECT_EQ(box.getAt(0).record<Point>()->label, "p");
}

TEST_F(HeldEncodedTest, AClearedBoxReadsNothingAndStartsAgain) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.add(Value("zero"));
  box.add(Value("one"));
  // Makes the box keep a decoded copy, so that the checks after clear() also prove kept values are
  // dropped.
  ASSERT_NE(box.find(Key(std::uint32_t{1})), nullptr);
  EXPECT_EQ(box.clear(), 2u);
  EXPECT_EQ(box.length(), 0u);
  EXPECT_EQ(box.get(Key(std::uint32_t{1})), Value());
  EXPECT_EQ(box.find(Key(std::uint32_t{1})), nullptr);
  EXPECT_TRUE(box.values().empty());
  // Clearing resets the auto-increment too, so the next key is 0 and not 2.
  EXPECT_EQ(box.add(Value("again")), 0u);
  EXPECT_EQ(box.get(Key(std::uint32_t{0})).asText(), "again");
}

// A frame changed on disk after opening (the lock keeps the store's own
// processes away, not every program) is refused, not decoded.
TEST_F(HeldEncodedTest, AFrameChangedOnDiskAfterOpeningIsNotRead) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("a"), Value("alpha"));
  box.put(Key("b"), Value("bravo"));
  const std::string bytes = readFile(boxFile());
  // Text is stored as its plain bytes, so the value can be found in the file by searching for it.
  const std::size_t at = bytes.find("bravo");
  ASSERT_NE(at, std::string::npos);
  int fd = ::open(boxFile().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Changes one letter and no length, so the frame still has the right shape and its checksum is
  // what gives it away.
  ASSERT_EQ(::pwrite(fd, "B", 1, static_cast<off_t>(at)), 1);
  ::close(fd);
  try {
    box.get(Key("b"));
    ADD_FAILURE() << "read a changed frame";
  } catch (const StoreError& e) {
    // The error must name the key whose frame was refused.
    EXPECT_NE(std::string(e.what()).find("\"b\""), std::string::npos) << e.what();
  }
  // A read of all values fails as a whole and does not leave out the bad one, while the next line
  // shows that other keys stay readable.
  EXPECT_THROW(box.values(), StoreError);
  EXPECT_EQ(box.get(Key("a")).asText(), "alpha");
}

// A record type with no adapter, so encoding it fails.
struct Unregistered : Record {};

TEST_F(HeldEncodedTest, WritesKeepOnlyTheirFrameAndAFailedOneChangesNothing) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("a"), Value::of(point(1, "one")));
  const std::string before = readFile(boxFile());
  // The good entry comes first on purpose: its new value for "a" must not be applied or written
  // when the second entry fails to encode.
  EXPECT_THROW(box.putAll({{Key("a"), Value(2)}, {Key("b"), Value::of(Unregistered{})}}), StoreError);
  EXPECT_EQ(readFile(boxFile()), before);
  EXPECT_EQ(box.get(Key("a")).record<Point>()->label, "one");
  EXPECT_FALSE(box.containsKey(Key("b")));
  // Switching to decoded values decodes them all; switching back drops them.
  box.setHolding(Box::Holding::Decoded);
  EXPECT_EQ(box.holding(), Box::Holding::Decoded);
  // Written while values are held decoded. After the switch back it has to be found through its
  // frame, like those written before and after.
  box.put(Key("c"), Value("kept"));
  for (const auto& [k, e] : box.entries()) EXPECT_TRUE(e.decoded) << k.toString();
  box.setHolding(Box::Holding::Encoded);
  box.put(Key("d"), Value("in the file"));
  EXPECT_EQ(box.get(Key("a")).record<Point>()->x, 1);
  EXPECT_EQ(box.get(Key("c")).asText(), "kept");
  EXPECT_EQ(box.get(Key("d")).asText(), "in the file");
}

TEST_F(HeldEncodedTest, BoxesAreHeldEncodedFromTheGivenSize) {
  {
    auto store = openStore(Box::kDefaultEncodedFrom);
    store->openBox("small").put(Key("a"), Value(std::string(100, 'a')));
    store->openBox("large").put(Key("a"), Value(std::string(1000, 'a')));
  }
  // The large box's exact size is the threshold, so this checks that a box of just that size is
  // already held encoded.
  const auto largeSize = std::filesystem::file_size(boxFile("large"));
  auto store = openStore(largeSize);
  EXPECT_EQ(store->openBox("small").holding(), Box::Holding::Decoded);
  EXPECT_EQ(store->openBox("large").holding(), Box::Holding::Encoded);
  EXPECT_EQ(store->openBox("large").get(Key("a")).asText(), std::string(1000, 'a'));
  store.reset();
  auto byDefault = openStore(Box::kDefaultEncodedFrom);
  EXPECT_EQ(byDefault->openBox("large").holding(), Box::Holding::Decoded);
  // A box may be named to hold its values one way whatever its size.
  byDefault->setHolding("Small", Box::Holding::Encoded);
  byDefault->setHolding("empty", Box::Holding::Encoded);
  EXPECT_EQ(byDefault->openBox("small").holding(), Box::Holding::Encoded);
  // This box has no file yet, so the named choice holds for a new box as well.
  EXPECT_EQ(byDefault->openBox("empty").holding(), Box::Holding::Encoded);
  EXPECT_EQ(byDefault->openBox("small").get(Key("a")).asText(), std::string(100, 'a'));
  byDefault.reset();
  auto everyBox = openStore(0);
  // The named choice wins in the other direction too: a threshold of 0 would hold this box
  // encoded, as it does "small".
  everyBox->setHolding("large", Box::Holding::Decoded);
  EXPECT_EQ(everyBox->openBox("large").holding(), Box::Holding::Decoded);
  EXPECT_EQ(everyBox->openBox("small").holding(), Box::Holding::Encoded);
}

}  // namespace
}  // namespace ordavo::store
