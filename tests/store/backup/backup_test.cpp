// Backups of a data folder: copies checked by the loader, one a day with
// pruning, refusal while a program holds the boxes, and putting one back.
#include "store/backup/backup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "../test_support.h"
#include "store/file.h"
#include "store/file_double.h"
#include "store/frame.h"
#include "store/journal.h"
#include "store/store.h"

namespace ordavo::store {
namespace {

namespace fs = std::filesystem;
using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

class BackupTest : public ::testing::Test {
 protected:
  std::string data() const { return dir.path() + "/velmora"; }
  std::string root() const { return dir.path() + "/velmora-backups"; }

  // A data folder with two boxes, closed again.
  void makeData() { makeDataIn(data()); }
  void makeDataIn(const std::string& folder) {
    Store s(folder, [](const std::string&) {});
    Box& a = s.openBox("students");
    a.put(Key("0100"), Value("Mona"));
    a.put(Key("0111"), Value("Ali"));
    s.openBox("teachersSelected").put(Key("Omar"), Value(3));
  }
  // The keys of a box in a data folder or a backup (put together from its
  // segments into a folder of its own first).
  std::vector<std::string> keysIn(const std::string& folder, const std::string& box) {
    std::string opened = folder;
    if (fs::exists(folder + "/" + kBackupMarker) && boxFileNames(folder).empty()) {
      opened = dir.path() + "/read-" + std::to_string(++reads_);
      fs::create_directories(opened);
      for (const auto& [name, bytes] : boxBytes(folder)) writeFile(opened + "/" + name, bytes);
    }
    Store s(opened, [](const std::string&) {});
    std::vector<std::string> out;
    for (const Key& k : s.openBox(box).keys()) out.push_back(k.toString());
    return out;
  }

  // Backups of the 28th of every month of 2025.
  void monthlyBackups() {
    for (int m = 1; m <= 12; ++m) {
      copyBoxes(data(), root() + "/2025-" + (m < 10 ? "0" : "") + std::to_string(m) + "-28", registry);
    }
  }
  // The box files of a folder (or those a backup holds) with their bytes.
  static std::map<std::string, std::string> boxBytes(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const std::string& f : backupBoxNames(folder)) out[f] = backupBoxBytes(folder, f);
    return out;
  }
  static unsigned modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
  }

  TempDir dir;
  TypeRegistry registry;
  int reads_ = 0;
};

TEST(ExpiredBackups, KeepsFourteenDaysAndTheNewestOfTwelveMonths) {
  std::vector<std::string> names;
  // Every day from 2025-11-01 to 2026-12-15.
  for (int y : {2025, 2026}) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 28; ++d) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        const std::string n = buf;
        if (n >= "2025-11-01" && n <= "2026-12-15") names.push_back(n);
      }
    }
  }
  names.push_back("notes");            // never a backup of ours
  names.push_back("2026-13-01");       // no date
  const auto expired = expiredBackups(names, "2026-12-15");
  std::set<std::string> kept(names.begin(), names.end());
  for (const auto& e : expired) kept.erase(e);

  std::set<std::string> expected = {"notes", "2026-13-01"};
  for (int d = 2; d <= 15; ++d) expected.insert("2026-12-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  // December's newest is among the fourteen; then the newest of the eleven
  // months before it. November 2025 is the thirteenth month back: gone.
  for (int m = 1; m <= 11; ++m) expected.insert("2026-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-28");
  EXPECT_EQ(kept, expected);
}

