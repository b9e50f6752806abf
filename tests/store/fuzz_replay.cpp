// Replays the loader's fuzz target over box files written by the store and
// then damaged in many ways, with checksums mended so the damage reaches the
// decoders. Deterministic: the same cases run every time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "adapters/adapters.h"
#include "store/frame.h"
#include "store/hint.h"
#include "store/journal.h"

// Builds valid box files, journals and hints, damages copies of them at random and hands each to
// the fuzz target. seeds() makes the inputs, mutate() damages one, and mendChecksums() then
// usually repairs the checksums, without which most damage would be refused before it reached a
// decoder. The target reports a broken rule by aborting, so reaching the end of main is the pass.
// Given a folder, main writes the seeds there instead of replaying them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace ordavo;
using store::Key;
using store::Value;

std::vector<std::string> seeds() {
  store::TypeRegistry reg;
  registerRecordAdapters(reg);
  Teacher t;
  t.name = "Mr. Hany";
  t.subjects = "[Math]";
  t.grades = {"First Secondry"};
  t.stageCounts = {{"First Secondry", 3}};
  t.sessions = StringList{"01-01-2026/1:2:3"};
  Student s;
  s.name = "عمر";
  s.teachers = {"Mr. Hany"};
  s.delayed = false;
  s.delayedAmount = "0";
  Room room;
  room.name = "Room 1";
  room.teacher = t;
  room.attendance = store::Map{{Value("1"), Value(store::Map{{Value("price"), Value("50")}})}};
  Book book;
  book.teacher = t;
  book.buyers = {{"1-2-3/01-01-2026", s}};
  HistoryPack h;
  h.teacher = t;
  h.user = store::Map{{Value("username"), Value("desk")}};
  Client c;
  c.package = Package{};
  OnlineCode code;
  code.teacher = t;
  // Set after t was copied in, so t itself, encoded last under "teacher", keeps its own form and
  // both are covered.
  code.teacher.grades.form = ListForm::General;
  code.buyers = {{"1-2-3/01-01-2026", s}, {"4-5-6/02-01-2026", s}};
  const std::vector<std::pair<Key, Value>> entries = {
      {Key(std::uint32_t{0}), Value(store::List{Value(1), Value(2.5), Value(true), Value()})},
      {Key("text"), Value(store::TextList{"a", "b"})},
      {Key("bytes"), Value(store::Bytes{1, 2, 3})},
      {Key("ints"), Value(store::IntList{1, 2})},
      {Key("reals"), Value(store::RealList{0.5})},
      {Key("bools"), Value(store::BoolList{true})},
      {Key("when"), Value(store::DateTime{12345, true})},
      {Key("old"), Value(store::DateTimeNoTz{5})},
      {Key("big"), Value(store::BigInt{"99"})},
      {Key("student"), Value::of(s)},
      {Key("room"), Value::of(room)},
      {Key("book"), Value::of(book)},
      {Key("entry"), Value(store::List{Value::of(h), Value::of(h)})},
      {Key("client"), Value::of(c)},
      {Key("chair"), Value::of(Chair{})},
      {Key("code"), Value::of(code)},
      {Key("hall"), Value::of(WorkSpaceRoom{})},
      {Key("teacher"), Value::of(t)},
  };
  std::vector<std::string> out;
  std::string all;
  for (const auto& [k, v] : entries) {
    std::string one;
    store::encodeFrame(reg, k, &v, one);
    // Each frame is also a seed of its own, so out[i] holds exactly the frame of entries[i]. The
    // journals and the hint offsets below rely on that.
    out.push_back(one);
    all += one;
  }
  std::string tomb;
  // A null value encodes a deletion. In the joined seed it comes after the frame that put "text",
  // so loading has a key to remove.
  store::encodeFrame(reg, Key("text"), nullptr, tomb);
  all += tomb;
  out.push_back(all);
  // Journals: one record over several boxes, then a second one.
  std::string journal;
  store::encodeJournalRecord({{"rooms", out[0] + out[1]}, {"total", tomb}, {"todayhistory", all}}, journal);
  out.push_back(journal);
  // Appends to the same string, so this seed holds both records while the one pushed before it
  // holds the first alone.
  store::encodeJournalRecord({{"students", out[2]}}, journal);
  out.push_back(journal);
  // Hints: with every key listed, and without.
  store::Hint hint;
  hint.device = 2049;
  hint.inode = 1234567;
  hint.covered = all.size();
  hint.frames = entries.size() + 1;
  // The deletion is the last frame of the joined seed, so it starts its own length before the end.
  hint.lastOffset = all.size() - tomb.size();
  hint.lastLength = static_cast<std::uint32_t>(tomb.size());
  hint.deleted = 1;
  hint.autoIncrement = 0;
  hint.keysListed = true;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    hint.keys.push_back({entries[i].first, at, static_cast<std::uint32_t>(out[i].size()), 0});
    // Frames lie back to back, so each offset is the sum of the sizes before it: the first key is
    // at 0, the second at out[0].size().
    at += out[i].size();
  }
  // The keys were added in file order, and sorting puts them in the order KeyLess gives.
  std::sort(hint.keys.begin(), hint.keys.end(),
            [](const auto& a, const auto& b) { return store::KeyLess{}(a.key, b.key); });
  out.push_back(store::encodeHint(hint));
  hint.keysListed = false;
  hint.keys.clear();
  out.push_back(store::encodeHint(hint));
  return out;
}

