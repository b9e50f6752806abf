// An open box: key order, loading and repair, batches, compaction, clearing,
// locking and durability of failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "store/frame.h"
#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

// Fixture behind the box tests. Each test works in its own temporary folder and usually goes
// through two stores: one writes and is destroyed, a second opens the same folder and shows what
// the files hold. The first has to go before the second comes, because a store keeps the whole
// folder to itself.
class BoxTest : public ::testing::Test {
 protected:
  // The store reports repairs through the callback, which appends to the fixture's log, so a store
  // made here must not outlive the fixture. In a build with kHeldEncoded set, the same tests run
  // with setEncodedFrom(0).
  std::unique_ptr<Store> openStore() {
    auto s = std::make_unique<Store>(dir.path(), [this](const std::string& line) { log.push_back(line); });
    if (ordavo::testing::kHeldEncoded) s->setEncodedFrom(0);
    return s;
  }
  // The name has to be given in lower case, since the store lowers box names when it forms file
  // names.
  std::string boxFile(const std::string& name = "things") const { return dir.file(name + ".kesto"); }

  TempDir dir;
  // Shared by every store a test opens through openStore and not emptied between them, so a test
  // that opens several either clears it or expects the messages to add up.
  std::vector<std::string> log;
};

// Gives the keys in the box's own order, with integer keys as decimal text, so that one comparison
// checks both content and order.
std::vector<std::string> textKeys(const Box& box) {
  std::vector<std::string> out;
  for (const Key& k : box.keys()) out.push_back(k.toString());
  return out;
}

// Offsets at which each frame of a box file ends.
std::vector<std::size_t> frameEnds(const std::string& bytes) {
  // Entry i is the end of frame i and so also the offset at which frame i + 1 begins. The tests
  // below use it both ways.
  std::vector<std::size_t> ends;
  TypeRegistry reg;
  scanFrames(reg, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
             [&](ScannedFrame&& f) { ends.push_back(f.offset + f.length); });
  return ends;
}

TEST(KeyOrder, IntegersFirstThenTextsByUtf16CodeUnits) {
  struct Case {
    Key a;
    Key b;
  };
  // Each row must hold strictly in the given direction. The largest integer key still sorts before
  // the empty text, and Room 10 sorts before Room 2 because texts compare unit by unit, not by the
  // number in them.
  const std::vector<Case> ascending = {
      {Key(std::uint32_t{2}), Key(std::uint32_t{10})},
      {Key(std::uint32_t{4294967295u}), Key("")},
      {Key("Room 1"), Key("Room 10")},
      {Key("Room 10"), Key("Room 2")},
      {Key("Room"), Key("Room 1")},
      {Key("Z"), Key("a")},
      // U+1F600 is a surrogate pair (0xD83D ...) in UTF-16 and so sorts before
      // U+FF5E, although its UTF-8 bytes (F0 ...) are larger (EF ...).
      {Key("\xF0\x9F\x98\x80"), Key("\xEF\xBD\x9E")},
      {Key("x\xF0\x9F\x98\x80"), Key("x\xEF\xBF\xBF")},
      // Two characters beyond the plane that share their high surrogate.
      {Key("\xF0\x9F\x98\x80"), Key("\xF0\x9F\x98\x81")},
      {Key("\xD8\xA7"), Key("\xD8\xA8")},  // Arabic alef before beh
  };
  KeyLess less;
  for (const auto& c : ascending) {
    SCOPED_TRACE(c.a.toString() + " < " + c.b.toString());
    EXPECT_TRUE(less(c.a, c.b));
    EXPECT_FALSE(less(c.b, c.a));
  }
  // An ordered map takes two keys as the same when neither is less than the other, so a key must
  // not be less than itself.
  EXPECT_FALSE(less(Key("same"), Key("same")));
}

