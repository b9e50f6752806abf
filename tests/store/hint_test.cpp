// Hints beside box files: opening reads only what a hint does not cover; a
// hint that does not describe its file is ignored; damage below what was
// synced costs one frame; the scrub finds it; a stop while a hint or a
// compaction is written leaves a folder that opens to the same entries.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "store/file.h"
#include "store/file_double.h"
#include "store/hint.h"
#include "store/scrub.h"
#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;
namespace fs = std::filesystem;

using Contents = std::map<std::string, std::string>;

std::string valueOf(int i) { return "value " + std::to_string(i) + std::string(40 + i % 7, 'x'); }
std::string keyOf(int i) { return "k" + std::string(i < 10 ? "0" : "") + std::to_string(i); }

// Each case runs with the box held encoded (its hint lists every key) and
// held decoded (its hint lists none; the covered bytes are read).
class HintTest : public ::testing::TestWithParam<Box::Holding> {
 public:
  std::unique_ptr<Store> openStore() {
    auto s = std::make_unique<Store>(dir.path(), [this](const std::string& line) { log.push_back(line); });
    s->setHolding("things", GetParam());
    return s;
  }
  // `n` keys, each written twice (so the file holds obsolete frames), in a
  // store that closes and so leaves a hint.
  void fill(int n) {
    auto s = openStore();
    Box& box = s->openBox("things");
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < n; ++i) box.put(Key(keyOf(i)), Value(round == 0 ? "old" : valueOf(i)));
    }
    s->openBox("other").put(Key("a"), Value("b"));
  }
  static Contents expected(int n) {
    Contents c;
    for (int i = 0; i < n; ++i) c[keyOf(i)] = valueOf(i);
    return c;
  }
  // The box's keys and values, read one by one (a value that cannot be
  // read shows as "unreadable").
  static Contents contentsOf(const Box& box) {
    Contents c;
    for (const Key& k : box.keys()) {
      try {
        c[k.toString()] = box.get(k).asText();
      } catch (const StoreError&) {
        c[k.toString()] = "unreadable";
      }
    }
    return c;
  }
  struct Opened {
    Contents contents;
    HintState hint;
    std::vector<Store::Repair> repairs;
    std::uint64_t readBytes;
  };
  Opened reopen() {
    log.clear();
    const std::uint64_t before = file::readBytes();
    auto s = openStore();
    Box& box = s->openBox("things");
    const std::uint64_t read = file::readBytes() - before;
    return {contentsOf(box), box.hintFound(), s->repairs(), read};
  }
  std::string boxFile() const { return dir.file("things.kesto"); }
  std::string hintFile() const { return dir.file("things.kestoh"); }
  // Where each key's latest frame lies.
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> framesOf() {
    std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> out;
    auto s = openStore();
    for (const auto& [k, e] : s->openBox("things").entries()) out[k.toString()] = {e.offset, e.length};
    return out;
  }

  TempDir dir;
  std::vector<std::string> log;
};

INSTANTIATE_TEST_SUITE_P(Holdings, HintTest, ::testing::Values(Box::Holding::Encoded, Box::Holding::Decoded),
                         [](const auto& info) {
                           return std::string(info.param == Box::Holding::Encoded ? "Encoded" : "Decoded");
                         });

// A box held encoded is opened from its hint and the bytes after it: what a
// box file gained since its hint (here appended by a box of no store, which
// writes none) is read and checked; the rest is not read at all.
TEST_P(HintTest, OpeningReadsOnlyWhatTheHintDoesNotCover) {
  fill(400);
  {
    static const TypeRegistry kTypes;
    auto box = Box::open("things", dir.path(), kTypes, [](const std::string&) {}, 0);
    EXPECT_EQ(box->hintFound(), HintState::Usable);
    box->put(Key("late"), Value("appended after the hint"));
  }
  Contents want = expected(400);
  want["late"] = "appended after the hint";
  const Opened o = reopen();
  EXPECT_EQ(o.contents, want);
  EXPECT_EQ(o.hint, HintState::Usable);
  EXPECT_TRUE(o.repairs.empty());
  const std::uint64_t size = fs::file_size(boxFile());
  if (GetParam() == Box::Holding::Encoded) {
    // The hint, the last covered frame and the new frame; the values read
    // back one by one above are not part of opening (counted after it).
    EXPECT_LT(o.readBytes, fs::file_size(hintFile()) + 400) << "of " << size;
  } else {
    EXPECT_GE(o.readBytes, size);
  }
  // Closing put a hint of the whole file in place.
  auto s = openStore();
  EXPECT_EQ(s->openBox("things").hintCovers(), size);
}