// A year of backups as the desk makes them: the newest of each month from
// December 2025 to November 2026, then every day of December 2026 up to the 15th.
std::vector<std::string> aYearOfBackups() {
  std::vector<std::string> names = {"2025-12-28"};
  for (int m = 1; m <= 11; ++m) names.push_back("2026-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-28");
  for (int d = 1; d <= 15; ++d) names.push_back("2026-12-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  return names;
}

// Ages are counted among the backups present up to today: a clock set a
// year ahead for one start costs at most one monthly copy, a clock behind
// removes nothing dated after it, and the backup just made is never the one
// removed.
TEST(ExpiredBackups, AClockSetWrongRemovesAtMostOneMonth) {
  struct Case {
    const char* what;
    std::string made;  // the backup of this start, dated by the clock
    std::vector<std::string> expired;
  };
  const std::vector<Case> cases = {
      {"the clock is right", "2026-12-16", {"2025-12-28", "2026-12-01", "2026-12-02"}},
      {"a year ahead", "2027-12-16", {"2025-12-28", "2026-01-28", "2026-12-01", "2026-12-02"}},
      {"a year behind", "2025-12-16", {}},
      {"a month behind", "2026-11-16", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = aYearOfBackups();
    names.push_back(c.made);
    EXPECT_EQ(expiredBackups(names, c.made), c.expired) << c.what;
  }
}

// Fewer than fourteen backups, however old, are the last fourteen.
TEST(ExpiredBackups, FewBackupsAreAllKept) {
  EXPECT_TRUE(expiredBackups({"2026-12-14", "2026-01-03", "2024-05-05"}, "2026-12-15").empty());
  EXPECT_TRUE(expiredBackups({}, "2026-12-15").empty());
}

TEST_F(BackupTest, ACopyHoldsEveryBoxFileAndChecks) {
  makeData();
  const BackupResult r = copyBoxes(data(), root() + "/copy", registry);
  EXPECT_EQ(r.files, 2u);
  EXPECT_EQ(r.bytes, fs::file_size(data() + "/students.kesto") + fs::file_size(data() + "/teachersselected.kesto"));
  EXPECT_EQ(readFile(root() + "/copy/students.kesto"), readFile(data() + "/students.kesto"));
  EXPECT_EQ(keysIn(root() + "/copy", "students"), (std::vector<std::string>{"0100", "0111"}));
  EXPECT_TRUE(checkCopy(root() + "/copy", registry).empty());
  // No lock or other file is carried along.
  EXPECT_EQ(boxFileNames(root() + "/copy").size(), 2u);
  EXPECT_FALSE(fs::exists(root() + "/copy/students.lock"));
}

TEST_F(BackupTest, ADamagedBoxIsReportedAndNoCopyIsKept) {
  makeData();
  std::string bytes = readFile(data() + "/students.kesto");
  bytes.back() ^= 0x55;  // the last frame's checksum no longer holds
  writeFile(data() + "/students.kesto", bytes);
  try {
    copyBoxes(data(), root() + "/copy", registry);
    FAIL() << "a damaged backup was kept";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find("students.kesto"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(root() + "/copy"));
  EXPECT_EQ(readFile(data() + "/students.kesto"), bytes);  // the source is only read
}

TEST_F(BackupTest, OneBackupADayReplacedOnlyWhenAsked) {
  makeData();
  dailyBackup(data(), root(), "2026-12-15", registry, false);
  {
    Store s(data(), [](const std::string&) {});
    s.openBox("students").put(Key("0122"), Value("Sara"));
  }
  EXPECT_EQ(dailyBackup(data(), root(), "2026-12-15", registry, false).files, 0u);
  EXPECT_EQ(keysIn(root() + "/2026-12-15", "students"), (std::vector<std::string>{"0100", "0111"}));
  EXPECT_EQ(dailyBackup(data(), root(), "2026-12-15", registry, true).files, 2u);
  EXPECT_EQ(keysIn(root() + "/2026-12-15", "students"), (std::vector<std::string>{"0100", "0111", "0122"}));
  // Only the dated folder is left in the root, beside the place's lock.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(root())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{kBackupPlaceLock, "2026-12-15", kSegmentsFolder}));
}

// The day's folder is taken for the day's backup only when it holds one; an
// empty one is filled, one holding anything else is left alone and the
// failure told.
TEST_F(BackupTest, TheDaysFolderHoldingNoBackupIsFilledOrLeftAlone) {
  makeData();
  fs::create_directories(root() + "/2026-12-15");
  EXPECT_EQ(dailyBackup(data(), root(), "2026-12-15", registry, false).files, 2u);
  EXPECT_EQ(keysIn(root() + "/2026-12-15", "students"), (std::vector<std::string>{"0100", "0111"}));

  writeFile(root() + "/2026-12-16", "a file");
  fs::create_directories(root() + "/2026-12-17");
  writeFile(root() + "/2026-12-17/IMG_0001.jpg", "a camera's picture");
  for (const char* day : {"2026-12-16", "2026-12-17"}) {
    for (bool replace : {false, true}) {
      EXPECT_THROW(dailyBackup(data(), root(), day, registry, replace), BackupError) << day;
    }
  }
  EXPECT_EQ(readFile(root() + "/2026-12-16"), "a file");
  EXPECT_EQ(readFile(root() + "/2026-12-17/IMG_0001.jpg"), "a camera's picture");
  EXPECT_TRUE(boxFileNames(root() + "/2026-12-17").empty());
}

TEST_F(BackupTest, OldBackupsArePrunedAndOtherFoldersLeftAlone) {
  makeData();
  copyBoxes(data(), root() + "/2024-01-01", registry);
  monthlyBackups();
  for (int d = 1; d <= 14; ++d) copyBoxes(data(), root() + "/2026-11-" + std::to_string(10 + d), registry);
  fs::create_directories(root() + "/my files");
  dailyBackup(data(), root(), "2026-12-15", registry, false);
  EXPECT_FALSE(fs::exists(root() + "/2024-01-01"));
  EXPECT_FALSE(fs::exists(root() + "/2026-11-11"));  // the fifteenth newest
  EXPECT_TRUE(fs::exists(root() + "/2026-11-12"));
  EXPECT_TRUE(fs::exists(root() + "/2026-11-24"));
  EXPECT_TRUE(fs::exists(root() + "/my files"));
  EXPECT_FALSE(fs::exists(root() + "/2025-01-28"));  // the thirteenth month
  EXPECT_TRUE(fs::exists(root() + "/2025-03-28"));
}

TEST_F(BackupTest, AnUnwritableRootFailsWithTheReason) {
  makeData();
  writeFile(dir.path() + "/file", "x");
  try {
    dailyBackup(data(), dir.path() + "/file/backups", "2026-12-15", registry, false);
    FAIL();
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
  }
}

TEST_F(BackupTest, NothingIsCopiedOrRestoredWhileAProgramHoldsTheBoxes) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  Store running(data(), [](const std::string&) {});
  running.openBox("students");
  EXPECT_THROW(FolderLock(data(), boxFileNames(data())), BackupError);
  const std::string before = readFile(data() + "/students.kesto");
  EXPECT_THROW(restoreBackup(backup, data(), "x", registry), BackupError);
  EXPECT_EQ(readFile(data() + "/students.kesto"), before);
  EXPECT_FALSE(fs::exists(data() + "/replaced-x"));
}

TEST_F(BackupTest, RestoreMovesTheReplacedFilesAsideAndPutsTheBackupInPlace) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  const std::string saved = readFile(data() + "/students.kesto");
  {
    Store s(data(), [](const std::string&) {});
    s.openBox("students").deleteKey(Key("0100"));
    s.openBox("rooms").put(Key("Room 1"), Value("later"));
  }
  const std::string changed = readFile(data() + "/students.kesto");

  const std::string aside = restoreBackup(backup, data(), "2026-12-15-103000", registry).aside;
  EXPECT_EQ(aside, data() + "/replaced-2026-12-15-103000");
  EXPECT_EQ(readFile(data() + "/students.kesto"), saved);
  EXPECT_EQ(readFile(aside + "/students.kesto"), changed);
  EXPECT_TRUE(fs::exists(aside + "/rooms.kesto"));
  EXPECT_FALSE(fs::exists(data() + "/rooms.kesto"));  // the folder is exactly the backup
  EXPECT_EQ(boxFileNames(data()), (std::vector<std::string>{"students.kesto", "teachersselected.kesto"}));
  EXPECT_EQ(keysIn(data(), "students"), (std::vector<std::string>{"0100", "0111"}));
}

TEST_F(BackupTest, ADamagedBackupIsNotRestored) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  std::string bytes = readFile(backup + "/students.kesto");
  bytes.resize(bytes.size() - 3);
  writeFile(backup + "/students.kesto", bytes);
  const std::string before = readFile(data() + "/students.kesto");
  EXPECT_THROW(restoreBackup(backup, data(), "x", registry), BackupError);
  EXPECT_EQ(readFile(data() + "/students.kesto"), before);
  EXPECT_EQ(readFile(backup + "/students.kesto"), bytes);  // the backup is only read
  EXPECT_FALSE(fs::exists(data() + "/replaced-x"));
  EXPECT_FALSE(fs::exists(data() + "/.restore-x"));
}