TEST_F(BoxTest, RoomsListAndIndexInCodeUnitOrder) {
  auto store = openStore();
  Box& box = store->openBox("rooms");
  // Put out of order on purpose, so that insertion order cannot pass for key order.
  for (const char* n : {"Room 2", "Room 10", "Room 1"}) box.put(Key(n), Value(std::string(n)));
  box.put(Key(std::uint32_t{7}), Value(7));
  EXPECT_EQ(textKeys(box), (std::vector<std::string>{"7", "Room 1", "Room 10", "Room 2"}));
  // Indexes count from zero over the sorted keys, integers included: 7, Room 1, Room 10, Room 2.
  // Index 2 is therefore Room 10, and putAt replaces the value under that key without moving it.
  EXPECT_EQ(box.getAt(2).asText(), "Room 10");
  box.putAt(2, Value("ten"));
  EXPECT_EQ(box.get(Key("Room 10")).asText(), "ten");
  EXPECT_EQ(box.values().back().asText(), "Room 2");
  // Four entries make 3 the last index, so 4 is the first one out of range.
  EXPECT_THROW(box.getAt(4), std::out_of_range);
}

TEST_F(BoxTest, ValuesOfEveryKindSurviveReopening) {
  // The position of each value is also its key. The integer is minus 2 to the 53rd: integers are
  // stored as doubles, and up to that size every integer has an exact one.
  const std::vector<Value> values = {
      Value(),
      Value(std::int64_t{-9007199254740992}),
      Value(3.25),
      Value(true),
      Value("نص عربي"),
      Value(Bytes{0, 1, 255}),
      Value(IntList{1, -2}),
      Value(RealList{0.1}),
      Value(BoolList{true, false, true}),
      Value(TextList{"a", "b"}),
      Value(List{Value("a"), Value(), Value(List{Value(1)})}),
      Value(Map{{Value("b"), Value(1)}, {Value("a"), Value(Map{})}, {Value(9), Value(RealList{})}}),
      Value(DateTime{-5, false}),
      Value(DateTimeNoTz{1700000000000}),
      Value(BigInt{"123456789012345678901234567890"}),
      Value(std::string(70000, 'x')),  // longer than any 16-bit length
  };
  {
    // The inner scope destroys this store before the next one opens, so the values compared below
    // come from the file and not from memory.
    auto store = openStore();
    Box& box = store->openBox("things");
    for (std::size_t i = 0; i < values.size(); ++i) box.put(Key(std::uint32_t(i)), values[i]);
  }
  auto store = openStore();
  Box& box = store->openBox("things");
  ASSERT_EQ(box.length(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(box.get(Key(std::uint32_t(i))), values[i]);
  }
  EXPECT_EQ(box.get(Key(std::uint32_t(15))).asText().size(), 70000u);
}

TEST_F(BoxTest, FileNamesAreLowerCaseAndTheFolderIsCreated) {
  TempDir outer;
  // Neither a nor b exists yet, so the store has to create both levels. This store is built
  // directly because openStore would use the fixture's folder.
  Store store(outer.path() + "/a/b/", [](const std::string&) {});
  store.openBox("teachersSelected").put(Key("k"), Value(1));
  EXPECT_TRUE(std::filesystem::exists(outer.path() + "/a/b/teachersselected.kesto"));
  EXPECT_TRUE(std::filesystem::exists(outer.path() + "/a/b/teachersselected.lock"));
  // Names that differ in case alone lead to one Box object, so two callers cannot hold separate
  // states of the same file.
  EXPECT_EQ(&store.box("TeachersSelected"), &store.openBox("teachersselected"));
  try {
    store.box("nothing");
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Box not found: nothing.");
  }
  store.closeBox("teachersSelected");
  // The lock file lives as long as the box is open; closing removes it, again whatever the case of
  // the name.
  EXPECT_FALSE(std::filesystem::exists(outer.path() + "/a/b/teachersselected.lock"));
}

TEST_F(BoxTest, ACutFileOpensWithTheWholeFramesBeforeTheCut) {
  {
    auto store = openStore();
    Box& box = store->openBox("things");
    // Values grow by one byte, so the frames differ in length. Frame i takes 4 bytes of length, 4
    // of key, 6 + i of value and 4 of checksum, or 18 + i, and the ends are 18, 37, 57, 78 and
    // 100.
    for (int i = 0; i < 5; ++i) box.put(Key("k" + std::to_string(i)), Value(std::string(i + 1, 'v')));
  }
  const std::string whole = readFile(boxFile());
  const auto ends = frameEnds(whole);
  ASSERT_EQ(ends.size(), 5u);
  // Every offset inside the last two frames.
  for (std::size_t cut = ends[2]; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    ordavo::testing::writeUnhintedBoxFile(boxFile(), whole.substr(0, cut));
    log.clear();
    std::size_t kept = 0;
    while (kept < ends.size() && ends[kept] <= cut) ++kept;
    {
      auto store = openStore();
      Box& box = store->openBox("things");
      EXPECT_EQ(box.length(), kept);
      // A cut exactly on a frame border looks like a shorter but whole box, so it passes without a
      // message. Elsewhere the torn rest is reported once.
      EXPECT_EQ(log, (cut == ends[kept - 1] ? std::vector<std::string>{}
                                            : std::vector<std::string>{"Recovering corrupted box."}));
      // Opening itself shortens the file. If the torn bytes stayed, the next append would land
      // behind them and be lost to the following load, which stops at the first bad frame.
      EXPECT_EQ(std::filesystem::file_size(boxFile()), ends[kept - 1]);
      box.put(Key("next"), Value("n"));
    }
    // The next write was appended right after the last whole frame.
    auto store = openStore();
    Box& box = store->openBox("things");
    EXPECT_EQ(box.length(), kept + 1);
    EXPECT_EQ(box.get(Key("next")).asText(), "n");
    EXPECT_EQ(readFile(boxFile()).substr(0, ends[kept - 1]), whole.substr(0, ends[kept - 1]));
  }
}

// Files are read through a window of about a megabyte; frames that cross its
// edge, and frames larger than it, load like any other and are cut the same.
TEST_F(BoxTest, FramesAcrossAndBeyondTheReadWindow) {
  {
    auto store = openStore();
    Box& box = store->openBox("things");
    box.setSync(false);
    std::vector<std::pair<Key, Value>> many;
    // Each of these frames takes 4 + 5 + 1002 + 4 = 1015 bytes, so the 1500 of them fill about 1.5
    // million bytes and one lies across the window's edge.
    for (int i = 0; i < 1500; ++i) many.emplace_back(Key(std::uint32_t(i)), Value(std::string(997, 'a' + i % 26)));
    box.putAll(std::move(many));
    // Three megabytes in one frame, larger than the window. The small record after it shows that
    // reading finds its place again behind such a frame.
    box.put(Key("huge"), Value(std::string(3 << 20, 'h')));
    box.put(Key("after"), Value("a"));
  }
  const std::string whole = readFile(boxFile());
  const auto ends = frameEnds(whole);
  ASSERT_EQ(ends.size(), 1502u);
  {
    auto store = openStore();
    Box& box = store->openBox("things");
    EXPECT_EQ(box.length(), 1502u);
    EXPECT_EQ(box.get(Key(std::uint32_t{1499})).asText(), std::string(997, 'a' + 1499 % 26));
    EXPECT_EQ(box.get(Key("huge")).asText().size(), std::size_t{3 << 20});
    // Frames count from zero: 0 to 1499 are the numbered keys, 1500 is the huge one. Its end is
    // where the last record must start.
    EXPECT_EQ(box.entries().at(Key("after")).offset, ends[1500]);
    EXPECT_TRUE(log.empty());
  }
  // Cut inside the large frame, and flip a byte of a frame past the first window.
  ordavo::testing::writeUnhintedBoxFile(boxFile(), whole.substr(0, ends[1499] + (2 << 20)));
  {
    auto store = openStore();
    EXPECT_EQ(store->openBox("things").length(), 1500u);
    EXPECT_EQ(std::filesystem::file_size(boxFile()), ends[1499]);
  }
  std::string flipped = whole;
  // Byte 20 of frame 1201 lies in its text, behind 4 bytes of length, 5 of key and 5 of value
  // header. Frames 0 to 1200 come before it, which gives the 1201 entries expected below.
  flipped[ends[1200] + 20] ^= 1;
  ordavo::testing::writeUnhintedBoxFile(boxFile(), flipped);
  auto store = openStore();
  EXPECT_EQ(store->openBox("things").length(), 1201u);
  // One message from each of the two damaged openings, as the log was not cleared between them.
  EXPECT_EQ(log, (std::vector<std::string>{"Recovering corrupted box.", "Recovering corrupted box."}));
}

TEST_F(BoxTest, AFlippedByteDropsItsFrameAndAllAfter) {
  {
    auto store = openStore();
    Box& box = store->openBox("things");
    for (int i = 0; i < 4; ++i) box.put(Key(std::uint32_t(i)), Value(i));
  }
  const std::string whole = readFile(boxFile());
  const auto ends = frameEnds(whole);
  // A byte of the second frame's length, key, value and checksum.
  for (std::size_t at : {ends[0] + 2, ends[0] + 6, ends[0] + 12, ends[1] - 1}) {
    SCOPED_TRACE(at);
    std::string bad = whole;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    ordavo::testing::writeUnhintedBoxFile(boxFile(), bad);
    auto store = openStore();
    Box& box = store->openBox("things");
    // The third and fourth frames are undamaged but go too: loading stops at the first bad frame
    // and does not search for a later one.
    EXPECT_EQ(textKeys(box), std::vector<std::string>{"0"});
    EXPECT_EQ(std::filesystem::file_size(boxFile()), ends[0]);
  }
}

TEST_F(BoxTest, AnImpossibleLengthIsDamage) {
  {
    auto store = openStore();
    store->openBox("things").put(Key("a"), Value(1));
  }
  std::string bytes = readFile(boxFile());
  const std::size_t good = bytes.size();
  // The length counts the whole frame, its own four bytes and the four of the checksum included,
  // so nothing below 8 can be real. The last value reaches far beyond the end of the file.
  for (std::uint32_t length : {0u, 7u, 0xFFFFFFFFu}) {
    std::string bad = bytes.substr(0, good) + std::string(reinterpret_cast<const char*>(&length), 4) + "zzzz";
    ordavo::testing::writeUnhintedBoxFile(boxFile(), bad);
    auto store = openStore();
    EXPECT_EQ(store->openBox("things").length(), 1u);
    EXPECT_EQ(std::filesystem::file_size(boxFile()), good);
  }
}

// A frame whose checksum holds but whose contents cannot be decoded stops the
// box from opening: it is not a torn write, so nothing may be cut away.
TEST_F(BoxTest, UndecodableContentsOfASoundFrameFailTheOpen) {
  struct Case {
    std::string body;  // key and value
    const char* error;
  };
  // In order: a key type that does not exist, a value tag without an adapter, a text claiming 9
  // bytes with 2 present, and a key claiming 9 bytes with 1 present.
  const std::vector<Case> cases = {
      {std::string("\x07\x00", 2), "Unsupported key type. Frame might be corrupted."},
      {std::string("\x01\x01k\x0c", 4), "Cannot read, unknown typeId: 12. Did you forget to register an adapter?"},
      {std::string("\x01\x01k\x04\x09\x00\x00\x00" "ab", 10), "Not enough bytes available."},
      {std::string("\x01\x09k", 3), "Not enough bytes available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Built by hand, since encodeFrame would not write such contents. The four zero bytes hold the
    // place of the length, which is known once the body is appended.
    std::string frame(4, '\0');
    frame += c.body;
    std::uint32_t length = static_cast<std::uint32_t>(frame.size() + 4);
    std::memcpy(frame.data(), &length, 4);
    // The checksum covers the length field too, so the length has to be in place before this line.
    // Otherwise the frame would count as damage and be cut away, and the decoding error would not
    // be reached.
    std::uint32_t crc = crc32Of(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    frame.append(reinterpret_cast<const char*>(&crc), 4);
    writeFile(boxFile(), frame);
    auto store = openStore();
    try {
      store->openBox("things");
      ADD_FAILURE();
    } catch (const StoreError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(readFile(boxFile()), frame);
    // A failed open must not leave a half loaded box behind that later calls would find.
    EXPECT_FALSE(store->isOpen("things"));
  }
}

TEST_F(BoxTest, OverwritesAndDeletesAreCountedAtLoading) {
  {
    auto store = openStore();
    Box& box = store->openBox("things");
    box.put(Key("a"), Value(1));
    box.put(Key("a"), Value(2));
    box.put(Key("b"), Value(1));
    box.deleteKey(Key("b"));
    box.put(Key(std::uint32_t{9}), Value(1));
    box.deleteKey(Key(std::uint32_t{9}));
    // One for the overwritten value of a and one for each deleted key. The count is of records
    // made obsolete, not of dead frames: a deletion leaves two of those, the old record and the
    // delete frame.
    EXPECT_EQ(box.deletedEntries(), 3u);
  }
  auto store = openStore();
  Box& box = store->openBox("things");
  EXPECT_EQ(box.deletedEntries(), 3u);
  EXPECT_EQ(textKeys(box), std::vector<std::string>{"a"});
  EXPECT_EQ(box.get(Key("a")).asInt(), 2);
  // The counter keeps the highest integer key met while loading, even though that key was deleted
  // later, so add does not hand out 9 a second time.
  EXPECT_EQ(box.autoIncrement(), 9);
  EXPECT_EQ(box.add(Value("next")), 10u);
}

// A delete frame for a key that is not there would only make the file grow, so neither the single
// nor the batch form appends one or counts it.
TEST_F(BoxTest, DeletingAnAbsentKeyWritesNothing) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("a"), Value(1));
  const std::string before = readFile(boxFile());
  box.deleteKey(Key("missing"));
  box.deleteAll({Key("x"), Key("y")});
  EXPECT_EQ(readFile(boxFile()), before);
  EXPECT_EQ(box.deletedEntries(), 0u);
}

TEST_F(BoxTest, PutAllIsOneAppendOfConsecutiveFrames) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("first"), Value(0));
  const std::uint64_t start = box.fileSize();
  // The key x comes twice, and both of its frames are written; the later one wins in memory as it
  // would at loading. All three frames take 20 bytes, so y starts at start + 20 and the surviving
  // x at start + 40.
  box.putAll({{Key("x"), Value(1)}, {Key("y"), Value(2)}, {Key("x"), Value(3)}});
  const auto& e = box.entries();
  // The batch's frames lie one after another from the old end of the file.
  EXPECT_EQ(e.at(Key("y")).offset, start + e.at(Key("y")).length);
  EXPECT_EQ(box.get(Key("x")).asInt(), 3);
  EXPECT_EQ(e.at(Key("x")).offset, start + e.at(Key("y")).length * 2);
  // The size the box keeps is where its next append goes, so it has to agree with the disk.
  EXPECT_EQ(box.fileSize(), std::filesystem::file_size(boxFile()));
}

