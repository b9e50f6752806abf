// Commits over several boxes: one synced journal record, applied again after
// a stop anywhere; torn and flipped journals; the folder's lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "store/backup/backup.h"
#include "store/file.h"
#include "store/frame.h"
#include "store/journal.h"
#include "store/store.h"
#include "test_support.h"

namespace ordavo::store {
namespace {

using ordavo::testing::readFile;
using ordavo::testing::TempDir;
using ordavo::testing::writeFile;

// Every box's keys and values as text, for comparing whole folders.
using Contents = std::map<std::string, std::map<std::string, std::string>>;

// These are the boxes that open() opens, attend() changes and contentsOf() compares. Each is kept
// in a file named after it with .kesto added, which is how the tests find the raw bytes.
const std::vector<std::string> kBoxes = {"rooms", "total", "todayhistory"};

// Reads the folder through a new Store, so the call is itself an opening: it applies a journal
// left in the folder and takes the folder's lock. A store still open on the same folder has to be
// closed first. A box with no entries gets no place in the result, because out[name] is first made
// inside the inner loop.
Contents contentsOf(const std::string& dir) {
  Store s(dir, [](const std::string&) {});
  Contents out;
  for (const auto& name : kBoxes) {
    Box& b = s.openBox(name);
    // A null value is written down as "", so null and empty text compare equal here.
    for (const auto& [k, e] : b.entries()) out[name][k.toString()] = e.value.isNull() ? "" : e.value.asText();
  }
  return out;
}

class JournalTest : public ::testing::Test {
 protected:
  // Opens all of kBoxes at once, since attend() and the tests then reach them through box(). The
  // log callback holds `this`, so the store must not outlive the fixture.
  std::unique_ptr<Store> open() {
    auto s = std::make_unique<Store>(dir.path(), [this](const std::string& line) { log.push_back(line); });
    // This has to come before the openBox calls, so that the boxes are opened with the setting
    // already in force.
    if (ordavo::testing::kHeldEncoded) s->setEncodedFrom(0);
    for (const auto& name : kBoxes) s->openBox(name);
    return s;
  }
  // A room taken, its fee added to the total, its ledger entry written; the
  // room's old occupant and an old entry go.
  static Commit attend(Store& s, const std::string& who) {
    // Four changes in three boxes. Some tests commit this with no "old" entry in the ledger, so
    // removing an absent key must pass as well.
    Commit c;
    c.put(s.box("rooms"), Key("Room 1"), Value(who));
    c.put(s.box("total"), Key("total"), Value(who + "-fee"));
    c.put(s.box("todayhistory"), Key("9-1-" + who), Value(who));
    c.remove(s.box("todayhistory"), Key("old"));
    return c;
  }
  std::string journalPath() const { return dir.file(kJournalFileName); }

