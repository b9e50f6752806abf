// Backups of a data folder: copies checked by the loader, one a day with
// pruning, refusal while a program holds the boxes, and putting one back.
#include "store/backup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

namespace fs = std::filesystem;
using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

// Each test gets a fresh fixture, and so its own folders. The backup root lies beside the data
// folder and not inside it, so the tests can list the exact contents of either one without meeting
// the other's files.
class BackupTest : public ::testing::Test {
 protected:
  std::string data() const { return dir.path() + "/velmora"; }
  std::string root() const { return dir.path() + "/velmora-backups"; }

  // A data folder with two boxes, closed again.
  void makeData() {
    // The store lives only until this function returns. A test that left it open would hold the
    // boxes, and restoreBackup throws BackupError then.
    Store s(data(), [](const std::string&) {});
    Box& a = s.openBox("students");
    a.put(Key("0100"), Value("Mona"));
    a.put(Key("0111"), Value("Ali"));
    // The box name has a capital S, but its file is teachersselected.kesto: tests that name the
    // file need the lower-case form.
    s.openBox("teachersSelected").put(Key("Omar"), Value(3));
  }
  // Opens the folder as a real store, so the keys come from loading the box and not from comparing
  // bytes. The store is closed again on return, which lets a test go on to replace or restore the
  // folder.
  std::vector<std::string> keysIn(const std::string& folder, const std::string& box) {
    Store s(folder, [](const std::string&) {});
    std::vector<std::string> out;
    for (const Key& k : s.openBox(box).keys()) out.push_back(k.toString());
    return out;
  }

  TempDir dir;
  TypeRegistry registry;
};

TEST(ExpiredBackups, KeepsFourteenDaysAndTheNewestOfTwelveMonths) {
  std::vector<std::string> names;
  // Every day from 2025-11-01 to 2026-12-15.
  for (int y : {2025, 2026}) {
    for (int m = 1; m <= 12; ++m) {
      // Days stop at 28 in each month, so the newest backup of a full month is its 28th, which the
      // expected names below rely on.
      for (int d = 1; d <= 28; ++d) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        const std::string n = buf;
        // Comparing the text compares the dates, because year, month and day are zero-padded to a
        // fixed width.
        if (n >= "2025-11-01" && n <= "2026-12-15") names.push_back(n);
      }
    }
  }
  names.push_back("notes");            // never a backup of ours
  names.push_back("2026-13-01");       // no date
  names.push_back("2027-01-01");       // after today: a clock set wrong once
  // The result lists what may be deleted. Taking it away from all the names gives the kept ones,
  // whatever order the result comes in.
  const auto expired = expiredBackups(names, "2026-12-15");
  std::set<std::string> kept(names.begin(), names.end());
  for (const auto& e : expired) kept.erase(e);

  std::set<std::string> expected = {"notes", "2026-13-01", "2027-01-01"};
  // Fourteen days ending on the 15th start on the 2nd. The later 2027-01-01 is kept without using
  // up one of the fourteen places, else the 2nd would be missing here.
  for (int d = 2; d <= 15; ++d) expected.insert("2026-12-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  // December's newest is among the fourteen; then the newest of the eleven
  // months before it. November 2025 is the thirteenth month back: gone.
  for (int m = 1; m <= 11; ++m) expected.insert("2026-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-28");
  // In all 28 names stay: 3 that pruning passes over, 14 days and 11 month ends.
  EXPECT_EQ(kept, expected);
}

// Fewer than fourteen backups, however old, are the last fourteen.
TEST(ExpiredBackups, FewBackupsAreAllKept) {
  // The backup of 2024 is far older than twelve months, so only the count of fourteen keeps it.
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
  // The length stays the same, so comparing sizes would not notice this damage.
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
    // The source gains a key between the backups, so the keys found in the day's folder tell
    // whether it was written again.
    Store s(data(), [](const std::string&) {});
    s.openBox("students").put(Key("0122"), Value("Sara"));
  }
  EXPECT_EQ(dailyBackup(data(), root(), "2026-12-15", registry, false).files, 0u);
  EXPECT_EQ(keysIn(root() + "/2026-12-15", "students"), (std::vector<std::string>{"0100", "0111"}));
  // The last argument asks for the day's backup to be replaced; with false an existing one stays
  // and the result counts no files.
  EXPECT_EQ(dailyBackup(data(), root(), "2026-12-15", registry, true).files, 2u);
  EXPECT_EQ(keysIn(root() + "/2026-12-15", "students"), (std::vector<std::string>{"0100", "0111", "0122"}));
  // Only the dated folder is left in the root.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"2026-12-15"});
}