// A folder the backup did not make, or that holds anything besides the
// files its marker names, is never pruned, however old its name.
TEST_F(BackupTest, OnlyMarkedBackupsHoldingNothingElseArePruned) {
  makeData();
  monthlyBackups();
  for (int d = 1; d <= 14; ++d) copyBoxes(data(), root() + "/2026-11-" + std::to_string(10 + d), registry);
  fs::create_directories(root() + "/2023-01-01");
  writeFile(root() + "/2023-01-01/IMG_0001.jpg", "a camera's picture");
  copyBoxes(data(), root() + "/2023-02-01", registry);
  fs::remove(root() + "/2023-02-01/" + kBackupMarker);  // made before the marker existed
  copyBoxes(data(), root() + "/2023-03-01", registry);
  writeFile(root() + "/2023-03-01/notes.txt", "kept here by hand");
  copyBoxes(data(), root() + "/2023-04-01", registry);
  fs::create_directories(root() + "/2023-04-01/photos");
  copyBoxes(data(), root() + "/2023-05-01", registry);
  const auto before = boxBytes(root() + "/2023-03-01");

  dailyBackup(data(), root(), "2026-12-15", registry, false);
  EXPECT_EQ(readFile(root() + "/2023-01-01/IMG_0001.jpg"), "a camera's picture");
  EXPECT_EQ(boxFileNames(root() + "/2023-02-01").size(), 2u);
  EXPECT_EQ(boxBytes(root() + "/2023-03-01"), before);
  EXPECT_TRUE(fs::exists(root() + "/2023-03-01/" + kBackupMarker));
  EXPECT_TRUE(fs::exists(root() + "/2023-03-01/notes.txt"));
  EXPECT_TRUE(fs::exists(root() + "/2023-04-01/photos"));
  EXPECT_EQ(boxFileNames(root() + "/2023-04-01").size(), 2u);
  EXPECT_FALSE(fs::exists(root() + "/2023-05-01"));  // the backup's own, and expired
  EXPECT_FALSE(fs::exists(root() + "/2026-11-11"));
}

// Backups hold names, phones and password hashes: whatever the umask, only
// their owner reads them, and so the restored files and the folder of the
// replaced ones.
TEST_F(BackupTest, BackupsAndRestoredFilesAreTheOwnersOnly) {
  makeData();
  const mode_t umaskBefore = ::umask(0);
  dailyBackup(data(), root() + "/new/backups", "2026-12-15", registry, false);
  const std::string aside = restoreBackup(root() + "/new/backups/2026-12-15", data(), "s", registry).aside;
  {
    // A restored box stays its owner's when it is next rewritten whole.
    Store s(data(), [](const std::string&) {});
    Box& students = s.openBox("students");
    students.put(Key("0100"), Value("Mona Adel"));
    students.compact();
    s.openBox("teachersSelected").clear();
  }
  ::umask(umaskBefore);
  const std::string segments = root() + "/new/backups/" + kSegmentsFolder;
  for (const std::string& folder :
       {root(), root() + "/new/backups", root() + "/new/backups/2026-12-15", segments, aside}) {
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  }
  std::vector<std::string> files = {root() + "/new/backups/2026-12-15/" + kBackupMarker, data() + "/students.kesto",
                                    data() + "/teachersselected.kesto"};
  for (const auto& e : fs::directory_iterator(segments)) files.push_back(e.path().string());
  EXPECT_EQ(files.size(), 5u);  // a segment of each box
  for (const std::string& f : files) {
    EXPECT_EQ(modeOf(f), 0600u) << f;
  }
}

// The marker is written last, naming the copied files; a copy's check
// compares each file with the box it came from, so a copy short of a frame,
// or with a frame changed, fails even though it opens cleanly on its own.
TEST_F(BackupTest, ACopyIsComparedWithTheBoxItCameFrom) {
  makeData();
  const FolderSnapshot snapshot(data());
  copyBoxes(snapshot, root() + "/c", registry);
  EXPECT_EQ(readFile(root() + "/c/" + kBackupMarker), "ordavo backup\nstudents.kesto\nteachersselected.kesto\n");
  EXPECT_TRUE(compareCopy(snapshot, root() + "/c").empty());

  // Sound box files that differ from the source, made the desk's way.
  const auto studentsOf = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& rows) {
    const std::string folder = dir.path() + "/" + name;
    {
      Store s(folder, [](const std::string&) {});
      for (const auto& [k, v] : rows) s.openBox("students").put(Key(k), Value(v));
    }
    return readFile(folder + "/students.kesto");
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the last frame missing", studentsOf("short", {{"0100", "Mona"}})},
      {"a frame changed", studentsOf("changed", {{"0100", "Mina"}, {"0111", "Ali"}})},
  };
  const std::string original = readFile(root() + "/c/students.kesto");
  for (const auto& c : cases) {
    writeFile(root() + "/c/students.kesto", c.bytes);
    EXPECT_TRUE(checkCopy(root() + "/c", registry).empty()) << c.what;  // sound on its own
    const auto problems = compareCopy(snapshot, root() + "/c");
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_NE(problems[0].find("students.kesto: the copy differs"), std::string::npos) << problems[0];
  }
  writeFile(root() + "/c/students.kesto", original);
  EXPECT_TRUE(compareCopy(snapshot, root() + "/c").empty());
}

