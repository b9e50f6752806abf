// Daily backups kept as shared segments: a day writes only what its boxes
// gained, a compaction starts a new base, pruning keeps every segment a kept
// backup names, a stop anywhere leaves every kept backup whole, and a damaged
// segment is found and never carried on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "../test_support.h"
#include "store/backup/backup.h"
#include "store/file.h"
#include "store/file_double.h"
#include "store/store.h"

namespace ordavo::store {
namespace {

namespace fs = std::filesystem;
using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

using Boxes = std::map<std::string, std::string>;  // box file -> bytes

// "yyyy-MM-dd" of the `n`th day from 2026-01-01 (months of 28 days are
// enough for the pruning: only the order and the months count).
std::string dayName(int n) {
  const int month = n / 28, day = n % 28 + 1;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2026 + month / 12, month % 12 + 1, day);
  return buf;
}

class SegmentsTest : public ::testing::Test {
 protected:
  std::string data() const { return dir.path() + "/velmora"; }
  std::string root() const { return dir.path() + "/velmora-backups"; }

  // One desk day: an attendance, the day's close in the saved history, and
  // a compaction of the attendances every `compactEvery` days.
  void deskDay(int n, int compactEvery = 30) {
    Store s(data(), [](const std::string&) {});
    deskDayIn(s, n, compactEvery);
  }
  void deskDayIn(Store& s, int n, int compactEvery) {
    Box& attendance = s.openBox("attendance");
    attendance.put(Key("0100"), Value("day " + std::to_string(n)));  // the same key: old frames go obsolete
    attendance.put(Key("d" + std::to_string(n)), Value(std::string(100, 'a' + n % 26)));
    s.openBox("allhistory").put(Key(dayName(n)), Value(std::string(300, 'h')));
    if (compactEvery > 0 && n % compactEvery == compactEvery - 1) attendance.compact();
  }
  Boxes boxesOf(const std::string& folder) const {
    Boxes out;
    for (const std::string& f : backupBoxNames(folder)) out[f] = backupBoxBytes(folder, f);
    return out;
  }
  // The dated backups of a place holding a marker.
  std::vector<std::string> backupsIn(const std::string& place) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(place)) {
      const std::string name = e.path().filename().string();
      if (name.size() == 10 && fs::exists(e.path() / kBackupMarker)) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::set<std::string> segmentsIn(const std::string& place) const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(place + "/" + kSegmentsFolder)) out.insert(e.path().filename().string());
    return out;
  }
  // Every segment a kept backup's marker names.
  std::set<std::string> namedSegments(const std::string& place) const {
    std::set<std::string> out;
    for (const std::string& day : backupsIn(place)) {
      const std::string marker = readFile(place + "/" + day + "/" + kBackupMarker);
      for (std::size_t at = 0; (at = marker.find("\nsegment ", at)) != std::string::npos;) {
        at += 9;
        out.insert(marker.substr(at, marker.find(' ', at) - at));
      }
    }
    return out;
  }

  TempDir dir;
  TypeRegistry registry;
};

// A year of desk days with their backups: each day writes only what the
// boxes gained, a compaction writes that box again, pruning leaves no
// segment that no kept backup names, and the oldest kept backup restores to
// exactly what the desk held that day.
TEST_F(SegmentsTest, AYearOfBackupsRestoresTheOldestAsTheDeskHeldIt) {
  std::map<std::string, Boxes> held;  // day -> the boxes backed up that day
  int compactions = 0;
  // The desk stays open all year; each day's backup is of its boxes as they
  // stand, as the morning's backup is.
  Store desk(data(), [](const std::string&) {});
  for (int n = 0; n < 336; ++n) {
    deskDayIn(desk, n, 30);
    const std::string day = dayName(n);
    held[day] = boxesOf(data());
    const BackupResult r = dailyBackup(FolderSnapshot(data()), root(), day, registry, false);
    EXPECT_EQ(r.files, 2u) << day;
    // The first backup and a box compacted since (by hand or as it fell)
    // are written whole, else only what the day added.
    std::uint64_t expected = 0;
    for (const auto& [name, bytes] : held[day]) {
      const std::string before = n == 0 ? std::string() : held[dayName(n - 1)][name];
      const bool grown = n > 0 && bytes.starts_with(before);
      expected += grown ? bytes.size() - before.size() : bytes.size();
      compactions += !grown && n > 0;
    }
    EXPECT_EQ(r.bytes, expected) << day;
  }
  EXPECT_GE(compactions, 11);
  const std::vector<std::string> kept = backupsIn(root());
  ASSERT_EQ(kept.size(), 14u + 11u);  // 14 days and the newest of the 11 months before
  // No segment is left that no kept backup names, and none named is missing.
  EXPECT_EQ(segmentsIn(root()), namedSegments(root()));
  for (const std::string& day : kept) {
    EXPECT_TRUE(boxesOf(root() + "/" + day) == held[day]) << day << "\n" << readFile(root() + "/" + day + "/" + kBackupMarker);
    EXPECT_TRUE(checkBackup(root() + "/" + day, registry).empty()) << day;
  }
  const std::string target = dir.path() + "/restored";
  restoreBackup(root() + "/" + kept.front(), target, "s", registry);
  Boxes restored;
  for (const std::string& f : boxFileNames(target)) restored[f] = readFile(target + "/" + f);
  EXPECT_TRUE(restored == held[kept.front()]);
  {
    Store s(target, [](const std::string&) {});
    EXPECT_NE(s.openBox("allhistory").find(Key(kept.front())), nullptr);
  }
}