// Recomputes the checksums of journal records whose length field still fits
// (the frames inside keep theirs).
// Recomputes a hint's trailing checksum.
bool mendHint(std::string& bytes) {
  // The size check keeps the subtraction below from wrapping and leaves room for the 4-byte mark
  // and the 4-byte checksum.
  if (bytes.size() < 8 || bytes.compare(0, 4, "ORH1") != 0) return false;
  const std::uint32_t crc = store::crc32Of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() - 4);
  std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
  return true;
}

bool mendJournal(std::string& bytes) {
  std::size_t at = 0;
  bool any = false;
  while (at + 16 <= bytes.size()) {
    std::uint32_t length, magic;
    std::memcpy(&length, bytes.data() + at, 4);
    std::memcpy(&magic, bytes.data() + at + 4, 4);
    // Stops at the first record that does not fit, since its length is what would lead to the
    // next. The lower bound of 16 also keeps the loop moving and length - 4 from wrapping.
    if (magic != 0x314A524F || length < 16 || length > bytes.size() - at) break;
    std::uint32_t crc = store::crc32Of(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, length - 4);
    std::memcpy(bytes.data() + at + length - 4, &crc, 4);
    at += length;
    any = true;
  }
  // True once a single record was mended, which is how the caller knows not to treat the bytes as
  // plain frames.
  return any;
}

// Recomputes the checksum of every frame whose length field still fits.
void mendChecksums(std::string& bytes) {
  // The formats are tried in turn, and bytes that are neither a hint nor a journal go on as
  // frames. A journal whose mark was damaged but whose length still fits is mended below all the
  // same, as both formats checksum everything before their last 4 bytes.
  if (mendHint(bytes) || mendJournal(bytes)) return;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint32_t length;
    std::memcpy(&length, bytes.data() + at, 4);
    if (length < 8 || length > bytes.size() - at) break;
    std::uint32_t crc = store::crc32Of(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, length - 4);
    std::memcpy(bytes.data() + at + length - 4, &crc, 4);
    at += length;
  }
}

std::string mutate(std::string bytes, std::mt19937& rng) {
  // Gives 0 to n - 1. Zero is handled apart because n - 1 would wrap to the largest size.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  int rounds = 1 + static_cast<int>(pick(4));
  // A cut can leave nothing, and the cases below index into the bytes, so an empty string ends the
  // rounds early.
  for (int i = 0; i < rounds && !bytes.empty(); ++i) {
    switch (pick(6)) {
      case 0:  // flip a bit
        bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8));
        break;
      case 1:  // set a byte to a boundary value
        bytes[pick(bytes.size())] = static_cast<char>(std::vector<int>{0, 1, 0x7f, 0x80, 0xff}[pick(5)]);
        break;
      case 2:  // cut
        bytes.resize(pick(bytes.size() + 1));
        break;
      case 3:  // insert random bytes
        // One random byte repeated 1 to 8 times, at any position including the end.
        bytes.insert(pick(bytes.size() + 1), std::string(1 + pick(8), static_cast<char>(pick(256))));
        break;
      case 4: {  // duplicate a piece
        std::size_t from = pick(bytes.size());
        std::size_t len = pick(bytes.size() - from + 1);
        bytes.insert(pick(bytes.size() + 1), bytes.substr(from, len));
        break;
      }
      case 5: {  // overwrite a 32-bit count or length with a large one
        // With fewer than 4 bytes, size - 3 would be zero or wrap. With exactly 4, pick(1) gives 0
        // and the write just fits.
        if (bytes.size() < 4) break;
        std::uint32_t big = std::vector<std::uint32_t>{0xffffffffu, 0x7fffffffu, 0x10000u, 255u}[pick(4)];
        std::memcpy(bytes.data() + pick(bytes.size() - 3), &big, 4);
        break;
      }
    }
  }
  // About one input in four keeps its stale checksums, so the refusal of a bad checksum is
  // exercised as well.
  if (pick(4) != 0) mendChecksums(bytes);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const auto base = seeds();
  // With a folder argument, write the seeds as a starting corpus for libFuzzer.
  if (argc == 2) {
    std::filesystem::create_directories(argv[1]);
    for (std::size_t i = 0; i < base.size(); ++i) {
      std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(i), std::ios::binary) << base[i];
    }
    return 0;
  }
  // The fixed seed makes a failing run repeatable, as long as the standard library is the same:
  // how a distribution turns the generator's numbers into picks is left to the library.
  std::mt19937 rng(20261215);
  const int kRuns = 200000;
  for (int run = 0; run < kRuns; ++run) {
    // Takes the seeds in turn, so each gets nearly the same number of runs.
    std::string bytes = mutate(base[static_cast<std::size_t>(run) % base.size()], rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // The undamaged seeds must pass as well; this catches a target that rejects what the store
  // itself encodes.
  for (const auto& s : base) LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  std::printf("%d mutated box files, journals and hints loaded safely\n", kRuns);
  return 0;
}