// The background backup copies from a snapshot while the desk writes on:
// the copy holds the boxes as they were when it was taken, whether the desk
// appends, compacts or clears meanwhile.
TEST_F(BackupTest, ACopyFromASnapshotHoldsTheBoxesAsTheyWere) {
  const struct {
    const char* what;
    std::function<void(Box&)> write;
  } cases[] = {
      {"append", [](Box& b) { b.put(Key("0122"), Value("Sara")); }},
      {"compact", [](Box& b) {
         for (int i = 0; i < 5; ++i) b.put(Key("0100"), Value("Mona " + std::to_string(i)));
         b.compact();
       }},
      {"clear", [](Box& b) {
         b.clear();
         b.put(Key("0133"), Value("Hoda"));
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = dir.path() + "/data-" + std::to_string(n);
    const std::string copy = dir.path() + "/copy-" + std::to_string(n++);
    makeDataIn(folder);
    Store desk(folder, [](const std::string&) {});
    Box& students = desk.openBox("students");
    desk.openBox("teachersSelected");
    const std::string before = readFile(folder + "/students.kesto");
    const FolderSnapshot snapshot(folder);
    c.write(students);
    ASSERT_NO_THROW(copyBoxes(snapshot, copy, registry)) << c.what;
    EXPECT_EQ(readFile(copy + "/students.kesto"), before) << c.what;
    EXPECT_EQ(keysIn(copy, "students"), (std::vector<std::string>{"0100", "0111"})) << c.what;
  }
}

// Two restores with the same stamp (the same second) each keep the files
// they replaced, in folders of their own.
TEST_F(BackupTest, EveryRestoreKeepsWhatItReplacedInAFolderOfItsOwn) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  std::vector<std::string> replaced;
  for (const char* name : {"Sara", "Hoda"}) {
    {
      Store s(data(), [](const std::string&) {});
      s.openBox("students").put(Key("0122"), Value(name));
    }
    const std::string changed = readFile(data() + "/students.kesto");
    const std::string aside = restoreBackup(backup, data(), "2026-12-15-103000", registry).aside;
    EXPECT_EQ(readFile(aside + "/students.kesto"), changed);
    replaced.push_back(aside);
  }
  EXPECT_EQ(replaced, (std::vector<std::string>{data() + "/replaced-2026-12-15-103000",
                                                data() + "/replaced-2026-12-15-103000-2"}));
  EXPECT_NE(readFile(replaced[0] + "/students.kesto"), readFile(replaced[1] + "/students.kesto"));
}

// Runs `work` in a child process that stops dead (as at a power cut or a
// kill) when its step hook reaches `stopAt`. Returns true when the work ran
// to its end without reaching it.
bool runUntilStep(int stopAt, const std::function<void(const std::function<void(int)>&)>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      work([stopAt](int step) {
        if (step == stopAt) ::_exit(0);
      });
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child failed at step " << stopAt;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A restore stopped between any two of its steps, and the finishing of it
// stopped again after each of its own steps, leaves the folder wholly as it
// was or wholly the backup once the folder is opened again; never half.
TEST_F(BackupTest, ARestoreStoppedAtAnyStepComesOutWhole) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  {
    Store s(data(), [](const std::string&) {});
    s.openBox("students").put(Key("0122"), Value("Sara"));
    s.openBox("rooms").put(Key("Room 1"), Value("not in the backup"));
  }
  const auto oldFiles = boxBytes(data());
  const auto newFiles = boxBytes(backup);
  ASSERT_NE(oldFiles, newFiles);

  bool sawOld = false, sawNew = false;
  for (int k = 0;; ++k) {
    ASSERT_LT(k, 100);
    const std::string folder = dir.path() + "/restore-" + std::to_string(k);
    fs::copy(data(), folder, fs::copy_options::recursive);
    const bool finished = runUntilStep(k, [&](const std::function<void(int)>& hook) {
      restoreBackup(backup, folder, "s", registry, RestoreFrom::Backup, hook);
    });
    // Finishing it is stopped after each of its steps in turn, until it ends.
    for (int again = 0; !finished; ++again) {
      ASSERT_LT(again, 100);
      if (runUntilStep(0, [&](const std::function<void(int)>& hook) { settleRestore(folder, hook); })) break;
    }
    { Store opened(folder, [](const std::string&) {}); }  // the next start
    const auto now = boxBytes(folder);
    EXPECT_TRUE(now == oldFiles || now == newFiles) << "stopped after step " << k;
    EXPECT_FALSE(fs::exists(folder + "/" + kRestorePlanFile)) << k;
    for (const auto& e : fs::directory_iterator(folder)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".restore-")) << k;
    }
    // The outbox is held once the restored boxes are in place, never otherwise.
    EXPECT_EQ(fs::exists(folder + "/" + kOutboxHeldMarker), now == newFiles) << k;
    if (now == newFiles) {
      sawNew = true;
      EXPECT_EQ(boxBytes(folder + "/replaced-s"), oldFiles) << k;
    } else {
      sawOld = true;
    }
    if (finished) {
      EXPECT_EQ(now, newFiles);
      break;
    }
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

// When a stopped restore's staged copies are gone, it is undone instead:
// the replaced files go back, and the folder is as it was.
TEST_F(BackupTest, AStoppedRestoreWhoseCopiesAreGoneIsUndone) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  {
    Store s(data(), [](const std::string&) {});
    s.openBox("students").put(Key("0122"), Value("Sara"));
  }
  const auto oldFiles = boxBytes(data());
  // Stopped once the journal is written and the first file has gone aside.
  EXPECT_FALSE(runUntilStep(2, [&](const std::function<void(int)>& hook) {
    restoreBackup(backup, data(), "s", registry, RestoreFrom::Backup, hook);
  }));
  ASSERT_TRUE(fs::exists(data() + "/" + kRestorePlanFile));
  ASSERT_TRUE(fs::remove(data() + "/.restore-s/teachersselected.kesto"));
  { Store opened(data(), [](const std::string&) {}); }
  EXPECT_EQ(boxBytes(data()), oldFiles);
  EXPECT_FALSE(fs::exists(data() + "/" + kRestorePlanFile));
  EXPECT_FALSE(fs::exists(data() + "/.restore-s"));
}