// A stop (the power cut) after any step of a backup, its pruning included,
// leaves every kept backup whole and restorable, and the next backup works.
TEST_F(SegmentsTest, APowerCutAtAnyStepLeavesEveryKeptBackupWhole) {
  // Twenty-one days, a compaction on the ninth: the backup of the 22nd
  // prunes the 8th, the last one naming the attendances' first base.
  std::map<std::string, Boxes> held;
  const std::string prepared = dir.path() + "/prepared";
  for (int n = 0; n < 21; ++n) {
    deskDay(n, 9);
    held[dayName(n)] = boxesOf(data());
    dailyBackup(data(), prepared, dayName(n), registry, false);
  }
  deskDay(21, 0);
  const std::string today = dayName(21);
  held[today] = boxesOf(data());
  const std::set<std::string> before = segmentsIn(prepared);

  bool sawPruning = false;
  for (int k = 0;; ++k) {
    ASSERT_LT(k, 200);
    const std::string place = dir.path() + "/place-" + std::to_string(k);
    fs::copy(prepared, place, fs::copy_options::recursive);
    bool cut = false;
    {
      FileSystemDouble disk;
      file::Use use(disk);
      try {
        dailyBackup(data(), place, today, registry, false, {[&](int step) {
                                                               if (step == k) {
                                                                 cut = true;
                                                                 disk.powerCut();
                                                               }
                                                             },
                                                             {}});
      } catch (const BackupError&) {
        EXPECT_TRUE(cut) << k;
      }
    }
    const std::string what = "cut after step " + std::to_string(k);
    const std::vector<std::string> kept = backupsIn(place);
    ASSERT_GE(kept.size(), 14u) << what;
    if (!fs::exists(place + "/" + dayName(7))) sawPruning = sawPruning || cut;
    if (!cut) {
      // The first base went with the last backup naming it.
      std::set<std::string> gone;
      const std::set<std::string> now = segmentsIn(place);
      for (const std::string& seg : before) {
        if (!now.count(seg)) gone.insert(seg);
      }
      EXPECT_FALSE(gone.empty());
      for (const std::string& seg : gone) EXPECT_TRUE(seg.starts_with("attendance-")) << seg;
    }
    for (const std::string& day : kept) {
      EXPECT_TRUE(boxesOf(place + "/" + day) == held[day]) << what << ", " << day;
      EXPECT_TRUE(checkBackup(place + "/" + day, registry).empty()) << what << ", " << day;
    }
    // The next start makes the day's backup and leaves only named segments.
    ASSERT_NO_THROW(dailyBackup(data(), place, today, registry, false)) << what;
    EXPECT_TRUE(boxesOf(place + "/" + today) == held[today]) << what;
    EXPECT_EQ(segmentsIn(place), namedSegments(place)) << what;
    const std::string target = dir.path() + "/restored-" + std::to_string(k);
    restoreBackup(place + "/" + backupsIn(place).front(), target, "s", registry);
    EXPECT_TRUE(boxesOf(target) == held[backupsIn(place).front()]) << what;
    fs::remove_all(place);
    fs::remove_all(target);
    if (!cut) break;
  }
  EXPECT_TRUE(sawPruning);
}