TEST_F(BoxTest, MovingARecordToANewKeyIsOneAppend) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("old"), Value(1));
  box.put(Key("other"), Value(2));
  const std::uint64_t start = box.fileSize();
  // Deletes are written before the new records. The absent key adds no frame, which is why the
  // count below is 1 and not 2.
  box.putAndDeleteAll({{Key("new"), Value(3)}}, {Key("old"), Key("absent")});
  EXPECT_EQ(textKeys(box), (std::vector<std::string>{"new", "other"}));
  // The delete frame and the new record follow each other from the old end.
  EXPECT_EQ(box.entries().at(Key("new")).offset + box.entries().at(Key("new")).length, box.fileSize());
  // The new record does not begin at the old end because the delete frame for old stands there.
  EXPECT_GT(box.entries().at(Key("new")).offset, start);
  EXPECT_EQ(box.deletedEntries(), 1u);

  // Refused as a whole: memory and file stay as they were.
  const std::string before = readFile(boxFile());
  // By default, crossing the file size limit kills the process with this signal. Ignored, it lets
  // the write fail with an error the store can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  // The limit is the present size, so not one more byte fits and the delete has to fail together
  // with the put.
  limited.rlim_cur = before.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  EXPECT_THROW(box.putAndDeleteAll({{Key("newer"), Value(4)}}, {Key("new")}), StoreError);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(readFile(boxFile()), before);
  EXPECT_EQ(textKeys(box), (std::vector<std::string>{"new", "other"}));

  // Released first, as the folder admits one store at a time. Reopening shows that the file agrees
  // with what memory said.
  store.reset();
  EXPECT_EQ(textKeys(openStore()->openBox("things")), (std::vector<std::string>{"new", "other"}));
}