// Opening cuts a damaged tail off, but first keeps the file as found beside
// it (a second repair the same day gets a name of its own), and tells which.
TEST_F(BackupTest, ADamagedTailIsKeptAsFoundBeforeItIsCut) {
  makeData();
  const std::string sound = readFile(data() + "/students.kesto");
  std::vector<std::string> kept;
  for (const char* tail : {"\x07torn", "\x05 torn again"}) {
    writeFile(data() + "/students.kesto", sound + tail);
    Store s(data(), [](const std::string&) {});
    s.openBox("teachersSelected");
    EXPECT_EQ(s.openBox("students").length(), 2u);
    ASSERT_EQ(s.repairs().size(), 1u);
    EXPECT_EQ(s.repairs()[0].box, "students");
    kept.push_back(s.repairs()[0].keptAs);
    EXPECT_EQ(readFile(kept.back()), sound + tail);
    EXPECT_EQ(modeOf(kept.back()), 0600u);
    EXPECT_EQ(readFile(data() + "/students.kesto"), sound);
  }
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].starts_with(data() + "/students.kesto.damaged-")) << kept[0];
  EXPECT_EQ(kept[1], kept[0] + "-2");
  // A copy being checked keeps nothing beside itself.
  writeFile(data() + "/students.kesto", sound + "\x07torn");
  EXPECT_FALSE(checkCopy(data(), registry).empty());
  std::size_t damagedFiles = 0;
  for (const auto& e : fs::directory_iterator(data())) {
    if (e.path().filename().string().find(".damaged-") != std::string::npos) ++damagedFiles;
  }
  EXPECT_EQ(damagedFiles, 2u);
}

// The names in a backup root, its place lock among them.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// A backup stopped dead at any of its steps (a kill, a power cut, a program
// closed while its backup hung), or while a check of an earlier version held
// a copy open, leaves nothing in the way of the next backup of that date:
// the next one settles what was left, and the day keeps a whole backup, the
// newest finished one.
TEST_F(BackupTest, ABackupStoppedAnywhereLeavesNothingInTheWayOfTheNext) {
  makeData();
  const std::string date = "2026-12-15";
  const auto older = boxBytes(data());
  {
    Store s(data(), [](const std::string&) {});
    s.openBox("students").put(Key("0122"), Value("Sara"));
  }
  const auto newer = boxBytes(data());

  // The next backup of the day, then what the root holds.
  const auto nextBackupAndCheck = [&](const std::string& folder, bool replace, const std::string& what) {
    ASSERT_NO_THROW(dailyBackup(data(), folder, date, registry, replace)) << what;
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{kBackupPlaceLock, date, kSegmentsFolder})) << what;
    const std::string day = folder + "/" + date;
    // The day's backup in segments, or the full copy it kept.
    const std::set<std::string> full{kBackupMarker, "students.kesto", "teachersselected.kesto"};
    EXPECT_TRUE(namesIn(day) == std::set<std::string>{kBackupMarker} || (!replace && namesIn(day) == full)) << what;
    const auto kept = boxBytes(day);
    if (replace) {
      EXPECT_EQ(kept, newer) << what;
    } else {
      EXPECT_TRUE(kept == older || kept == newer) << what;
    }
  };

  // A check that opened the copies with the box loader, killed while a copy
  // was open: its lock file stays in the copy being made.
  {
    const std::string folder = dir.path() + "/held-open";
    fs::create_directories(folder);
    copyBoxes(data(), folder + "/." + date + ".new", registry);
    fs::remove(folder + "/." + date + ".new/" + kBackupMarker);
    const pid_t pid = ::fork();
    if (pid == 0) {
      Store copy(folder + "/." + date + ".new", [](const std::string&) {});
      copy.openBox("students");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(folder + "/." + date + ".new/students.lock"));
    for (bool replace : {false, true}) nextBackupAndCheck(folder, replace, "a copy held open");
  }

  // Stopped after each step in turn, a first backup of the day and one that
  // replaces the day's (of the older boxes), followed by either kind.
  for (bool replacing : {false, true}) {
    for (int k = 0;; ++k) {
      ASSERT_LT(k, 100);
      const std::string what = std::string(replacing ? "replacing" : "first") + ", stopped after step " +
                               std::to_string(k);
      const std::string folder = dir.path() + "/root-" + std::to_string(replacing) + "-" + std::to_string(k);
      if (replacing) {
        fs::create_directories(folder);
        copyBoxes(data(), folder + "/" + date, registry);
        for (const auto& [name, bytes] : older) writeFile(folder + "/" + date + "/" + name, bytes);
      }
      const bool finished = runUntilStep(k, [&](const std::function<void(int)>& hook) {
        dailyBackup(data(), folder, date, registry, replacing, {hook, {}});
      });
      for (bool replace : {false, true}) {
        const std::string next = folder + (replace ? "-replace" : "-keep");
        fs::copy(folder, next, fs::copy_options::recursive);
        nextBackupAndCheck(next, replace, what + (replace ? ", then replaced" : ", then kept"));
      }
      if (finished) break;
    }
  }
}