// A damaged segment is named by the check of every backup that holds it and
// refuses its restore; the backups that follow read a seventh of the old
// segments each day, so within a week the box is backed up whole again.
TEST_F(SegmentsTest, ADamagedSegmentIsReportedAndNotCarriedOn) {
  for (int n = 0; n < 3; ++n) {
    deskDay(n, 0);
    dailyBackup(data(), root(), dayName(n), registry, false);
  }
  // The first base of the history, a byte of its compressed bytes flipped.
  std::string base;
  for (const std::string& s : segmentsIn(root())) {
    if (s.starts_with("allhistory-0-")) base = s;
  }
  ASSERT_FALSE(base.empty());
  const std::string path = root() + "/" + kSegmentsFolder + "/" + base;
  std::string bytes = readFile(path);
  bytes[40 + (bytes.size() - 40) / 2] ^= 0x10;
  writeFile(path, bytes);

  for (int n = 0; n < 3; ++n) {
    const auto problems = checkBackup(root() + "/" + dayName(n), registry);
    ASSERT_EQ(problems.size(), 1u) << dayName(n);
    EXPECT_NE(problems[0].find(base), std::string::npos) << problems[0];
  }
  const std::string target = dir.path() + "/target";
  try {
    restoreBackup(root() + "/" + dayName(0), target, "s", registry);
    FAIL() << "a damaged backup was restored";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find(base), std::string::npos) << e.what();
  }
  EXPECT_TRUE(!fs::exists(target) || boxFileNames(target).empty());

  // A week of backups: one of them reads the damaged segment back and
  // writes the history whole again; the newest backup checks.
  bool told = false;
  for (int n = 3; n < 10; ++n) {
    deskDay(n, 0);
    told = dailyBackup(data(), root(), dayName(n), registry, false).note.find(base) != std::string::npos || told;
  }
  EXPECT_TRUE(told);
  EXPECT_TRUE(checkBackup(root() + "/" + dayName(9), registry).empty());
  EXPECT_TRUE(boxesOf(root() + "/" + dayName(9)) == boxesOf(data()));
}

// Full copies made before backups came in segments stay restorable, are
// pruned as before, and a new backup beside them starts a base of its own.
TEST_F(SegmentsTest, OldFullCopiesStayRestorableBesideSegments) {
  deskDay(0, 0);
  copyBoxes(data(), root() + "/" + dayName(0), registry);
  const Boxes old = boxesOf(data());
  deskDay(1, 0);
  const BackupResult r = dailyBackup(data(), root(), dayName(1), registry, false);
  EXPECT_EQ(r.bytes, fs::file_size(data() + "/attendance.kesto") + fs::file_size(data() + "/allhistory.kesto"));
  const std::string target = dir.path() + "/target";
  restoreBackup(root() + "/" + dayName(0), target, "s", registry);
  EXPECT_TRUE(boxesOf(target) == old);
  EXPECT_TRUE(checkBackup(root() + "/" + dayName(0), registry).empty());
}


// A damaged frame of a box: the newest kept backup that still holds it whole
// is the newest one of that very file (a compaction makes another) whose
// bytes there are that frame, checksum holding; none when its segment is
// damaged too, unless a full copy holds it.
TEST_F(SegmentsTest, TheNewestBackupStillHoldingADamagedFrameIsFound) {
  const std::string file = data() + "/attendance.kesto";
  const auto frameOf = [&](const std::string& key) {
    Store s(data(), [](const std::string&) {});
    Box& box = s.openBox("attendance");
    struct stat st {};
    ::stat(file.c_str(), &st);
    return DamagedFrame{"attendance.kesto", static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino), *box.writtenAt(Key(key)),
                        box.entries().at(Key(key)).length, key};
  };
  struct Case {
    const char* name;
    bool afterCompaction;  // the frame as the compacted file holds it
    std::string key;       // "" for the frame's own key
    bool damageSegment;    // the segment holding the frame is damaged too
    bool fullCopy;         // a full copy of the day the frame was written is kept
    int expected;          // the day of the backup named, -1 for none
    bool otherFile = false;  // the same bytes asked of another file
  };
  const std::vector<Case> cases = {
      {"before the compaction: the newest backup of that file", false, "", false, false, 1},
      {"after the compaction: the newest backup", true, "", false, false, 4},
      {"another key's frame there is not it", false, "elsewhere", false, false, -1},
      {"its segment damaged: no backup", false, "", true, false, -1},
      {"its segment damaged: the full copy", false, "", true, true, 1},
      {"another file at the same place", true, "", false, false, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    fs::remove_all(root());
    // Days 0 and 1 on one attendance file, compacted on day 2; days 2 to 4
    // on the compacted one; a backup each day (day 1's a full copy, as
    // backups were made before).
    DamagedFrame frame;
    for (int n = 0; n < 5; ++n) {
      deskDay(n, 3);
      if (n == 0) frame = frameOf("d0");
      if (n == 1 && c.fullCopy) copyBoxes(data(), root() + "/" + dayName(n), registry);
      else dailyBackup(data(), root(), dayName(n), registry, false);
    }
    if (c.afterCompaction) frame = frameOf("d0");
    if (!c.key.empty()) frame.key = c.key;
    if (c.otherFile) ++frame.inode;
    if (c.damageSegment) {
      for (const std::string& seg : segmentsIn(root())) {
        if (!seg.starts_with("attendance-")) continue;
        const std::string path = root() + "/" + kSegmentsFolder + "/" + seg;
        std::string bytes = readFile(path);
        bytes[40 + (bytes.size() - 40) / 2] ^= 0x10;
        writeFile(path, bytes);
      }
    }
    const std::string found = newestBackupHolding(root(), frame);
    EXPECT_EQ(found, c.expected < 0 ? std::string() : dayName(c.expected));
  }
}

}  // namespace
}  // namespace ordavo::store
