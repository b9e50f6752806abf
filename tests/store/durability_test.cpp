// What reaches the disk, through the file double: power cuts after each
// sync the store relies on, syncs that fail, and who may read the files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "store/file.h"
#include "store/file_double.h"
#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

namespace fs = std::filesystem;

// Every box's keys and values as text.
using Contents = std::map<std::string, std::map<std::string, std::string>>;

const std::vector<std::string> kBoxes = {"rooms", "total", "todayhistory"};

Contents contentsOf(const std::string& dir, std::vector<std::string>* log = nullptr) {
  Store s(dir, [log](const std::string& line) {
    if (log) log->push_back(line);
  });
  Contents out;
  for (const auto& name : kBoxes) {
    Box& b = s.openBox(name);
    for (const auto& [k, e] : b.entries()) out[name][k.toString()] = e.value.asText();
  }
  return out;
}

std::vector<std::string> namesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(prefix)) out.push_back(name);
  }
  return out;
}

bool mentions(const std::vector<std::string>& log, const std::string& text) {
  for (const auto& line : log) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class DurabilityTest : public ::testing::Test {
 protected:
  std::unique_ptr<Store> open() {
    auto s = std::make_unique<Store>(dir.path(), [this](const std::string& line) { log.push_back(line); });
    for (const auto& name : kBoxes) s->openBox(name);
    return s;
  }
  // One desk action: a room taken, its fee counted, its ledger entry.
  static void attend(Store& s, const std::string& who) {
    Commit c;
    c.put(s.box("rooms"), Key("Room " + who), Value(who));
    c.put(s.box("total"), Key("total"), Value(who + "-fee"));
    c.put(s.box("todayhistory"), Key("9-1-" + who), Value(who));
    s.commit(std::move(c));
  }
  static Contents attended(const std::vector<std::string>& who) {
    Contents c;
    for (const auto& w : who) {
      c["rooms"]["Room " + w] = w;
      c["todayhistory"]["9-1-" + w] = w;
      c["total"]["total"] = w + "-fee";
    }
    return c;
  }
  // Runs `act` on a store opened through the double, cuts the power and
  // drops the store (whose last writes then fail, as the program dies).
  void cutAfter(const std::function<void(Store&)>& act) {
    file::Use use(disk);
    auto s = open();
    act(*s);
    disk.powerCut();
    s.reset();
  }

  TempDir dir;
  FileSystemDouble disk;
  std::vector<std::string> log;
};

// Linux reports a failed writeback once: a second sync "succeeds" without
// writing what the first lost. The box is written again from the journal
// before the journal is let go, so nothing the desk was told is stored is
// lost.
TEST_F(DurabilityTest, AFailedSyncIsWrittenAgainFromTheJournalBeforeItIsLetGo) {
  cutAfter([&](Store& s) {
    attend(s, "A");
    attend(s, "B");
    disk.fail({Call::Sync, EIO, "/rooms.kesto"});
    try {
      s.checkpoint();
    } catch (const StoreError&) {
    }
    attend(s, "C");
    s.checkpoint();
  });
  EXPECT_EQ(contentsOf(dir.path()), attended({"A", "B", "C"}));
}

// When writing again fails too, the store stops: the journal keeps every
// action, every later write is refused in words the desk can show, and the
// next opening puts the actions back.
TEST_F(DurabilityTest, ASyncThatFailsAgainStopsEveryWrite) {
  std::string refusal;
  cutAfter([&](Store& s) {
    attend(s, "A");
    attend(s, "B");
    disk.fail({Call::Sync, EIO, "/rooms.kesto", 1, 2});
    EXPECT_THROW(s.checkpoint(), StoreError);
    try {
      attend(s, "C");
      ADD_FAILURE() << "a write after a failed sync was taken";
    } catch (const StoreError& e) {
      refusal = e.what();
    }
    EXPECT_FALSE(s.box("rooms").containsKey(Key("Room C")));
    EXPECT_THROW(s.checkpoint(), StoreError);
    EXPECT_GT(fs::file_size(dir.file(kJournalFileName)), 0u) << "the journal keeps the actions";
  });
  EXPECT_NE(refusal.find("rooms.kesto"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("Nothing more is saved"), std::string::npos) << refusal;
  EXPECT_EQ(contentsOf(dir.path()), attended({"A", "B"}));
}

// Each sync and folder sync the store relies on, with a power cut right
// after the step that needs it: what the desk was told is stored is there.
struct CutCase {
  const char* name;
  std::function<void(const TempDir&)> before;  // on the real disk, before the store opens
  std::function<void(Store&)> act;             // through the double
  std::function<void(const TempDir&, const std::vector<std::string>& log)> check;  // after reopening
};

TEST_F(DurabilityTest, WhatEachSyncKeepsThroughAPowerCut) {
  const auto manyObsolete = [](Store& s) {
    for (int i = 0; i < 80; ++i) {
      s.box("rooms").put(Key("Room 1"), Value("v" + std::to_string(i)));
    }
  };
  const std::vector<CutCase> cases = {
      {"a record in a new journal beside existing boxes",
       [](const TempDir& d) {
         {
           Store s(d.path(), [](const std::string&) {});
           for (const auto& b : kBoxes) s.openBox(b);
         }
         fs::remove(d.file(kJournalFileName));
       },
       [](Store& s) { attend(s, "A"); },
       [](const TempDir& d, const std::vector<std::string>&) {
         EXPECT_EQ(contentsOf(d.path()), attended({"A"}));
       }},
      {"a new box file after a checkpoint",
       {},
       [](Store& s) {
         s.openBox("fresh").put(Key("k"), Value("kept"));
         s.checkpoint();
       },
       [](const TempDir& d, const std::vector<std::string>&) {
         Store s(d.path(), [](const std::string&) {});
         EXPECT_EQ(s.openBox("fresh").get(Key("k")).asText(), "kept");
       }},
      {"an action after a compaction",
       {},
       [&](Store& s) {
         manyObsolete(s);
         ASSERT_LT(s.box("rooms").deletedEntries(), 60u) << "compacted";
         attend(s, "A");
       },
       [](const TempDir& d, const std::vector<std::string>&) {
         Contents want = attended({"A"});
         want["rooms"]["Room 1"] = "v79";
         EXPECT_EQ(contentsOf(d.path()), want);
       }},
      {"a cleared box",
       {},
       [](Store& s) {
         attend(s, "A");
         s.box("todayhistory").clear();
       },
       [](const TempDir& d, const std::vector<std::string>&) {
         Contents want = attended({"A"});
         want.erase("todayhistory");
         EXPECT_EQ(contentsOf(d.path()), want);
       }},
      {"a damaged box repaired at opening",
       [](const TempDir& d) {
         {
           Store s(d.path(), [](const std::string&) {});
           for (const auto& b : kBoxes) s.openBox(b);
           s.box("rooms").put(Key("Room 1"), Value("x"));
         }
         writeFile(d.file("rooms.kesto"), readFile(d.file("rooms.kesto")) + "torn");
       },
       [](Store& s) { EXPECT_EQ(s.repairs().size(), 1u); },
       [](const TempDir& d, const std::vector<std::string>& log) {
         EXPECT_EQ(namesStartingWith(d.path(), "rooms.kesto.damaged-").size(), 1u)
             << "the copy as found is kept, and the cut holds: no second repair";
         EXPECT_FALSE(mentions(log, "Recovering corrupted box")) << "repaired again";
       }},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    if (c.before) c.before(d);
    FileSystemDouble cut;
    {
      file::Use use(cut);
      std::unique_ptr<Store> s = std::make_unique<Store>(d.path(), [](const std::string&) {});
      for (const auto& name : kBoxes) s->openBox(name);
      c.act(*s);
      cut.powerCut();
      s.reset();
    }
    std::vector<std::string> reopened;
    {
      Store s(d.path(), [&reopened](const std::string& line) { reopened.push_back(line); });
      for (const auto& name : kBoxes) s.openBox(name);
    }
    c.check(d, reopened);
  }
}

// A folder that cannot be synced after a compaction's rename: the old file
// may come back after a power cut, so nothing more is written.
TEST_F(DurabilityTest, AFolderSyncThatFailsAfterACompactionStopsTheStore) {
  file::Use use(disk);
  auto s = open();
  disk.fail({Call::SyncFolder, EIO, dir.path(), 1, 0});
  int stored = 0;
  try {
    for (; stored < 80; ++stored) s->box("rooms").put(Key("Room 1"), Value("v" + std::to_string(stored)));
  } catch (const StoreError&) {
  }
  EXPECT_LT(stored, 80) << "writes go on after the folder sync failed";
  EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "v" + std::to_string(stored - 1));
  EXPECT_NE(s->journal().stopped(), "");
  EXPECT_THROW(attend(*s, "A"), StoreError);
  disk.clearFaults();
}

// The repair of a damaged tail is synced before the box is used.
TEST_F(DurabilityTest, ARepairIsSynced) {
  {
    Store s(dir.path(), [](const std::string&) {});
    s.openBox("rooms").put(Key("Room 1"), Value("x"));
  }
  writeFile(dir.file("rooms.kesto"), readFile(dir.file("rooms.kesto")) + "torn");
  file::Use use(disk);
  auto s = open();
  ASSERT_EQ(s->repairs().size(), 1u);
  const auto calls = disk.calls();
  const auto cutAt = std::find_if(calls.begin(), calls.end(), [](const FileSystemDouble::Seen& c) {
    return c.call == Call::Truncate && c.path.ends_with("/rooms.kesto");
  });
  ASSERT_NE(cutAt, calls.end());
  EXPECT_TRUE(std::any_of(cutAt, calls.end(), [](const FileSystemDouble::Seen& c) {
    return c.call == Call::Sync && c.path.ends_with("/rooms.kesto");
  })) << "the cut is synced";
  const std::string copy = namesStartingWith(dir.path(), "rooms.kesto.damaged-").at(0);
  EXPECT_GE(disk.count(Call::Sync, "/" + copy), 1u);
  EXPECT_GE(disk.count(Call::SyncFolder, dir.path()), 1u);
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The boxes hold password hashes, names and phones: the folder and every
// file in it are the user's alone, however they were made.
TEST(PrivateFiles, TheDataFolderAndEveryFileInItAreTheUsersAlone) {
  const mode_t oldMask = ::umask(0);
  TempDir parent;
  const std::string dir = parent.file("velmora");
  {
    Store s(dir, [](const std::string&) {});
    s.openBox("users").put(Key("admin"), Value("hash"));
    for (int i = 0; i < 80; ++i) s.openBox("rooms").put(Key("Room 1"), Value("v" + std::to_string(i)));
  }
  writeFile(dir + "/rooms.kesto", readFile(dir + "/rooms.kesto") + "torn");
  const auto everyFileIsPrivate = [&] {
    EXPECT_EQ(modeOf(dir), 0700u);
    for (const auto& e : fs::directory_iterator(dir)) {
      EXPECT_EQ(modeOf(e.path().string()), 0600u) << e.path();
    }
  };
  {
    Store s(dir, [](const std::string&) {});
    s.openBox("rooms");
    s.openBox("users");
    EXPECT_EQ(namesStartingWith(dir, "rooms.kesto.damaged-").size(), 1u);
    EXPECT_EQ(namesStartingWith(dir, "users.lock").size(), 1u);
    everyFileIsPrivate();
  }

  // A folder made before is tightened when it is opened.
  ::chmod(dir.c_str(), 0755);
  ::chmod((dir + "/users.kesto").c_str(), 0644);
  ::chmod((dir + "/journal.kestoj").c_str(), 0666);
  writeFile(dir + "/users.lock", "");
  ::chmod((dir + "/users.lock").c_str(), 0644);
  {
    Store s(dir, [](const std::string&) {});
    everyFileIsPrivate();
    s.openBox("users");
    everyFileIsPrivate();
  }
  ::umask(oldMask);
}

}  // namespace
}  // namespace ordavo::store