// What a backup cut short while it replaced the day's left is put right, so
// the day never loses its backup: the finished new copy goes in place, or
// else the old one moved aside goes back.
TEST_F(BackupTest, AReplacementCutShortKeepsTheDaysBackup) {
  makeData();
  const std::string date = "2026-12-14";  // another day than the backup that settles it
  const auto bytes = boxBytes(data());
  struct Case {
    const char* what;
    bool target, freshDone, freshPartial, old;
    bool kept;  // whether the day has a backup afterwards
  };
  const Case cases[] = {
      {"the new copy finished, not yet in place", true, true, false, false, true},
      {"the old moved aside, the new finished", false, true, false, true, true},
      {"the old moved aside, the new not finished", false, false, true, true, true},
      {"the new in place, the old not yet removed", true, false, false, true, true},
      {"only an unfinished copy", false, false, true, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir.path() + "/root-" + std::to_string(n++);
    fs::create_directories(folder);
    if (c.target) copyBoxes(data(), folder + "/" + date, registry);
    if (c.freshDone) copyBoxes(data(), folder + "/." + date + ".new", registry);
    if (c.freshPartial) {
      fs::create_directories(folder + "/." + date + ".new");
      writeFile(folder + "/." + date + ".new/students.kesto", "cut");
    }
    if (c.old) copyBoxes(data(), folder + "/." + date + ".old", registry);
    ASSERT_NO_THROW(dailyBackup(data(), folder, "2026-12-15", registry, false)) << c.what;
    std::set<std::string> expected{kBackupPlaceLock, "2026-12-15", kSegmentsFolder};
    if (c.kept) expected.insert(date);
    EXPECT_EQ(namesIn(folder), expected) << c.what;
    if (c.kept) {
      EXPECT_EQ(boxBytes(folder + "/" + date), bytes) << c.what;
    }
  }
}

// Settling what a cut backup left never touches anything that is not the
// backup's own: a folder of someone else's that took the day's name, or
// what a link in a staging folder's place leads to.
TEST_F(BackupTest, SettlingACutBackupTouchesNothingElse) {
  makeData();
  const std::string date = "2026-12-14";
  const std::string elsewhere = dir.path() + "/elsewhere";
  fs::create_directories(elsewhere);
  writeFile(elsewhere + "/notes.txt", "mine");
  fs::create_directories(root());
  fs::create_directory_symlink(elsewhere, root() + "/." + date + ".new");
  fs::create_directory_symlink(elsewhere, root() + "/.2026-12-13.old");
  copyBoxes(data(), root() + "/.2026-12-12.new", registry);  // finished, its day's name taken meanwhile
  fs::create_directories(root() + "/2026-12-12");
  writeFile(root() + "/2026-12-12/IMG_0001.jpg", "a camera's picture");

  ASSERT_NO_THROW(dailyBackup(data(), root(), "2026-12-15", registry, false));
  EXPECT_EQ(readFile(elsewhere + "/notes.txt"), "mine");
  EXPECT_EQ(namesIn(root() + "/2026-12-12"), std::set<std::string>{"IMG_0001.jpg"});
  EXPECT_EQ(namesIn(root()), (std::set<std::string>{kBackupPlaceLock, "2026-12-12", "2026-12-15", kSegmentsFolder}));
}

// Backups of one place run one at a time, across threads and programs: the
// morning's and the closed day's never share a half-made copy, and whichever
// starts first, the day is left with the closed day's backup.
TEST_F(BackupTest, BackupsOfOnePlaceRunOneAtATime) {
  const std::string date = "2026-12-15";
  struct Case {
    const char* what;
    bool closingFirst;  // the closed day's backup starts first
    bool inAProcess;    // the first runs in another program
  };
  const Case cases[] = {
      {"the morning's first, in a thread", false, false},
      {"the closed day's first, in a thread", true, false},
      {"the morning's first, in another program", false, true},
      {"the closed day's first, in another program", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir.path() + "/data-" + std::to_string(n);
    const std::string place = dir.path() + "/place-" + std::to_string(n++);
    makeDataIn(folder);
    const auto morning = std::make_unique<FolderSnapshot>(folder);
    const auto morningBytes = boxBytes(folder);
    {
      Store s(folder, [](const std::string&) {});
      s.openBox("students").put(Key("0122"), Value("Sara"));
    }
    const auto closing = std::make_unique<FolderSnapshot>(folder);
    const auto closedBytes = boxBytes(folder);
    ASSERT_NE(morningBytes, closedBytes);
    const FolderSnapshot& firstSource = c.closingFirst ? *closing : *morning;
    const FolderSnapshot& secondSource = c.closingFirst ? *morning : *closing;

    // The first stops after its first step until let go; `reached` tells
    // when it got there.
    int reached[2], release[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(release), 0);
    const auto stall = [&](int step) {
      if (step != 0) return;
      char b = 1;
      ASSERT_EQ(::write(reached[1], &b, 1), 1);
      ASSERT_EQ(::read(release[0], &b, 1), 1);
    };
    std::string firstFailure;
    std::thread firstThread;
    pid_t child = -1;
    if (c.inAProcess) {
      child = ::fork();
      if (child == 0) {
        try {
          dailyBackup(firstSource, place, date, registry, c.closingFirst, {stall, {}});
        } catch (...) {
          ::_exit(1);
        }
        ::_exit(0);
      }
    } else {
      firstThread = std::thread([&] {
        try {
          dailyBackup(firstSource, place, date, registry, c.closingFirst, {stall, {}});
        } catch (const std::exception& e) {
          firstFailure = e.what();
        }
      });
    }
    char b = 0;
    ASSERT_EQ(::read(reached[0], &b, 1), 1) << c.what;

    // The second is let go on once it waits (it is asked whether to give up
    // more than once before its first step) or has ended.
    std::atomic<int> asked{0}, steps{0};
    std::atomic<bool> secondDone{false};
    std::string secondFailure;
    BackupResult second;
    std::thread secondThread([&] {
      try {
        second = dailyBackup(secondSource, place, date, registry, !c.closingFirst,
                             {[&](int) { ++steps; }, [&] {
                                ++asked;
                                return false;
                              }});
      } catch (const std::exception& e) {
        secondFailure = e.what();
      }
      secondDone = true;
    });
    while (!secondDone && !(asked >= 2 && steps == 0)) std::this_thread::yield();
    ASSERT_EQ(::write(release[1], &b, 1), 1);
    secondThread.join();
    if (c.inAProcess) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    } else {
      firstThread.join();
    }
    for (int fd : {reached[0], reached[1], release[0], release[1]}) ::close(fd);

    EXPECT_EQ(firstFailure, "") << c.what;
    EXPECT_EQ(secondFailure, "") << c.what;
    EXPECT_NE(second.note.find("waited for another backup"), std::string::npos) << c.what << ": " << second.note;
    EXPECT_EQ(boxBytes(place + "/" + date), closedBytes) << c.what;
    EXPECT_EQ(namesIn(place), (std::set<std::string>{kBackupPlaceLock, date, kSegmentsFolder})) << c.what;
  }
}

// With the clock set back (a flat battery), each day's backup is kept the
// next day: a backup dated after today is neither removed nor counted, so a
// backup is never removed by one made on an earlier date. Once the clock is
// right again, the backups made meanwhile count as what their dates say.
TEST_F(BackupTest, ABackupIsNeverRemovedByOneMadeOnAnEarlierDate) {
  makeData();
  const auto day = [](int y, int m, int d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return std::string(buf);
  };
  for (int d = 1; d <= 15; ++d) dailyBackup(data(), root(), day(2026, 12, d), registry, false);
  std::set<std::string> made;
  for (const auto& n : namesIn(root())) made.insert(n);
  made.erase(kBackupPlaceLock);
  // The clock goes back a year, and the desk is started every day.
  for (int d = 16; d <= 24; ++d) {
    const std::string today = day(2025, 12, d);
    dailyBackup(data(), root(), today, registry, false);
    made.insert(today);
    std::set<std::string> now = namesIn(root());
    now.erase(kBackupPlaceLock);
    EXPECT_EQ(now, made) << "on " << today;
  }
}

// What a backup has made, and what a restore has put in place, survives a
// power cut right after: every copy and the marker are synced, and every
// folder they went into, before the backup is done.
TEST_F(BackupTest, ABackupOrARestoreOnceMadeSurvivesAPowerCut) {
  makeData();
  {
    Store s(data(), [](const std::string&) {});
    s.openBox("rooms").put(Key("Room 1"), Value("free"));
  }
  const auto source = boxBytes(data());
  const std::string day = root() + "/2026-12-15";
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the folder it made
  };
  const Case cases[] = {
      {"a copy", [&] { return copyBoxes(data(), root() + "/copy", registry).folder; }},
      {"the day's first backup", [&] { return dailyBackup(data(), root(), "2026-12-15", registry, false).folder; }},
      {"the day's backup replaced", [&] { return dailyBackup(data(), root(), "2026-12-15", registry, true).folder; }},
  };
  for (const Case& c : cases) {
    std::string folder;
    {
      FileSystemDouble disk;
      file::Use use(disk);
      folder = c.make();
      disk.powerCut();
    }
    EXPECT_EQ(boxBytes(folder), source) << c.what;
    if (boxFileNames(folder).empty()) {
      EXPECT_EQ(backupBoxNames(folder), (std::vector<std::string>{"rooms.kesto", "students.kesto", "teachersselected.kesto"}))
          << c.what;
      EXPECT_TRUE(checkBackup(folder, registry).empty()) << c.what;
    } else {
      EXPECT_EQ(readFile(folder + "/" + kBackupMarker),
                "ordavo backup\nrooms.kesto\nstudents.kesto\nteachersselected.kesto\n")
          << c.what;
      EXPECT_TRUE(checkCopy(folder, registry).empty()) << c.what;
    }
  }

  // A restore, of the day's backup into a folder holding other boxes.
  const std::string target = dir.path() + "/target";
  makeDataIn(target);
  {
    Store s(target, [](const std::string&) {});
    s.openBox("students").put(Key("0122"), Value("Sara"));
  }
  {
    FileSystemDouble disk;
    file::Use use(disk);
    restoreBackup(day, target, "s", registry);
    disk.powerCut();
  }
  EXPECT_EQ(boxBytes(target), source);
  EXPECT_TRUE(fs::exists(target + "/" + kOutboxHeldMarker));
  EXPECT_FALSE(fs::exists(target + "/" + kRestorePlanFile));
}