struct Threshold {
  int keys;
  int overwrites;
  bool compacted;
};

class CompactionThreshold : public BoxTest, public ::testing::WithParamInterface<Threshold> {};

// Compaction needs more than 60 obsolete entries and more than 15 percent of the keys, both
// strictly. With 500 keys 75 is exactly 15 percent and does not start it, while 76 is 15.2 percent
// and does.
TEST_P(CompactionThreshold, RunsOnlyPastSixtyAndFifteenPercent) {
  const Threshold t = GetParam();
  auto store = openStore();
  Box& box = store->openBox("things");
  box.setSync(false);
  std::vector<std::pair<Key, Value>> all;
  for (int i = 0; i < t.keys; ++i) all.emplace_back(Key("k" + std::to_string(i)), Value(i));
  box.putAll(std::move(all));
  // Overwrite keys spread through the box, one write each.
  for (int i = 0; i < t.overwrites; ++i) box.put(Key("k" + std::to_string((i * 7) % t.keys)), Value(-i));
  const auto size = std::filesystem::file_size(boxFile());
  if (t.compacted) {
    // Zero also tells when it ran: at the last overwrite. Had it run earlier, the writes after it
    // would have been counted again.
    EXPECT_EQ(box.deletedEntries(), 0u);
    std::uint64_t live = 0;
    for (const auto& [k, e] : box.entries()) live += e.length;
    EXPECT_EQ(size, live);
  } else {
    EXPECT_EQ(box.deletedEntries(), static_cast<std::size_t>(t.overwrites));
  }
}