// A hint cut at any byte, or with any byte flipped, is ignored: the box file
// is read whole, and a fresh hint put in place at closing.
TEST_P(HintTest, EveryCutAndEveryFlippedByteOfAHintIsIgnored) {
  fill(6);
  const std::string hint = readFile(hintFile());
  ASSERT_GT(hint.size(), 80u);
  std::vector<std::string> damaged;
  for (std::size_t cut = 0; cut < hint.size(); ++cut) damaged.push_back(hint.substr(0, cut));
  for (std::size_t at = 0; at < hint.size(); ++at) {
    for (int bit : {0, 7}) {
      std::string flipped = hint;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      damaged.push_back(flipped);
    }
  }
  for (const std::string& bad : damaged) {
    SCOPED_TRACE(bad.size());
    writeFile(hintFile(), bad);
    const Opened o = reopen();
    ASSERT_EQ(o.contents, expected(6));
    ASSERT_EQ(o.hint, HintState::Unreadable);
    ASSERT_TRUE(o.repairs.empty());
  }
  EXPECT_EQ(reopen().hint, HintState::Usable);
  EXPECT_EQ(readFile(hintFile()), hint);
}

// A hint that describes another file, or more than the file holds, is never
// taken for this one: the file is read whole and opens to what it holds.
// A file shorter than its hint lost bytes that were synced: that is told.
TEST_P(HintTest, AHintOfAnotherFileOrNewerThanItsBoxIsIgnored) {
  struct Case {
    const char* name;
    std::function<void(HintTest&)> change;
    HintState found;
    std::function<Contents()> holds;  // what the file then holds
    bool belowSynced;                 // told as damage below a synced point
  };
  const std::vector<Case> cases = {
      {"the other box's hint",
       [](HintTest& t) { fs::copy_file(t.dir.file("other.kestoh"), t.hintFile(), fs::copy_options::overwrite_existing); },
       HintState::OtherFile, [] { return expected(8); }, false},
      {"the box file replaced by a copy of itself",
       [](HintTest& t) {
         // Made while the old file still exists, so it is another inode.
         writeFile(t.boxFile() + ".copy", readFile(t.boxFile()));
         fs::rename(t.boxFile() + ".copy", t.boxFile());
       },
       HintState::OtherFile, [] { return expected(8); }, false},
      {"the box file written over in place with other frames",
       [](HintTest& t) {
         TempDir other;
         {
           Store s(other.path(), [](const std::string&) {});
           Box& b = s.openBox("things");
           for (int i = 0; i < 30; ++i) b.put(Key(keyOf(i)), Value(valueOf(i)));
         }
         writeFile(t.boxFile(), readFile(other.file("things.kesto")));
       },
       HintState::LastFrameDiffers, [] { return expected(30); }, false},
      {"the box file cut below its hint, inside a frame",
       [](HintTest& t) { fs::resize_file(t.boxFile(), fs::file_size(t.boxFile()) - 30); }, HintState::Shorter,
       [] {
         Contents c = expected(8);
         c["k07"] = "old";  // its last frame was cut off
         return c;
       },
       true},
      {"the box file emptied in place",
       [](HintTest& t) { writeFile(t.boxFile(), ""); }, HintState::Shorter, [] { return Contents{}; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    fill(8);
    c.change(*this);
    const Opened o = reopen();
    EXPECT_EQ(o.hint, c.found);
    EXPECT_EQ(o.contents, c.holds());
    // (A file cut inside a frame also has its torn end cut off, as ever.)
    std::vector<Store::Repair> below;
    for (const auto& r : o.repairs) {
      if (r.belowSynced) below.push_back(r);
    }
    ASSERT_EQ(below.size(), c.belowSynced ? 1u : 0u);
    if (c.belowSynced) {
      EXPECT_EQ(below[0].keptAs, "");
      EXPECT_EQ(below[0].found.reason, DropReason::ShorterThanSynced);
    }
    // The hint was dropped at opening and a fresh one made at closing.
    EXPECT_EQ(reopen().hint, HintState::Usable);
  }
}

// One flipped byte in an old frame used to cut every later frame out of the
// file. Below a hint it costs that frame only: every other key keeps its
// value, nothing is cut, the damage is told (a box held decoded finds it
// at opening; one held encoded when the value is read, and by the scrub).
TEST_P(HintTest, AFlippedByteBelowTheHintCostsOnlyItsFrame) {
  fill(20);
  const auto frames = framesOf();
  const auto [offset, length] = frames.at("k05");
  const std::uint64_t size = fs::file_size(boxFile());
  std::string bytes = readFile(boxFile());
  bytes[offset + length - 10] ^= 0x20;
  writeFile(boxFile(), bytes);

  Contents want = expected(20);
  const Opened o = reopen();
  EXPECT_EQ(o.hint, HintState::Usable);
  if (GetParam() == Box::Holding::Encoded) {
    want["k05"] = "unreadable";
    EXPECT_TRUE(o.repairs.empty());
  } else {
    want["k05"] = "old";  // its frame is skipped: the key keeps what it held before
    ASSERT_EQ(o.repairs.size(), 1u);
    EXPECT_TRUE(o.repairs[0].belowSynced);
    EXPECT_EQ(o.repairs[0].found.offset, offset);
    EXPECT_EQ(o.repairs[0].found.bytes, length);
  }
  EXPECT_EQ(o.contents, want);
  EXPECT_EQ(fs::file_size(boxFile()), size);

  auto s = openStore();
  s->openBox("things");
  const auto found = scrubAll(s->scrubPlans());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].box, "things");
  EXPECT_EQ(found[0].key, GetParam() == Box::Holding::Encoded ? "k05" : "");
  EXPECT_EQ(found[0].offset, offset);
  EXPECT_EQ(found[0].bytes, length);
}

