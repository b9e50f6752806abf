// The file module's helpers, and its double: faults on chosen calls and
// power cuts that keep only what was synced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "store/error.h"
#include "store/file.h"
#include "store/file_double.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

// Uses lstat, so a symbolic link would report its own mode rather than its target's. The mask
// drops the file type bits and keeps the permission, setuid, setgid and sticky bits, so a stray
// special bit also breaks a comparison with 0600.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sorted because a directory iterator gives names in no fixed order, and the tests compare the
// result with whole lists.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A umask that would leave files readable by everyone, for the scope.
class OpenUmask {
 public:
  // With a mask of 0 the kernel takes nothing away from the mode asked for, so a file shows 0600
  // because the module set it, not because the environment's mask helped. umask returns the
  // previous mask, which the destructor puts back for later tests in the same process.
  OpenUmask() : old_(::umask(0)) {}
  ~OpenUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Appends through the module as the store does.
void append(const std::string& path, const std::string& bytes, bool sync) {
  // Opens a file that already exists without emptying it: the power cut cases append to a box that
  // holds "old".
  file::Fd fd = file::createPrivate(path);
  struct stat st;
  // Asked through file::system() so that the double, when in use, answers. The size becomes the
  // write offset, which is what makes this an append: "more" after "old" goes to offset 3.
  ASSERT_EQ(file::system().stat(fd.get(), st), 0);
  file::writeAll(fd.get(), bytes, static_cast<std::uint64_t>(st.st_size), path);
  // A sync that fails throws after the bytes were written, so the file has already grown and the
  // next append starts beyond them.
  if (sync) file::syncData(fd.get(), path);
}

TEST(FileModule, PrivateFilesAndFoldersWhateverTheUmask) {
  TempDir dir;
  OpenUmask open;
  // The parent "a" does not exist yet, so both levels have to be made.
  const std::string data = dir.file("a/velmora");
  file::makePrivateFolder(data);
  EXPECT_EQ(modeOf(data), 0700u);
  bool created = false;
  { file::Fd fd = file::createPrivate(data + "/users.kesto", 0, &created); }
  EXPECT_TRUE(created);
  EXPECT_EQ(modeOf(data + "/users.kesto"), 0600u);

  // An existing folder and what it holds are tightened.
  writeFile(data + "/old.kesto", "x");
  // A folder inside the data folder, with a file of its own, shows that tightening goes down the
  // tree: folders end at 0700 and files at 0600.
  std::filesystem::create_directory(data + "/replaced-1");
  writeFile(data + "/replaced-1/users.kesto", "y");
  ::chmod((data + "/old.kesto").c_str(), 0644);
  ::chmod((data + "/replaced-1").c_str(), 0755);
  ::chmod((data + "/replaced-1/users.kesto").c_str(), 0644);
  ::chmod(data.c_str(), 0755);
  file::makePrivate(data);
  EXPECT_EQ(modeOf(data), 0700u);
  EXPECT_EQ(modeOf(data + "/old.kesto"), 0600u);
  EXPECT_EQ(modeOf(data + "/replaced-1"), 0700u);
  EXPECT_EQ(modeOf(data + "/replaced-1/users.kesto"), 0600u);
}

TEST(FileModule, ReplacingAFileIsWholeOrNotAtAll) {
  TempDir dir;
  OpenUmask open;
  const std::string target = dir.file("master-admin-password");
  // Placed on the real disk before the double is in use, so the failures below have a complete
  // earlier file to preserve.
  file::replaceDurably(target, "first\n");
  EXPECT_EQ(readFile(target), "first\n");
  EXPECT_EQ(modeOf(target), 0600u);

  FileSystemDouble disk;
  file::Use use(disk);
  // Each fault strikes at or before the rename, while the target still has its old bytes. They
  // name no path because the scratch name is not known here.
  const auto tries = std::vector<Fault>{{Call::Write, ENOSPC}, {Call::Sync, EIO}, {Call::Rename, EIO}};
  for (const Fault& f : tries) {
    // A fault is spent once it has hit, so the next round meets just its own.
    disk.fail(f);
    EXPECT_THROW(file::replaceDurably(target, "second\n"), StoreError) << static_cast<int>(f.call);
    EXPECT_EQ(readFile(target), "first\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"master-admin-password"}) << "no scratch left";
  }
  // A library that writes by name: its failure leaves nothing either.
  EXPECT_THROW(file::replaceDurablyWith(target, 0644, [](const std::string&) { return "no room"; }),
               StoreError);
  // The writer reports failure by returning a non-empty message; the empty string returned below
  // means success.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"master-admin-password"});
  file::replaceDurablyWith(target, 0644, [](const std::string& scratch) {
    writeFile(scratch, "by name\n");
    return std::string();
  });
  EXPECT_EQ(readFile(target), "by name\n");
  // The mode passed in is applied exactly, in place of the 0600 that replaceDurably gives.
  EXPECT_EQ(modeOf(target), 0644u);
  EXPECT_GE(disk.count(Call::SyncFolder, dir.path()), 1u);
}

TEST(FileModule, AFolderThatCannotBeSyncedIsAnError) {
  TempDir dir;
  FileSystemDouble disk;
  file::Use use(disk);
  // Fails a single call: the second syncFolder below succeeds without the fault being cleared.
  disk.fail({Call::SyncFolder, EIO, dir.path()});
  EXPECT_THROW(file::syncFolder(dir.path()), StoreError);
  EXPECT_NO_THROW(file::syncFolder(dir.path()));
}

TEST(FileDouble, AFaultHitsTheNthCallOfItsKindOnItsPath) {
  TempDir dir;
  FileSystemDouble disk;
  file::Use use(disk);
  // The second write to b fails, and the one after it; a's are never hit.
  disk.fail({Call::Write, ENOSPC, "/b", 2, 2});
  std::vector<bool> failed;
  // Each append makes one write, so round i holds write i + 1 to b. Starting at the second and
  // lasting for two, the fault hits rounds 1 and 2, and rounds 0 and 3 leave "yy".
  for (int i = 0; i < 4; ++i) {
    EXPECT_NO_THROW(append(dir.file("a"), "x", false));
    try {
      append(dir.file("b"), "y", false);
      failed.push_back(false);
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
      failed.push_back(true);
    }
  }
  EXPECT_EQ(failed, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(readFile(dir.file("b")), "yy");
  // Failed calls are counted too: four writes to b although two failed, and eight with those to a.
  EXPECT_EQ(disk.count(Call::Write, "/b"), 4u);
  EXPECT_EQ(disk.count(Call::Write), 8u);
}

// Each case writes through the double, cuts the power, and looks at what
// the disk kept.
struct PowerCutCase {
  const char* name;
  std::function<void(const TempDir&, FileSystemDouble&)> act;
  // Listed in name order, since the names are compared with the sorted result of namesIn.
  std::vector<std::pair<std::string, std::string>> after;  // every file, with its bytes
};

TEST(FileDouble, APowerCutKeepsOnlyWhatWasSynced) {
  const std::vector<PowerCutCase> cases = {
      {"an unsynced append is lost",
       [](const TempDir& d, FileSystemDouble&) {
         append(d.file("box"), "more", false);
       },
       {{"box", "old"}}},
      {"a synced append is kept",
       [](const TempDir& d, FileSystemDouble&) { append(d.file("box"), "more", true); },
       {{"box", "oldmore"}}},
      {"a new file without a folder sync is gone, synced or not",
       [](const TempDir& d, FileSystemDouble&) { append(d.file("new"), "n", true); },
       {{"box", "old"}}},
      {"a new file with a folder sync is kept with its synced bytes",
       [](const TempDir& d, FileSystemDouble&) {
         // The file's sync keeps the byte "n" and the folder's sync keeps its name; the append
         // after both has neither.
         append(d.file("new"), "n", true);
         file::syncFolder(d.path());
         append(d.file("new"), "lost", false);
       },
       {{"box", "old"}, {"new", "n"}}},
      {"a rename without a folder sync is undone",
       [](const TempDir& d, FileSystemDouble&) {
         // The name box.c never reaches the disk either, as no folder sync follows it. After the
         // cut the old box is back and box.c is absent.
         append(d.file("box.c"), "compact", true);
         ASSERT_EQ(file::system().rename(d.file("box.c"), d.file("box")), 0);
       },
       {{"box", "old"}}},
      {"a rename with a folder sync stays",
       [](const TempDir& d, FileSystemDouble&) {
         append(d.file("box.c"), "compact", true);
         ASSERT_EQ(file::system().rename(d.file("box.c"), d.file("box")), 0);
         file::syncFolder(d.path());
       },
       {{"box", "compact"}}},
      {"a removal without a folder sync is undone",
       [](const TempDir& d, FileSystemDouble&) { ASSERT_EQ(file::system().unlink(d.file("box")), 0); },
       {{"box", "old"}}},
      {"an unsynced cut is undone",
       [](const TempDir& d, FileSystemDouble&) {
         // The cut would leave "o"; without a sync the full three bytes return.
         file::Fd fd = file::createPrivate(d.file("box"));
         ASSERT_EQ(file::system().truncate(fd.get(), 1), 0);
       },
       {{"box", "old"}}},
      {"a file replaced durably holds its new bytes",
       [](const TempDir& d, FileSystemDouble&) { file::replaceDurably(d.file("box"), "new"); },
       {{"box", "new"}}},
      {"a file a writer replaced durably holds its new bytes",
       [](const TempDir& d, FileSystemDouble&) {
         file::replaceDurablyWith(d.file("box"), 0644, [](const std::string& scratch) {
           writeFile(scratch, "written by name");
           return std::string();
         });
       },
       {{"box", "written by name"}}},
      {"a failed sync loses its bytes, and a later sync does not bring them back",
       [](const TempDir& d, FileSystemDouble& disk) {
         disk.fail({Call::Sync, EIO, "/box"});
         EXPECT_THROW(append(d.file("box"), "AAAA", true), StoreError);
         // The lost bytes still count in the length: "old" and "AAAA" make 7, so "BB" goes to
         // offset 7. Syncing it leaves zeros at offsets 3 to 6, nine bytes in all.
         append(d.file("box"), "BB", true);
       },
       {{"box", std::string("old\0\0\0\0BB", 9)}}},
      {"bytes written again after a failed sync are kept",
       [](const TempDir& d, FileSystemDouble& disk) {
         disk.fail({Call::Sync, EIO, "/box"});
         EXPECT_THROW(append(d.file("box"), "AAAA", true), StoreError);
         file::Fd fd = file::createPrivate(d.file("box"));
         // Offset 3 is where the lost bytes began. Writing them there again, rather than
         // appending, gives the following sync something to store and leaves no gap.
         file::writeAll(fd.get(), "AAAA", 3, d.file("box"));
         file::syncData(fd.get(), d.file("box"));
       },
       {{"box", "oldAAAA"}}},
  };
  for (const PowerCutCase& c : cases) {
    TempDir dir;
    // Written before the double is in use, so it counts as already on the disk.
    writeFile(dir.file("box"), "old");
    FileSystemDouble disk;
    {
      file::Use use(disk);
      c.act(dir, disk);
      disk.powerCut();
      EXPECT_THROW(append(dir.file("box"), "after", true), StoreError) << "the power is off";
    }
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.after) {
      names.push_back(name);
      EXPECT_EQ(readFile(dir.file(name)), bytes) << c.name;
    }
    // Comparing the whole folder also catches leftovers, such as a scratch file or a new name that
    // should have gone.
    EXPECT_EQ(namesIn(dir.path()), names) << c.name;
  }
}

}  // namespace
// A folder the double has seen may hold files of other programs (a shared
// /tmp): a power cut undoes only what went through the double.
TEST(FileDouble, APowerCutLeavesOtherProgramsFilesAlone) {
  TempDir dir;
  const std::string data = dir.file("data");
  std::filesystem::create_directory(data);
  writeFile(dir.file("before"), "theirs");
  FileSystemDouble disk;
  {
    file::Use use(disk);
    file::syncFolder(data);  // opens the folder, so its parent is seen too
    file::syncFolder(dir.path());
    // Made after the folder's sync, so its name was never stored and the cut removes it, while the
    // two files written directly keep their latest bytes.
    append(data + "/box", "ours", false);
    writeFile(dir.file("later"), "made meanwhile");  // another program, not through the double
    writeFile(dir.file("before"), "changed by them");
    disk.powerCut();
  }
  EXPECT_EQ(readFile(dir.file("later")), "made meanwhile");
  EXPECT_EQ(readFile(dir.file("before")), "changed by them");
  EXPECT_FALSE(std::filesystem::exists(data + "/box"));
}

}  // namespace ordavo::store
