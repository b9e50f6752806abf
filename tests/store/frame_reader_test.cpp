// The frame reader: what it drops, where and why, read from memory and from
// a file through a window smaller than the frames; what a box opened over
// damage tells; and a box's staged writes taken back to a savepoint.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "store/file.h"
#include "store/frame.h"
#include "store/frame_reader.h"
#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

// Checks that reading frames stops where damage begins and reports it exactly. Frames encoded in
// memory get one kind of damage at their end; the same bytes are then read from memory, from a
// file descriptor and by opening a Store, and each result is compared with the offset, byte count
// and reason worked out beforehand. The fixture builds the sound bytes for each test, and every
// case spoils its own copy. The last test leaves damage aside and rolls back staged writes inside
// a transaction.
std::string framesOf(const std::vector<std::pair<Key, std::string>>& puts) {
  TypeRegistry reg;
  std::string out;
  for (const auto& [k, v] : puts) {
    const Value value(v);
    encodeFrame(reg, k, &value, out);
  }
  return out;
}

std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  // Puts the lowest byte first whatever the machine's byte order, the cast keeping the low 8 bits:
  // le32(1000) gives e8 03 00 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
  return out;
}

// One way to spoil the end of the sound bytes. apply works in place on a copy, and the size of the
// drop is not stored: it is the damaged size less sound.
struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
  std::uint64_t sound;  // the frames kept, in bytes
  DropReason reason;
};

// Frames past the first window of a file (1 MiB), one of them larger than
// the window, then two frames of 21 and 422 bytes, and what each case does
// to the end.
std::vector<std::pair<Key, std::string>> manyFrames() {
  std::vector<std::pair<Key, std::string>> out;
  for (std::uint32_t i = 0; i < 2500; ++i) out.emplace_back(Key(100 + i), std::string(400, 'a'));
  // Key 99 sorts below the keys 100 to 2599 yet is written last, so file order and key order
  // differ here.
  out.emplace_back(Key(99), std::string(1500000, 'b'));
  return out;
}

class FrameReaderDamage : public ::testing::Test {
 protected:
  // Members are initialised in the order declared. sound and second are both computed from before,
  // so it must stay above them.
  const std::string before = framesOf(manyFrames());
  const std::size_t framesBefore = manyFrames().size();
  const std::string sound = before + framesOf({{Key(1), "one"}, {Key(2), std::string(400, 'x')}});
  const std::uint64_t second = before.size() + 21;  // where the last frame begins
  std::vector<Damage> cases() const {
    const std::uint64_t end = sound.size();
    // Added bytes leave the last frame whole, so those cases keep everything up to end. Two bytes
    // cannot hold a 4-byte length, 5 is less than the 8 bytes that length and checksum take, and
    // 1000 exceeds the 8 bytes left. Cutting or changing the last frame loses it, so those cases
    // keep the bytes up to second.
    return {
        {"two stray bytes", [](std::string& b) { b += "\x07"; b += '\0'; }, end, DropReason::LengthCutShort},
        {"a length below 8", [](std::string& b) { b += le32(5) + "abcd"; }, end, DropReason::LengthTooSmall},
        {"the last frame cut short", [](std::string& b) { b.resize(b.size() - 3); }, second,
         DropReason::LengthPastTheEnd},
        {"a length past the end", [](std::string& b) { b += le32(1000) + "abcd"; }, end,
         DropReason::LengthPastTheEnd},
        {"a byte of the last frame changed", [this](std::string& b) { b[second + 100] ^= 0x20; }, second,
         DropReason::ChecksumMismatch},
    };
  }
  TempDir dir;
};

TEST_F(FrameReaderDamage, EachDropIsToldOnceWithItsFileOffsetBytesAndReason) {
  for (const Damage& c : cases()) {
    SCOPED_TRACE(c.name);
    std::string bytes = sound;
    c.apply(bytes);
    const std::string path = dir.file("things.kesto");
    writeFile(path, bytes);
    // Everything after the sound part counts as dropped, with no attempt to find a later frame:
    // two stray bytes give a drop of 2 at the end of sound.
    const FrameDrop want{path, c.sound, bytes.size() - c.sound, c.reason};

    // From memory, and from the file through a window that ends inside
    // frames and has to grow for the large one.
    std::vector<ScanResult> scans;
    std::vector<FrameDrop> told;
    const auto tell = [&](const FrameDrop& d) { told.push_back(d); };
    std::uint64_t next = 0;  // where the next frame of a read begins
    std::size_t handed = 0;
    const auto note = [&](const RawFrame& f) {
      // Both reads share this callback, so a frame at offset 0 marks the start of a new read.
      // Within a read each frame must begin where the one before it ended, which shows that none
      // is skipped or handed over twice.
      if (f.offset == 0) next = 0;
      EXPECT_EQ(f.offset, next);
      next = f.offset + f.length;
      ++handed;
    };
    scans.push_back(FrameReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), path)
                        .reporter(tell)
                        .read(note));
    file::Fd fd = file::open(path, O_RDONLY);
    // Starts empty, so the reader has to size the window itself.
    std::vector<std::uint8_t> window;
    scans.push_back(FrameReader(fd.get(), bytes.size(), path, window).reporter(tell).read(note));
    // One report for each read. This must hold before told[i] is used in the loop below.
    ASSERT_EQ(told.size(), scans.size());
    for (std::size_t i = 0; i < scans.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(scans[i].validLength, c.sound);
      // When the damage lies in the last frame, 2501 + 1 frames survive, otherwise 2501 + 2.
      EXPECT_EQ(scans[i].frames, framesBefore + (c.sound == second ? 1u : 2u));
      EXPECT_TRUE(scans[i].damaged);
      ASSERT_TRUE(scans[i].drop);
      EXPECT_EQ(scans[i].drop->describe(), want.describe());
      EXPECT_EQ(told[i].describe(), want.describe());
    }
    EXPECT_EQ(handed, 2 * scans[0].frames);
  }
}