// The 500 key rows vary the share with the count past 60; the 100 key rows have share enough and
// vary the count, 60 against 61.
INSTANTIATE_TEST_SUITE_P(Box, CompactionThreshold,
                         ::testing::Values(Threshold{500, 61, false}, Threshold{500, 75, false},
                                           Threshold{500, 76, true}, Threshold{100, 60, false},
                                           Threshold{100, 61, true}));

TEST_F(BoxTest, CompactionKeepsOneFrameAKeyInTheirOldOrder) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.setSync(false);
  for (int i = 0; i < 10; ++i) box.put(Key("k" + std::to_string(i)), Value(i));
  box.put(Key("k3"), Value("three"));   // k3 now lies after k9
  box.deleteKey(Key("k5"));
  box.compact();
  const std::string bytes = readFile(boxFile());
  std::vector<std::string> order;
  TypeRegistry reg;
  scanFrames(reg, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
             [&](ScannedFrame&& f) { order.push_back(f.key.toString()); });
  // Order follows the place in the old file, not the key. The rewritten k3 comes last, and k5 is
  // gone along with its delete frame.
  EXPECT_EQ(order, (std::vector<std::string>{"k0", "k1", "k2", "k4", "k6", "k7", "k8", "k9", "k3"}));
  for (const auto& [k, e] : box.entries()) {
    // Reads each key through the entry's offset: past the 4 byte length come the text key type,
    // the key length 2 and the key itself. Offsets left over from the old file would point
    // elsewhere.
    EXPECT_EQ(bytes.substr(e.offset + 4, 2 + k.asText().size()), "\x01\x02" + k.asText());
  }
  // This append must go to the new file and its end. Nine keys survived the compaction, so the
  // reopened box has ten.
  box.put(Key("after"), Value(1));
  store.reset();
  auto again = openStore();
  EXPECT_EQ(again->openBox("things").get(Key("k3")).asText(), "three");
  EXPECT_EQ(again->openBox("things").length(), 10u);
}