  // The tests keep their stores in local variables, which go before the fixture does, so each
  // store is closed before this folder is removed.
  TempDir dir;
  std::vector<std::string> log;
};

TEST_F(JournalTest, ACommitChangesEveryBoxWithOneSync) {
  {
    auto s = open();
    s->box("todayhistory").put(Key("old"), Value("x"));
    // The counter belongs to the class, not to this store, so the test takes a difference. Reading
    // it after the put of "old" keeps any sync of that put out of the count.
    const std::uint64_t before = Journal::syncCount();
    s->commit(attend(*s, "Omar"));
    EXPECT_EQ(Journal::syncCount() - before, 1u);
    EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "Omar");
    EXPECT_FALSE(s->box("todayhistory").containsKey(Key("old")));
  }
  EXPECT_EQ(readFile(journalPath()).size(), 0u) << "closing lets every record go";
  const Contents c = contentsOf(dir.path());
  EXPECT_EQ(c.at("total").at("total"), "Omar-fee");
  // The one entry left is "9-1-Omar"; "old" went with the same commit.
  EXPECT_EQ(c.at("todayhistory").size(), 1u);
}

// A stop after the record was synced but before (or while) the boxes were
// written: the next opening applies the record, once, however many of its
// frames had reached the boxes.
TEST_F(JournalTest, AStopAfterTheRecordIsMendedAtTheNextOpening) {
  std::string journal;
  std::map<std::string, std::string> boxFiles;
  {
    auto s = open();
    s->box("todayhistory").put(Key("old"), Value("x"));
    // The copies taken next must already hold "old", and the journal read further down must hold
    // the two commits that follow them.
    s->checkpoint();
    for (const auto& name : kBoxes) boxFiles[name] = readFile(dir.file(name + ".kesto"));
    s->commit(attend(*s, "Omar"));
    s->commit(attend(*s, "Mona"));
    // Read while the store is still open, because closing it empties the journal.
    journal = readFile(journalPath());
  }
  const Contents after = contentsOf(dir.path());
  // Both commits write "Room 1", so this also shows that the records are applied in the order they
  // were made.
  ASSERT_EQ(after.at("rooms").at("Room 1"), "Mona");

  // Each box as it was before, as it is after, or cut anywhere between.
  for (const auto& name : kBoxes) {
    // Read anew for each box. From the second box on, this is the file as the previous round's
    // mended opening left it.
    const std::string full = readFile(dir.file(name + ".kesto"));
    // The commits add frames to the end of a box file, so cuts from the old size up to the full
    // size run from none of the new frames, through torn ones, to all of them.
    for (std::size_t cut = boxFiles[name].size(); cut <= full.size(); ++cut) {
      for (const auto& other : kBoxes) {
        // The other two boxes go back to their state before the commits, so in each round the
        // journal has to bring them forward as well.
        writeFile(dir.file(other + ".kesto"), other == name ? full.substr(0, cut) : boxFiles[other]);
      }
      // Written again for every cut, since each opening applies the journal and empties it.
      writeFile(journalPath(), journal);
      EXPECT_EQ(contentsOf(dir.path()), after) << name << " cut at " << cut;
      EXPECT_EQ(readFile(journalPath()).size(), 0u);
      // This second opening finds an empty journal, so what the first one wrote to the box files
      // must be complete by itself.
      EXPECT_EQ(contentsOf(dir.path()), after) << "applied twice, " << name << " cut at " << cut;
    }
  }
}

// The journal cut at every byte, or with any byte flipped: the whole records
// before the damage are applied, the rest is not, and the folder opens.
TEST_F(JournalTest, ATornOrFlippedJournalKeepsTheWholeRecordsBeforeIt) {
  std::map<std::string, std::string> base;
  std::string journal;
  std::vector<std::size_t> recordEnds;
  std::vector<Contents> states;
  {
    auto s = open();
    s->checkpoint();
    // These are the box files before either commit; openWith() puts them back before each trial.
    for (const auto& name : kBoxes) base[name] = readFile(dir.file(name + ".kesto"));
  }
  // states[n] is the folder after n whole records, so this first one is the state with none
  // applied.
  states.push_back(contentsOf(dir.path()));
  for (const std::string who : {"Omar", "Mona"}) {
    {
      // Each commit gets a store of its own. Closing the store empties the journal, so the next
      // round reads one record alone, and joining the pieces gives a journal of two records with
      // known ends.
      auto s = open();
      s->commit(attend(*s, who));
      journal += readFile(journalPath());
      recordEnds.push_back(journal.size());
    }
    states.push_back(contentsOf(dir.path()));
  }
  // Both records as one journal over the boxes as they were at first.
  const auto stateFor = [&](std::size_t sound) {
    // Counts the records that end at or before `sound`. If the ends were 100 and 200, a cut at 150
    // would give n = 1 and states[1], while a cut at exactly 100 would still count the first
    // record as whole.
    std::size_t n = 0;
    while (n < recordEnds.size() && recordEnds[n] <= sound) ++n;
    return states[n];
  };
  const auto openWith = [&](const std::string& bytes) {
    // The opening before this one changed the box files, so without this step a lost record could
    // seem to have been applied.
    for (const auto& name : kBoxes) writeFile(dir.file(name + ".kesto"), base[name]);
    writeFile(journalPath(), bytes);
    return contentsOf(dir.path());
  };
  // The bound is inclusive, so the last round opens the journal uncut and expects both records.
  for (std::size_t cut = 0; cut <= journal.size(); ++cut) {
    EXPECT_EQ(openWith(journal.substr(0, cut)), stateFor(cut)) << "cut at " << cut;
  }
  // Bytes 0, 3, 6 and so on are flipped, one per trial. The records that end at or before the
  // flipped byte lie wholly in front of it, so stateFor(at) gives the expected state.
  for (std::size_t at = 0; at < journal.size(); at += 3) {
    std::string flipped = journal;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x20);
    EXPECT_EQ(openWith(flipped), stateFor(at)) << "flipped at " << at;
  }
}