TEST_F(FrameReaderDamage, SoundBytesAreReadWholeAndNothingIsTold) {
  const std::string path = dir.file("things.kesto");
  writeFile(path, sound);
  int told = 0;
  file::Fd fd = file::open(path, O_RDONLY);
  std::vector<std::uint8_t> w;
  std::size_t frames = 0;
  const ScanResult scan =
      FrameReader(fd.get(), sound.size(), path, w).reporter([&](const FrameDrop&) { ++told; }).read([&](const RawFrame& f) {
        // The checksum is worked out again on the bytes handed over, so a window that moved or
        // grew wrongly would show here.
        EXPECT_TRUE(checksumHolds(f.bytes, f.length));
        ++frames;
      });
  EXPECT_EQ(told, 0);
  EXPECT_EQ(frames, framesBefore + 2);
  EXPECT_EQ(scan.validLength, sound.size());
  EXPECT_FALSE(scan.damaged);
  EXPECT_FALSE(scan.drop);
  // A drop of one byte is described in the singular.
  EXPECT_EQ(FrameDrop({"f", 7, 1, DropReason::ChecksumMismatch}).describe(),
            "f: 1 byte dropped from byte 7 (checksum mismatch)");
}

TEST_F(FrameReaderDamage, ABoxOpenedOverDamageSaysWhatItCutOffWhereAndWhy) {
  for (const Damage& c : cases()) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because opening the box cuts the file down and leaves it
    // changed.
    TempDir data;
    std::string bytes = sound;
    c.apply(bytes);
    writeFile(data.file("things.kesto"), bytes);
    Store store(data.path(), [](const std::string&) {});
    Box& box = store.openBox("things");
    ASSERT_TRUE(box.damage());
    EXPECT_EQ(box.damage()->describe(),
              FrameDrop({data.file("things.kesto"), c.sound, bytes.size() - c.sound, c.reason}).describe());
    ASSERT_EQ(store.repairs().size(), 1u);
    EXPECT_EQ(store.repairs()[0].found.describe(), box.damage()->describe());
    // The repair reaches the disk: the file itself now ends where the sound frames end.
    EXPECT_EQ(readFile(data.file("things.kesto")).size(), c.sound);
  }
  TempDir data;
  writeFile(data.file("things.kesto"), sound);
  Store store(data.path(), [](const std::string&) {});
  EXPECT_FALSE(store.openBox("things").damage());
  EXPECT_TRUE(store.repairs().empty());
}

// A box takes its staged writes back to a savepoint itself: the index, the
// deleted count, the auto-increment and the pending frames.
TEST(BoxStagedWrites, RollbackToASavepointTakesBackOnlyTheChangesAfterIt) {
  TempDir data;
  Store store(data.path(), [](const std::string&) {});
  Box& box = store.openBox("things");
  box.put(Key(1), Value("one"));
  const std::uint64_t fileSize = box.fileSize();
  {
    Transaction t(store);
    box.put(Key(1), Value("uno"));
    // The savepoint is the number of staged changes so far. The put of "uno" comes before it and
    // has to survive the rollback.
    const std::size_t savepoint = box.stagedChanges();
    const std::size_t pending = box.pendingFrames().size();
    const std::size_t deleted = box.deletedEntries();
    box.put(Key(7), Value("seven"));
    box.deleteKey(Key(1));
    // A put and a delete count as one change each, and the integer key 7 lifts the auto-increment
    // from 1 to 7.
    EXPECT_EQ(box.stagedChanges(), savepoint + 2);
    EXPECT_EQ(box.autoIncrement(), 7);
    EXPECT_FALSE(box.containsKey(Key(1)));

    const std::uint64_t changes = box.changeCount();
    box.rollbackTo(savepoint);
    EXPECT_EQ(box.stagedChanges(), savepoint);
    EXPECT_EQ(box.pendingFrames().size(), pending);
    EXPECT_EQ(box.deletedEntries(), deleted);
    EXPECT_EQ(box.autoIncrement(), 1);
    EXPECT_EQ(box.keys(), std::vector<Key>{Key(1)});
    // "uno" rather than "one": the rollback returns to the savepoint, not to the start of the
    // transaction.
    EXPECT_EQ(box.get(Key(1)).asText(), "uno");
    // The count of changes goes up on a rollback too instead of returning to its old value, so a
    // reader that compares counts notices that the contents moved.
    EXPECT_GT(box.changeCount(), changes);
    // Nothing has been written to the file yet, so the pending frames still belong at its old end.
    EXPECT_EQ(box.pendingAt(), fileSize);
    t.commit();
  }
  EXPECT_EQ(box.stagedChanges(), 0u);
  EXPECT_TRUE(box.pendingFrames().empty());
  // Opening the box again reads it from disk, which shows that the commit wrote the kept change
  // and neither of the two taken back.
  store.closeBox("things");
  Box& again = store.openBox("things");
  EXPECT_EQ(again.keys(), std::vector<Key>{Key(1)});
  EXPECT_EQ(again.get(Key(1)).asText(), "uno");
  EXPECT_EQ(again.autoIncrement(), 1);
}

}  // namespace
}  // namespace ordavo::store