TEST_F(BoxTest, AFileLoadedWithManyObsoleteFramesIsCompactedAtItsNextWrite) {
  {
    auto store = openStore();
    Box& box = store->openBox("things");
    box.setSync(false);
    box.put(Key("a"), Value(0));
    // Below the threshold during the run: one key, but never more than 60.
    for (int i = 1; i <= 60; ++i) box.put(Key("a"), Value(i));
  }
  {
    std::string bytes = readFile(boxFile());
    // Append ten more overwrites by hand, as another program might have.
    TypeRegistry reg;
    // Encoded straight into the file's bytes while no store is open, so no write of the box has a
    // chance to compact. The last value is 109.
    for (int i = 0; i < 10; ++i) {
      Value v(100 + i);
      encodeFrame(reg, Key("a"), &v, bytes);
    }
    writeFile(boxFile(), bytes);
  }
  auto store = openStore();
  Box& box = store->openBox("things");
  // 60 from the first run and 10 added by hand. Loading counts them but does not compact; the put
  // below does.
  EXPECT_EQ(box.deletedEntries(), 70u);
  box.put(Key("b"), Value(1));
  EXPECT_EQ(box.deletedEntries(), 0u);
  EXPECT_EQ(box.get(Key("a")).asInt(), 109);
}

TEST_F(BoxTest, CompactionThatMeetsTheEndEarlyLeavesTheBoxFile) {
  auto store = openStore();
  Box& box = store->openBox("things");
  for (int i = 0; i < 3; ++i) box.put(Key(std::uint32_t(i)), Value(std::string(100, 'x')));
  // Someone cut the file behind the store's back.
  ASSERT_EQ(::truncate(boxFile().c_str(), 150), 0);
  const std::string before = readFile(boxFile());
  try {
    box.compact();
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Could not compact box: Unexpected EOF.");
  }
  // The compacted copy is written to a file of its own, so giving up leaves the box file as it
  // was.
  EXPECT_EQ(readFile(boxFile()), before);
}