TEST_F(BackupTest, OldBackupsArePrunedAndOtherFoldersLeftAlone) {
  makeData();
  fs::create_directories(root() + "/2024-01-01");
  // Makes 2026-11-11 to 2026-11-24. Together with today's backup, the fourteen newest reach back
  // to the 12th. The 11th is not saved by the month rule either, since the 24th is November's
  // newest. The folders are empty, so pruning here goes by their names.
  for (int d = 1; d <= 14; ++d) fs::create_directories(root() + "/2026-11-" + std::to_string(10 + d));
  fs::create_directories(root() + "/my files");
  dailyBackup(data(), root(), "2026-12-15", registry, false);
  EXPECT_FALSE(fs::exists(root() + "/2024-01-01"));
  EXPECT_FALSE(fs::exists(root() + "/2026-11-11"));  // the fifteenth newest
  EXPECT_TRUE(fs::exists(root() + "/2026-11-12"));
  EXPECT_TRUE(fs::exists(root() + "/2026-11-24"));
  EXPECT_TRUE(fs::exists(root() + "/my files"));
}

TEST_F(BackupTest, AnUnwritableRootFailsWithTheReason) {
  makeData();
  // A plain file where a parent folder is needed makes creating the root fail for every user, even
  // one whom permissions would not stop.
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
  // The copy is made before the store below opens, so the restore has a good backup to work from
  // and its refusal comes from the held box.
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  Store running(data(), [](const std::string&) {});
  running.openBox("students");
  EXPECT_THROW(FolderLock(data(), boxFileNames(data())), BackupError);
  const std::string before = readFile(data() + "/students.kesto");
  EXPECT_THROW(restoreBackup(backup, data(), "x", registry), BackupError);
  EXPECT_EQ(readFile(data() + "/students.kesto"), before);
  // The refusal comes before anything is moved: no folder for replaced files has appeared.
  EXPECT_FALSE(fs::exists(data() + "/replaced-x"));
}

TEST_F(BackupTest, RestoreMovesTheReplacedFilesAsideAndPutsTheBackupInPlace) {
  makeData();
  const std::string backup = copyBoxes(data(), root() + "/b", registry).folder;
  const std::string saved = readFile(data() + "/students.kesto");
  {
    Store s(data(), [](const std::string&) {});
    // One box changes and another is added, so the restore has to bring back old contents and also
    // remove a file that the backup does not have.
    s.openBox("students").deleteKey(Key("0100"));
    s.openBox("rooms").put(Key("Room 1"), Value("later"));
  }
  // Read only after the store above is closed, so these are the final bytes that must turn up in
  // the folder set aside.
  const std::string changed = readFile(data() + "/students.kesto");

  const std::string aside = restoreBackup(backup, data(), "2026-12-15-103000", registry);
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
  // Cuts the end off the last frame. The data folder must stay as it was, so the backup has to be
  // checked before any of its files are put in place.
  bytes.resize(bytes.size() - 3);
  writeFile(backup + "/students.kesto", bytes);
  const std::string before = readFile(data() + "/students.kesto");
  EXPECT_THROW(restoreBackup(backup, data(), "x", registry), BackupError);
  EXPECT_EQ(readFile(data() + "/students.kesto"), before);
  EXPECT_EQ(readFile(backup + "/students.kesto"), bytes);  // the backup is only read
  EXPECT_FALSE(fs::exists(data() + "/replaced-x"));
  EXPECT_FALSE(fs::exists(data() + "/.restore-x"));
}

}  // namespace
}  // namespace ordavo::store