// Compaction checks each frame it copies: a damaged one stops it before
// the old file is replaced, rather than moving silently into the new one.
TEST_P(HintTest, CompactionRefusesToCopyADamagedFrame) {
  fill(20);
  const auto [offset, length] = framesOf().at("k05");
  std::string bytes = readFile(boxFile());
  bytes[offset + length - 10] ^= 0x20;
  writeFile(boxFile(), bytes);
  auto s = openStore();
  Box& box = s->openBox("things");
  if (GetParam() == Box::Holding::Decoded) {
    // Held decoded, the damaged frame was skipped at opening: the key's
    // older frame is live, and compaction copies that one.
    box.compact();
    EXPECT_EQ(box.get(Key("k05")).asText(), "old");
    EXPECT_LT(fs::file_size(boxFile()), bytes.size());
    return;
  }
  try {
    box.compact();
    FAIL() << "compacted over a damaged frame";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("\"k05\" at byte " + std::to_string(offset)), std::string::npos) << e.what();
  }
  EXPECT_EQ(readFile(boxFile()), bytes);
  EXPECT_EQ(box.get(Key("k19")).asText(), valueOf(19));
  box.put(Key("k19"), Value("after"));
  EXPECT_EQ(box.get(Key("k19")).asText(), "after");
}

// The scrub of a sound folder finds nothing, and a slice at a time walks
// to the same end.
TEST_P(HintTest, TheScrubOfASoundBoxFindsNothingSliceBySlice) {
  fill(50);
  auto s = openStore();
  s->openBox("things");
  s->openBox("other");
  const auto plans = s->scrubPlans();
  ASSERT_EQ(plans.size(), 2u);
  for (const auto& plan : plans) {
    Scrub scrub(plan);
    int steps = 0;
    while (scrub.step(100)) ++steps;
    EXPECT_EQ(scrub.walked(), plan.covered);
    EXPECT_TRUE(scrub.findings().empty()) << scrub.findings()[0].describe();
    if (plan.box == "things") EXPECT_GT(steps, 10);
  }
}