TEST_F(BoxTest, AnUnfinishedCompactionIsAbandonedWhenTheBoxFileIsThere) {
  {
    auto store = openStore();
    store->openBox("things").put(Key("kept"), Value(1));
  }
  // With both files present the box file counts, whatever the other holds. It is removed without a
  // message, since no record is lost.
  writeFile(dir.file("things.kestoc"), "half written");
  auto store = openStore();
  EXPECT_EQ(textKeys(store->openBox("things")), std::vector<std::string>{"kept"});
  EXPECT_FALSE(std::filesystem::exists(dir.file("things.kestoc")));
  EXPECT_TRUE(log.empty());
}

TEST_F(BoxTest, AFinishedCompactionFileTakesTheBoxFilesPlace) {
  {
    auto store = openStore();
    store->openBox("things").put(Key("moved"), Value(1));
  }
  // Leaves the folder with the compacted file alone, as if the program had stopped just before
  // giving it the box's name.
  std::filesystem::rename(boxFile(), dir.file("things.kestoc"));
  auto store = openStore();
  EXPECT_EQ(textKeys(store->openBox("things")), std::vector<std::string>{"moved"});
  EXPECT_EQ(log, std::vector<std::string>{"Restoring compacted file."});
  EXPECT_TRUE(std::filesystem::exists(boxFile()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("things.kestoc")));
}

TEST_F(BoxTest, AddCountsFromZeroAndAgainAfterClear) {
  auto store = openStore();
  Box& box = store->openBox("mainSubjects");
  EXPECT_EQ(box.add(Value("Math")), 0u);
  EXPECT_EQ(box.add(Value("Arabic")), 1u);
  // The counter follows integer keys put by hand when they are higher, so the next add gives 42.
  // Text keys leave it alone.
  box.put(Key(std::uint32_t{41}), Value("set by hand"));
  EXPECT_EQ(box.add(Value("Physics")), 42u);
  box.put(Key("text"), Value(1));
  // Clear returns how many entries it removed: 0, 1, 41, 42 and text. It also empties the file and
  // starts the counter again from zero.
  EXPECT_EQ(box.clear(), 5u);
  EXPECT_EQ(box.length(), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir.file("mainsubjects.kesto")), 0u);
  EXPECT_EQ(box.add(Value("again")), 0u);
  store.reset();
  auto again = openStore();
  EXPECT_EQ(textKeys(again->openBox("mainSubjects")), std::vector<std::string>{"0"});
}

TEST_F(BoxTest, KeysTheFieldCannotHoldAreRefusedAndNothingChanges) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("a"), Value(1));
  const std::string before = readFile(boxFile());
  EXPECT_THROW(box.put(Key(std::string(256, 'k')), Value(1)), StoreError);
  // The first record of the batch could be stored, yet it must not be: a batch goes in whole or
  // not at all.
  EXPECT_THROW(box.putAll({{Key("b"), Value(2)}, {Key(std::string(300, 'k')), Value(3)}}), StoreError);
  EXPECT_EQ(readFile(boxFile()), before);
  EXPECT_EQ(textKeys(box), std::vector<std::string>{"a"});
}

