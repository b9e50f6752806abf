// Opening a folder puts into each box file only what the journal holds and
// the file lacks: a journal whose records the boxes hold adds nothing, a box
// file changed since is never overwritten with stale frames, and journals of
// the older layout are applied as they always were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "store/file.h"
#include "store/file_double.h"
#include "store/frame.h"
#include "store/journal.h"
#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

namespace fs = std::filesystem;

class ReplayTest : public ::testing::Test {
 protected:
  std::unique_ptr<Store> open() {
    auto s = std::make_unique<Store>(dir.path(), [this](const std::string& line) { log.push_back(line); });
    for (const char* name : {"settings", "rooms"}) s->openBox(name);
    return s;
  }
  std::string boxFile(const std::string& name) const { return dir.file(name + ".kesto"); }
  std::string journalPath() const { return dir.file(kJournalFileName); }
  // The journal a program leaves when it is killed after `act`: the boxes
  // hold every record, the journal still holds them too.
  std::string killedAfter(const std::function<void(Store&)>& act) {
    std::string journal;
    {
      auto s = open();
      act(*s);
      journal = readFile(journalPath());
    }
    writeFile(journalPath(), journal);
    return journal;
  }
  bool logged(const std::string& text) const {
    for (const auto& line : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> kept() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(std::string(kJournalFileName) + ".stale-")) out.push_back(name);
    }
    return out;
  }

  TempDir dir;
  std::vector<std::string> log;
};

TEST_F(ReplayTest, RecordsTheBoxesHoldAreNotAddedAgain) {
  const std::string journal = killedAfter([](Store& s) {
    s.box("settings").put(Key("signedin"), Value(true));
    s.box("rooms").put(Key("Room 1"), Value("Omar"));
    s.box("rooms").put(Key("Room 2"), Value("Mona"));
  });
  ASSERT_FALSE(journal.empty());
  const auto settings = fs::file_size(boxFile("settings"));
  const auto rooms = fs::file_size(boxFile("rooms"));
  for (int start = 0; start < 2; ++start) {
    auto s = open();
    EXPECT_EQ(s->box("rooms").length(), 2u);
    EXPECT_EQ(s->box("rooms").deletedEntries(), 0u) << "no frame written twice";
  }
  EXPECT_EQ(fs::file_size(boxFile("settings")), settings);
  EXPECT_EQ(fs::file_size(boxFile("rooms")), rooms);
  EXPECT_EQ(readFile(journalPath()), "");
  EXPECT_TRUE(kept().empty());
}

// A data tool appended to a box while the program was stopped: the journal
// holds an older value of the same key, which must not come back.
TEST_F(ReplayTest, AnAppendMadeWhileStoppedIsNotUndone) {
  killedAfter([](Store& s) { s.box("settings").put(Key("signedin"), Value(true)); });
  {
    TypeRegistry reg;
    auto tool = Box::open("settings", dir.path(), reg, [](const std::string&) {});
    tool->put(Key("signedin"), Value(false));
  }
  auto s = open();
  EXPECT_EQ(s->box("settings").get(Key("signedin")), Value(false));
  EXPECT_TRUE(kept().empty());
}

// A box file put back by hand (an older copy) while the program was stopped:
// the journal's frames no longer fit it, so they are not put over it, the
// journal is kept as found, and the log says so. Another box of the same
// records still gets what it lacks.
TEST_F(ReplayTest, ABoxFileReplacedWhileStoppedIsLeftAsItIs) {
  std::string olderSettings;
  std::string roomsBefore;
  const std::string journal = [&] {
    std::string j;
    {
      auto s = open();
      s->box("settings").put(Key("branch"), Value("North"));
      s->box("settings").put(Key("signedin"), Value(false));
      s->checkpoint();
      olderSettings = readFile(boxFile("settings"));
      roomsBefore = readFile(boxFile("rooms"));
      Commit c;
      c.put(s->box("settings"), Key("signedin"), Value(true));
      c.put(s->box("rooms"), Key("Room 1"), Value("Omar"));
      s->commit(std::move(c));
      j = readFile(journalPath());
    }
    return j;
  }();
  // The older copy, with a change of its own made by a tool since.
  writeFile(boxFile("settings"), olderSettings);
  {
    TypeRegistry reg;
    auto tool = Box::open("settings", dir.path(), reg, [](const std::string&) {});
    tool->put(Key("branch"), Value("South"));
  }
  writeFile(boxFile("rooms"), roomsBefore);  // as a power cut leaves it
  writeFile(journalPath(), journal);
  const std::string settingsNow = readFile(boxFile("settings"));

  {
    auto s = open();
    EXPECT_EQ(s->box("settings").get(Key("signedin")), Value(false));
    EXPECT_EQ(s->box("settings").get(Key("branch")).asText(), "South");
    EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "Omar");
  }
  EXPECT_EQ(readFile(boxFile("settings")), settingsNow) << "not one byte added";
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(readFile(dir.file(kept()[0])), journal);
  EXPECT_TRUE(logged("settings")) << "the log names the box";
  EXPECT_TRUE(logged(kept()[0])) << "and where the journal is kept";
  EXPECT_EQ(readFile(journalPath()), "");
}

// A journal written before its sections said where their frames go: every
// record is appended, as such journals always were.
TEST_F(ReplayTest, AJournalOfTheOlderLayoutIsAppended) {
  { auto s = open(); }
  TypeRegistry reg;
  std::string frames;
  const Value omar("Omar");
  encodeFrame(reg, Key("Room 1"), &omar, frames);
  std::string journal;
  encodeJournalRecord({{"rooms", frames}}, journal);
  ASSERT_EQ(journal.substr(4, 4), "ORJ1");
  writeFile(journalPath(), journal);
  auto s = open();
  EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "Omar");
}

// What opening puts into a box is synced before the journal lets it go.
TEST_F(ReplayTest, WhatOpeningAddsSurvivesAPowerCutRightAfter) {
  std::string roomsBefore;
  std::string journal;
  {
    auto s = open();
    s->checkpoint();
    roomsBefore = readFile(boxFile("rooms"));
    s->box("rooms").put(Key("Room 1"), Value("Omar"));
    journal = readFile(journalPath());
  }
  writeFile(boxFile("rooms"), roomsBefore);
  writeFile(journalPath(), journal);
  FileSystemDouble disk;
  {
    file::Use use(disk);
    auto s = open();
    disk.powerCut();
  }
  auto s = open();
  EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "Omar");
}

}  // namespace
}  // namespace ordavo::store