// What was appended after the hint is read as before: a torn tail is cut,
// and the hint still stands.
TEST_P(HintTest, ATornTailAfterTheHintIsStillCut) {
  fill(5);
  const std::uint64_t size = fs::file_size(boxFile());
  writeFile(boxFile(), readFile(boxFile()) + std::string("\x30\0\0\0torn", 8));
  const Opened o = reopen();
  EXPECT_EQ(o.contents, expected(5));
  EXPECT_EQ(o.hint, HintState::Usable);
  EXPECT_EQ(fs::file_size(boxFile()), size);
  EXPECT_EQ(log, std::vector<std::string>{"Recovering corrupted box."});
  EXPECT_EQ(reopen().hint, HintState::Usable);
}

// A journal left by a program that stopped is put in after what the hint
// covers: a damaged old frame no longer makes the box file look changed.
TEST_P(HintTest, AJournalLeftBehindIsAppliedPastADamagedOldFrame) {
  fill(10);
  const auto [offset, length] = framesOf().at("k03");
  const pid_t child = fork();
  if (child == 0) {
    auto s = openStore();
    Commit c;
    c.put(s->openBox("things"), Key("late"), Value("stored by a program that stopped"));
    s->commit(std::move(c));
    _exit(0);  // no checkpoint: the frame is in the journal
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  std::string bytes = readFile(boxFile());
  bytes[offset + length - 6] ^= 0x01;
  writeFile(boxFile(), bytes);
  const Opened o = reopen();
  EXPECT_EQ(o.contents.at("late"), "stored by a program that stopped");
  EXPECT_EQ(o.contents.at("k09"), valueOf(9));
  EXPECT_EQ(o.contents.size(), 11u);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with("journal.kestoj.stale")) << "the journal was set aside";
  }
}

// A file system that cuts the power before the n-th change asked of it.
class CutBefore : public FileSystemDouble {
 public:
  int cutAt = 0;  // 0: never
  int changes = 0;

  int open(const std::string& path, int flags, mode_t mode) override {
    if (flags & O_CREAT) change();
    return FileSystemDouble::open(path, flags, mode);
  }
  ssize_t pwrite(int fd, const void* from, std::size_t size, std::uint64_t at) override {
    change();
    return FileSystemDouble::pwrite(fd, from, size, at);
  }
  int truncate(int fd, std::uint64_t length) override {
    change();
    return FileSystemDouble::truncate(fd, length);
  }
  int sync(int fd) override {
    change();
    return FileSystemDouble::sync(fd);
  }
  int syncData(int fd) override {
    change();
    return FileSystemDouble::syncData(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    change();
    return FileSystemDouble::rename(from, to);
  }
  int unlink(const std::string& path) override {
    change();
    return FileSystemDouble::unlink(path);
  }

 private:
  void change() {
    if (++changes == cutAt) powerCut();
  }
};

// A stop before each step of a checkpoint that writes the hints, and of a
// compaction (which drops the hint, writes the new file and a hint of it),
// leaves a folder that opens to the same entries.
TEST_P(HintTest, AStopAtEveryStepOfWritingAHintOrACompactionOpensToTheSameEntries) {
  struct Case {
    const char* name;
    std::function<void(Store&, Box&)> act;
  };
  const std::vector<Case> cases = {
      {"checkpoint", [](Store& s, Box&) { s.checkpoint(); }},
      {"compaction", [](Store&, Box& b) { b.compact(); }},
  };
  Contents want = expected(12);
  want["late"] = "stored before the stop";
  for (const Case& c : cases) {
    // A first run without a stop counts the steps.
    int steps = 0;
    for (int cut = 0; cut == 0 || cut <= steps; ++cut) {
      SCOPED_TRACE(std::string(c.name) + " stopped before change " + std::to_string(cut));
      fs::remove_all(dir.path());
      fs::create_directories(dir.path());
      fill(12);
      {
        CutBefore disk;
        file::Use use(disk);
        auto s = openStore();
        Box& box = s->openBox("things");
        box.put(Key("late"), Value("stored before the stop"));
        disk.changes = 0;
        disk.cutAt = cut;
        try {
          c.act(*s, box);
        } catch (const StoreError&) {
        }
        if (cut == 0) steps = disk.changes;
        s.reset();
      }
      const Opened o = reopen();
      EXPECT_EQ(o.contents, want);
      EXPECT_NE(o.hint, HintState::Shorter);
    }
    EXPECT_GT(steps, 4) << c.name;
  }
}

}  // namespace
}  // namespace ordavo::store