TEST_F(JournalTest, ABoxWithADamagedTailIsCutBeforeTheRecordIsApplied) {
  std::string journal;
  {
    auto s = open();
    s->box("rooms").put(Key("Room 2"), Value("kept"));
    s->checkpoint();
    s->commit(attend(*s, "Omar"));
    // Taken before the close, so that it can be put back beside the damaged box file.
    journal = readFile(journalPath());
  }
  std::string rooms = readFile(dir.file("rooms.kesto"));
  const std::size_t sound = rooms.size();
  // The first four bytes read as a frame length of 0x40, or 64, with the low byte first, but just
  // 11 bytes follow the sound part. The explicit count is needed because the literal holds zero
  // bytes, at which a plain string would end.
  rooms += std::string("\x40\x00\x00\x00garbage", 11);
  writeFile(dir.file("rooms.kesto"), rooms);
  writeFile(journalPath(), journal);
  const Contents c = contentsOf(dir.path());
  EXPECT_EQ(c.at("rooms").at("Room 1"), "Omar");
  EXPECT_EQ(c.at("rooms").at("Room 2"), "kept");
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    // The rest of the name is not fixed, so the kept file is found by its prefix.
    if (e.path().filename().string().starts_with("rooms.kesto.damaged-")) {
      kept = true;
      // The size includes the 11 stray bytes, which shows the copy was taken before the tail was
      // cut.
      EXPECT_EQ(readFile(e.path().string()).size(), sound + 11);
    }
  }
  EXPECT_TRUE(kept) << "the damaged file is kept as found";
}

TEST_F(JournalTest, AFailedWriteLeavesMemoryAndFilesAsTheyWere) {
  auto s = open();
  s->box("rooms").put(Key("Room 1"), Value("Sara"));
  // A box file far longer than the action's record, so that the record
  // fits below the limit and the box's frames do not.
  s->box("rooms").put(Key("Room 0"), Value(std::string(4096, 'x')));
  s->checkpoint();
  const Contents before = [&] {
    Contents out;
    for (const auto& name : kBoxes) {
      for (const auto& [k, e] : s->box(name).entries()) out[name][k.toString()] = e.value.asText();
    }
    return out;
  }();
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& name : kBoxes) sizes[name] = s->box(name).fileSize();
  const std::uint64_t records = Journal::recordCount();
  {
    // Room for the journal's record but not for the rooms' frames.
    const auto limit = std::filesystem::file_size(dir.file("rooms.kesto"));
    ordavo::testing::WritesFail full(limit);
    EXPECT_THROW(s->commit(attend(*s, "Omar")), StoreError);
  }
  EXPECT_EQ(Journal::recordCount(), records);
  EXPECT_EQ(readFile(journalPath()).size(), 0u) << "the record written is taken back out";
  for (const auto& name : kBoxes) {
    EXPECT_EQ(s->box(name).fileSize(), sizes[name]) << name;
    EXPECT_EQ(std::filesystem::file_size(dir.file(name + ".kesto")), sizes[name]) << name;
  }
  EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "Sara");
  EXPECT_FALSE(s->box("total").containsKey(Key("total")));
  s.reset();
  Contents now = contentsOf(dir.path());
  EXPECT_EQ(now, before);
}