// A record type for which no adapter is registered, so a value holding one cannot be encoded.
struct Unregistered : Record {};

TEST_F(BoxTest, AValueOfAnUnknownTypeWritesNothing) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("a"), Value(1));
  const std::string before = readFile(boxFile());
  // The failing value comes second, after a valid overwrite of a, which therefore must not have
  // taken effect.
  EXPECT_THROW(box.putAll({{Key("a"), Value(2)}, {Key("b"), Value::of(Unregistered{})}}), StoreError);
  EXPECT_EQ(readFile(boxFile()), before);
  EXPECT_EQ(box.get(Key("a")).asInt(), 1);
  EXPECT_FALSE(box.containsKey(Key("b")));
}

// A write the file system refuses (here: past the process's file size limit)
// leaves memory and file as they were, and the box keeps working.
TEST_F(BoxTest, AFailedWriteIsUndoneInMemoryAndFile) {
  auto store = openStore();
  Box& box = store->openBox("things");
  box.put(Key("a"), Value(1));
  box.put(Key(std::uint32_t{3}), Value(1));
  const std::string before = readFile(boxFile());

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  // The first frame takes 20 bytes and fits, the second takes 1018 and does not. Bytes may thus
  // reach the file before the failure and have to be cut off again.
  limited.rlim_cur = before.size() + 100;  // room for part of the batch only
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool failed = false;
  try {
    box.putAll({{Key("a"), Value(2)}, {Key("big"), Value(std::string(1000, 'x'))},
                {Key(std::uint32_t{9}), Value(3)}});
  } catch (const StoreError&) {
    // Noted here and asserted later, so that the limit and the signal are back to normal before an
    // assertion can leave the test.
    failed = true;
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);

  ASSERT_TRUE(failed);
  EXPECT_EQ(readFile(boxFile()), before);
  EXPECT_EQ(box.get(Key("a")).asInt(), 1);
  EXPECT_FALSE(box.containsKey(Key("big")));
  EXPECT_EQ(box.length(), 2u);
  EXPECT_EQ(box.deletedEntries(), 0u);
  // Key 9 was in the refused batch, so the counter must still stand at 3; otherwise the next add
  // would skip numbers.
  EXPECT_EQ(box.autoIncrement(), 3);
  EXPECT_EQ(box.fileSize(), before.size());

  // Shows that the box still appends at the right place: had part of the batch stayed in the file,
  // this record would be lost at the next load.
  box.put(Key("c"), Value(5));
  store.reset();
  auto again = openStore();
  EXPECT_EQ(textKeys(again->openBox("things")), (std::vector<std::string>{"3", "a", "c"}));
}

TEST_F(BoxTest, ASecondProcessCannotOpenALockedBox) {
  auto store = openStore();
  store->openBox("things").put(Key("a"), Value(1));
  const std::string before = readFile(boxFile());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 3;
    try {
      // The constructor is inside the try block as well, because a store whose folder is held can
      // be refused before any box is opened.
      Store other(dir.path(), [](const std::string&) {});
      other.openBox("things");
      code = 0;
    } catch (const StoreError& e) {
      code = std::string(e.what()).find("already open") != std::string::npos ? 1 : 2;
    }
    // Ends the child without destructors or exit handlers. A normal return would run the rest of
    // the test program a second time and remove the folder the parent is still using.
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 1 stands for a refusal that says the box is already open; 0 would mean the child got in, 2
  // that it failed for another reason.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(boxFile()), before);
  // Once the first holder lets go, the box opens again.
  store.reset();
  auto again = openStore();
  EXPECT_EQ(again->openBox("things").length(), 1u);
}

// The whole folder is held by the first store, through its journal.
TEST_F(BoxTest, TwoStoresInOneProcessAlsoExcludeEachOther) {
  auto first = openStore();
  first->openBox("things");
  // Building the second store is enough to fail, before it names a box.
  EXPECT_THROW(openStore(), StoreError);
  first.reset();
  EXPECT_NO_THROW(openStore()->openBox("things"));
}

}  // namespace
}  // namespace ordavo::store