// A restore takes a backup made here; a folder without the marker only on
// the administrator's word, and a backup whose marker names other files than
// it holds never.
TEST_F(BackupTest, ARestoreTakesOnlyAWholeBackupUnlessToldOtherwise) {
  makeData();
  const std::string marked = copyBoxes(data(), root() + "/marked", registry).folder;
  const std::string unmarked = copyBoxes(data(), root() + "/unmarked", registry).folder;
  fs::remove(unmarked + "/" + kBackupMarker);
  const std::string lacking = copyBoxes(data(), root() + "/lacking", registry).folder;
  fs::remove(lacking + "/teachersselected.kesto");
  const std::string extra = copyBoxes(data(), root() + "/extra", registry).folder;
  fs::copy_file(extra + "/students.kesto", extra + "/rooms.kesto");
  const std::string restoring = copyBoxes(data(), root() + "/restoring", registry).folder;
  writeFile(restoring + "/" + kRestorePlanFile, "ordavo restore\n");
  struct Case {
    std::string folder;
    RestoreFrom from;
    const char* refusal;  // nullptr when it is restored
  };
  const Case cases[] = {
      {marked, RestoreFrom::Backup, nullptr},
      {unmarked, RestoreFrom::Backup, "holds no backup marker"},
      {unmarked, RestoreFrom::AnyFolder, nullptr},
      {lacking, RestoreFrom::Backup, "missing: teachersselected.kesto"},
      {extra, RestoreFrom::Backup, "not named: rooms.kesto"},
      {restoring, RestoreFrom::AnyFolder, "never finished"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir.path() + "/data-" + std::to_string(n++);
    fs::copy(data(), folder, fs::copy_options::recursive);
    {
      Store s(folder, [](const std::string&) {});
      s.openBox("students").put(Key("0122"), Value("Sara"));
    }
    const auto before = boxBytes(folder);
    try {
      restoreBackup(c.folder, folder, "s", registry, c.from);
      EXPECT_EQ(c.refusal, nullptr) << c.folder;
      EXPECT_EQ(keysIn(folder, "students"), (std::vector<std::string>{"0100", "0111"})) << c.folder;
    } catch (const BackupError& e) {
      ASSERT_NE(c.refusal, nullptr) << c.folder << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      EXPECT_EQ(boxBytes(folder), before) << c.folder;
      EXPECT_FALSE(fs::exists(folder + "/" + kOutboxHeldMarker)) << c.folder;
    }
  }
}

// A copy of a data folder taken after a stop holds its last actions only in
// its journal: they are applied to what is restored, and the copy itself is
// left as it was. A journal that cannot be applied refuses the restore,
// naming it.
TEST_F(BackupTest, ARestoreAppliesTheJournalOfACopiedFolder) {
  makeData();
  const std::string copied = dir.path() + "/copied";
  {
    Store s(data(), [](const std::string&) {});
    s.openBox("students");
    s.openBox("teachersSelected");
    s.openBox("rooms");
    s.checkpoint();
    const auto boxesBefore = boxBytes(data());
    Commit c;
    c.put(s.box("students"), Key("0122"), Value("Sara"));
    c.put(s.box("rooms"), Key("Room 1"), Value("Omar"));
    s.commit(std::move(c));
    // Copied as a stop right after the journal's record left it: the boxes
    // had not taken the action yet.
    fs::copy(data(), copied, fs::copy_options::recursive);
    for (const auto& [name, bytes] : boxesBefore) writeFile(copied + "/" + name, bytes);
  }
  for (const auto& e : fs::directory_iterator(copied)) {
    if (e.path().extension() == ".lock") fs::remove(e.path());
  }
  ASSERT_GT(fs::file_size(copied + "/" + kJournalFileName), 0u);
  const std::string target = dir.path() + "/target";
  makeDataIn(target);
  const auto copiedBefore = boxBytes(copied);
  const std::string journalBefore = readFile(copied + "/" + kJournalFileName);

  const RestoreResult r = restoreBackup(copied, target, "s", registry, RestoreFrom::AnyFolder);
  EXPECT_EQ(r.journalActions, 1u);
  EXPECT_EQ(keysIn(target, "students"), (std::vector<std::string>{"0100", "0111", "0122"}));
  EXPECT_EQ(keysIn(target, "rooms"), (std::vector<std::string>{"Room 1"}));
  EXPECT_EQ(boxBytes(copied), copiedBefore);
  EXPECT_EQ(readFile(copied + "/" + kJournalFileName), journalBefore);

  // A copy whose box file was changed after its journal was written.
  const std::string changed = dir.path() + "/changed";
  fs::copy(copied, changed, fs::copy_options::recursive);
  const std::string other = dir.path() + "/other";
  makeDataIn(other);
  {
    Store s(other, [](const std::string&) {});
    s.openBox("students").put(Key("0133"), Value("Hoda"));
  }
  writeFile(changed + "/students.kesto", readFile(other + "/students.kesto"));
  try {
    restoreBackup(changed, target, "c", registry, RestoreFrom::AnyFolder);
    FAIL() << "a journal that does not fit its box files was restored";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find(changed + "/" + kJournalFileName), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("changed after"), std::string::npos) << e.what();
  }
  EXPECT_EQ(keysIn(target, "students"), (std::vector<std::string>{"0100", "0111", "0122"}));

  // A journal whose record changes a box the copy's files cannot take: a
  // value that does not decode.
  const std::string broken = dir.path() + "/broken";
  fs::copy(copied, broken, fs::copy_options::recursive);
  std::string frames;
  const TypeRegistry none;
  encodeFrame(none, Key("0133"), nullptr, frames);
  frames = frames.substr(0, frames.size() - 4);
  frames[0] = static_cast<char>(frames.size() + 5);
  frames += '\xEE';  // no tag of any value
  const std::uint32_t crc = crc32Of(reinterpret_cast<const std::uint8_t*>(frames.data()), frames.size());
  for (int i = 0; i < 4; ++i) frames.push_back(static_cast<char>(crc >> (8 * i)));
  std::string journal;
  encodeJournalRecord({{"students", frames, std::nullopt}}, journal);  // appended where the file ends
  writeFile(broken + "/" + kJournalFileName, journal);
  const auto targetBefore = boxBytes(target);
  try {
    restoreBackup(broken, target, "t", registry, RestoreFrom::AnyFolder);
    FAIL() << "a journal that cannot be applied was restored";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find(broken + "/" + kJournalFileName), std::string::npos) << e.what();
  }
  EXPECT_EQ(boxBytes(target), targetBefore);
}

// Every restore, and every restore finished after a stop, leaves the outbox
// held: the empty marker, readable by its owner only. One undone leaves none.
TEST_F(BackupTest, ARestoreLeavesTheOutboxHeld) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  const mode_t umaskBefore = ::umask(0);
  restoreBackup(backup, data(), "s", registry);
  ::umask(umaskBefore);
  EXPECT_EQ(readFile(data() + "/" + kOutboxHeldMarker), "");
  EXPECT_EQ(modeOf(data() + "/" + kOutboxHeldMarker), 0600u);
  // A backup copies the box files only; restoring it holds the outbox anyway.
  const std::string again = copyBoxes(data(), root() + "/again", registry).folder;
  EXPECT_FALSE(fs::exists(again + "/" + kOutboxHeldMarker));
}

}  // namespace
}  // namespace ordavo::store