// A child stopped with _exit just before its k-th write: the folder opens to
// the state before the commit or after it, never between.
TEST_F(JournalTest, AProcessStoppedBeforeAnyWriteLeavesBeforeOrAfter) {
  {
    auto s = open();
    s->box("todayhistory").put(Key("old"), Value("x"));
  }
  const Contents before = contentsOf(dir.path());
  Contents after;
  int writes = 0;
  {
    // A full run on a copy comes first. It counts the writes of one commit and gives the state
    // expected after it, while `dir` stays as it was for the runs below.
    TempDir copy;
    std::filesystem::copy(dir.path(), copy.path(), std::filesystem::copy_options::recursive |
                                                       std::filesystem::copy_options::overwrite_existing);
    {
      Store s(copy.path(), [](const std::string&) {});
      for (const auto& name : kBoxes) s.openBox(name);
      static int* counter = nullptr;
      // The hook captures nothing, so it reaches `writes` through a static pointer.
      counter = &writes;
      gBeforeWrite = [] { ++*counter; };
      s.commit(attend(s, "Omar"));
      // Unset before the store closes, so the writes of closing are not counted.
      gBeforeWrite = nullptr;
    }
    after = contentsOf(copy.path());
  }
  ASSERT_GE(writes, 4) << "one journal record and three boxes";
  for (int k = 1; k <= writes; ++k) {
    TempDir run;
    std::filesystem::copy(dir.path(), run.path(), std::filesystem::copy_options::recursive |
                                                      std::filesystem::copy_options::overwrite_existing);
    // A child process is needed because _exit runs no destructors: the store is never closed and
    // the files stay as the last write left them.
    const pid_t pid = fork();
    if (pid == 0) {
      Store s(run.path(), [](const std::string&) {});
      for (const auto& name : kBoxes) s.openBox(name);
      static int left = 0;
      // Set after the boxes are open, so the count starts with the commit. With k = 2 the first
      // write takes `left` from 2 to 1 and goes through; the second takes it to 0 and the child
      // stops before writing.
      left = k;
      gBeforeWrite = [] {
        if (--left == 0) ::_exit(0);
      };
      s.commit(attend(s, "Omar"));
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 comes from the hook. A 3 would mean that the commit finished in fewer than k
    // writes.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "stopped before write " << k;
    const Contents got = contentsOf(run.path());
    // Before the first write no record exists, so the action is lost whole. From the second write
    // on the record is in the journal, and the next opening completes the action.
    if (k == 1) {
      EXPECT_EQ(got, before) << "stopped before the journal record";
    } else {
      EXPECT_EQ(got, after) << "stopped before write " << k;
    }
  }
}

TEST_F(JournalTest, TheFolderIsLockedForASecondStoreAndForBackups) {
  auto s = open();
  // The lock also holds against a second store in the same process.
  EXPECT_THROW(Store(dir.path(), [](const std::string&) {}), StoreError);
  try {
    FolderLock lock(dir.path(), boxFileNames(dir.path()));
    ADD_FAILURE() << "a backup took the folder of a running program";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find("close it first"), std::string::npos) << e.what();
  }
  s.reset();
  EXPECT_NO_THROW(FolderLock(dir.path(), boxFileNames(dir.path())));
}

// A backup or restore of a folder whose program stopped applies the journal
// first, so the copy holds the stopped program's last action.
TEST_F(JournalTest, ABackupAppliesTheJournalFirst) {
  std::string journal;
  {
    auto s = open();
    s->checkpoint();
    std::map<std::string, std::string> base;
    for (const auto& name : kBoxes) base[name] = readFile(dir.file(name + ".kesto"));
    s->commit(attend(*s, "Omar"));
    journal = readFile(journalPath());
    // Closed before the files are put back, as closing would otherwise empty the journal written
    // below.
    s.reset();
    for (const auto& name : kBoxes) writeFile(dir.file(name + ".kesto"), base[name]);
    writeFile(journalPath(), journal);
  }
  TempDir dest;
  TypeRegistry reg;
  {
    FolderLock lock(dir.path(), boxFileNames(dir.path()));
    copyBoxes(dir.path(), dest.path() + "/copy", reg);
  }
  // The saved box files have no "Room 1", so the copy can have got it from the journal alone.
  EXPECT_EQ(contentsOf(dest.path() + "/copy").at("rooms").at("Room 1"), "Omar");
}

TEST_F(JournalTest, ClearingABoxIsOneCommitWithOtherBoxes) {
  auto s = open();
  for (int i = 0; i < 5; ++i) s->box("todayhistory").put(Key("e" + std::to_string(i)), Value("x"));
  Commit c;
  c.put(s->box("total"), Key("saved"), Value("5"));
  c.put(s->box("todayhistory"), Key("late"), Value("y"));
  // The clear comes after the put of "late" in the same commit, so it takes that entry away
  // together with the five older ones.
  c.clear(s->box("todayhistory"));
  s->commit(std::move(c));
  EXPECT_EQ(s->box("todayhistory").length(), 0u);
  s.reset();
  const Contents got = contentsOf(dir.path());
  // contentsOf() leaves an empty box out, so a missing name is as good as an empty map.
  EXPECT_FALSE(got.count("todayhistory") && !got.at("todayhistory").empty());
  EXPECT_EQ(got.at("total").at("saved"), "5");
}

TEST_F(JournalTest, ATransactionReadsItsOwnWritesAndIsTakenBackWhole) {
  auto s = open();
  s->box("rooms").put(Key("Room 1"), Value("Sara"));
  s->checkpoint();
  const auto roomsSize = std::filesystem::file_size(dir.file("rooms.kesto"));
  try {
    // Leaving the scope without commit() takes the changes back, which is what the throw below
    // relies on.
    Transaction t(*s);
    s->box("rooms").put(Key("Room 1"), Value("Omar"));
    s->box("total").put(Key("total"), Value("150"));
    EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "Omar");
    {
      Transaction inner(*s);
      s->box("todayhistory").put(Key("9-1-1"), Value("kept by the outer"));
      // An inner commit hands its changes to the outer transaction. They are not yet final, and
      // the outer one takes them back too.
      inner.commit();
    }
    {
      Transaction inner(*s);
      s->box("todayhistory").put(Key("gone"), Value("taken back"));
    }
    EXPECT_FALSE(s->box("todayhistory").containsKey(Key("gone")));
    EXPECT_TRUE(s->box("todayhistory").containsKey(Key("9-1-1")));
    std::size_t seen = 0;
    // Entries that are not yet in the file must also be readable in encoded form.
    s->box("todayhistory").forEachEncoded([&](const Key&, std::span<const std::uint8_t> bytes) {
      Reader r(s->registry(), bytes.data(), bytes.size());
      EXPECT_EQ(r.readValue().asText(), "kept by the outer");
      ++seen;
    });
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(std::filesystem::file_size(dir.file("rooms.kesto")), roomsSize) << "nothing written yet";
    throw std::runtime_error("the action failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(s->box("rooms").get(Key("Room 1")).asText(), "Sara");
  EXPECT_FALSE(s->box("total").containsKey(Key("total")));
  // Even the entry whose inner transaction was committed is gone.
  EXPECT_EQ(s->box("todayhistory").length(), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir.file("rooms.kesto")), roomsSize);
  EXPECT_EQ(readFile(journalPath()).size(), 0u);

  const std::uint64_t syncs = Journal::syncCount();
  {
    Transaction t(*s);
    s->box("todayhistory").put(Key("10-1-1"), Value("b"));
    s->box("todayhistory").put(Key("9-1-1"), Value("a"));
    s->box("total").put(Key("total"), Value("150"));
    t.commit();
  }
  // Three puts in two boxes cost a single sync, as one Commit would.
  EXPECT_EQ(Journal::syncCount() - syncs, 1u);
  Box& h = s->box("todayhistory");
  EXPECT_LT(*h.writtenAt(Key("10-1-1")), *h.writtenAt(Key("9-1-1"))) << "ordered as written";
  EXPECT_EQ(h.get(Key("9-1-1")).asText(), "a");
  s.reset();
  EXPECT_EQ(contentsOf(dir.path()).at("total").at("total"), "150");
}

// What a stop at this moment would leave: the folder's files copied as the
// disk holds them now, the store still open, and opened afresh.
Contents stoppedNow(const std::string& dir) {
  TempDir copy;
  for (const auto& file : std::filesystem::directory_iterator(dir))
    std::filesystem::copy_file(file.path(), copy.path() + "/" + file.path().filename().string());
  return contentsOf(copy.path());
}

// A write after the action's commit, while the action still lives, is no
// part of it: it is stored at once, in a record of its own, never left in
// memory for whatever action comes next.
TEST_F(JournalTest, AWriteAfterTheCommitIsStoredAtOnceOnItsOwn) {
  auto s = open();
  const std::uint64_t records = Journal::recordCount();
  {
    Transaction t(*s);
    s->box("rooms").put(Key("Room 1"), Value("Omar"));
    s->box("total").put(Key("total"), Value("50"));
    t.commit();
    EXPECT_FALSE(s->journal().inTransaction());
    s->box("rooms").put(Key("Room 2"), Value("free"));
    EXPECT_EQ(Journal::recordCount() - records, 2u);
    EXPECT_EQ(stoppedNow(dir.path()).at("rooms"),
              (std::map<std::string, std::string>{{"Room 1", "Omar"}, {"Room 2", "free"}}));
    // An action begun now is one of its own, taken back alone.
    {
      Transaction next(*s);
      s->box("total").put(Key("total"), Value("taken back"));
    }
    EXPECT_EQ(s->box("total").get(Key("total")).asText(), "50");
    EXPECT_EQ(s->box("rooms").get(Key("Room 2")).asText(), "free");
  }
  EXPECT_EQ(stoppedNow(dir.path()).at("total").at("total"), "50");

  // A commit that failed ends the transaction too.
  {
    Transaction t(*s);
    s->box("rooms").put(Key("Room 3"), Value("Mona"));
    {
      ordavo::testing::WritesFail full(0);
      EXPECT_THROW(t.commit(), StoreError);
    }
    s->box("rooms").put(Key("Room 4"), Value("after"));
  }
  const Contents got = stoppedNow(dir.path());
  EXPECT_EQ(got.at("rooms").count("Room 3"), 0u);
  EXPECT_EQ(got.at("rooms").at("Room 4"), "after");
}

// What must follow a stored action (a message sent at once) runs once its
// record is stored, and never for an action taken back: not at its failed
// commit, not at the next action's.
TEST_F(JournalTest, WhatFollowsAnActionRunsOnceItIsStoredAndNeverForOneTakenBack) {
  auto s = open();
  Journal& j = s->journal();
  std::vector<std::string> ran;
  auto note = [&ran](const char* what) {
    return [&ran, what] { ran.push_back(what + std::string(" after ") + std::to_string(Journal::recordCount())); };
  };
  const std::uint64_t base = Journal::recordCount();
  auto after = [base](const char* what, std::uint64_t records) {
    return what + std::string(" after ") + std::to_string(base + records);
  };
  j.whenStored(note("outside"));
  EXPECT_EQ(ran, std::vector<std::string>{after("outside", 0)});
  {
    Transaction t(*s);
    s->box("rooms").put(Key("Room 1"), Value("Omar"));
    j.whenStored(note("stored"));
    {
      Transaction inner(*s);
      j.whenStored(note("taken back with its part"));
    }
    EXPECT_EQ(ran.size(), 1u);
    t.commit();
  }
  {
    Transaction t(*s);
    j.whenStored(note("left without commit"));
  }
  {
    Transaction t(*s);
    s->box("rooms").put(Key("Room 2"), Value("Mona"));
    j.whenStored(note("failed"));
    ordavo::testing::WritesFail full(0);
    EXPECT_THROW(t.commit(), StoreError);
  }
  s->box("rooms").put(Key("Room 3"), Value("Sami"));
  EXPECT_EQ(ran, (std::vector<std::string>{after("outside", 0), after("stored", 1)}));
}

// An action's commit while a part of it is still open would leave that
// part's writes behind: it is refused, and nothing of the action is lost.
TEST_F(JournalTest, ACommitWhileAnInnerScopeIsOpenIsRefused) {
  auto s = open();
  {
    Transaction outer(*s);
    s->box("rooms").put(Key("Room 1"), Value("Omar"));
    {
      Transaction inner(*s);
      s->box("total").put(Key("total"), Value("50"));
      EXPECT_THROW(outer.commit(), StoreError);
      inner.commit();
    }
    outer.commit();
  }
  const Contents got = stoppedNow(dir.path());
  EXPECT_EQ(got.at("rooms").at("Room 1"), "Omar");
  EXPECT_EQ(got.at("total").at("total"), "50");
}

TEST(JournalRecords, EncodedRecordsScanBackAndBadBoxNamesAreRefused) {
  TypeRegistry reg;
  std::string frames;
  const Value v("x");
  encodeFrame(reg, Key("a"), &v, frames);
  encodeFrame(reg, Key("b"), nullptr, frames);
  std::string bytes;
  encodeJournalRecord({{"rooms", frames}, {"total", frames}}, bytes);
  // Encoding appends to `bytes`, so the scan sees two records in a row. The second has a section
  // without frames, which still counts as a whole record.
  encodeJournalRecord({{"rooms", ""}}, bytes);
  const JournalScan scan = scanJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(scan.records.size(), 2u);
  EXPECT_FALSE(scan.damaged);
  EXPECT_EQ(scan.records[0].sections[1].box, "total");
  EXPECT_EQ(scan.records[0].sections[1].frames, frames);
  // A box name becomes part of a file name, so an empty name, or one that could lead out of the
  // folder, must be refused.
  for (const std::string bad : {"", "..", "../x", "a/b"}) {
    std::string out;
    EXPECT_THROW(encodeJournalRecord({{bad, frames}}, out), StoreError) << bad;
  }
}

}  // namespace
}  // namespace ordavo::store
