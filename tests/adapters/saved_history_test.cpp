// Reading the saved history: one student's entries over the saved days and
// one day's entries, whether the box holds its values decoded or encoded.
#include <gtest/gtest.h>

#include <algorithm>

#include "../store/test_support.h"
#include "adapters/adapters.h"
#include "adapters/saved_history.h"
#include "store/store.h"

namespace ordavo {
namespace {

using store::Box;
using store::Key;
using store::List;
using ordavo::testing::TempDir;

// Checks the reading side of the saved history against a real store folder. entry and day build
// records and lists. save writes them through a store that is gone before the test opens another
// on the same folder, so the reads start from what was written there. The suite runs once for
// values held decoded and once for values held encoded, and both must give the same answers. times
// shrinks a result to id@time strings, so one comparison covers which entries came back and in
// what order.
HistoryPack entry(std::string studentId, std::string category, std::string time) {
  HistoryPack h;
  h.category = std::move(category);
  h.studentId = std::move(studentId);
  h.teacher.name = "Mr. Hany";
  h.teacher.stageCounts = {{"First Primary", 3}};
  h.price = "50";
  h.date = "01-03-2026";
  h.time = std::move(time);
  h.codeTitle = store::Value("");
  h.user = store::Map{{store::Value("username"), store::Value("desk")}};
  return h;
}

List day(std::vector<HistoryPack> entries) {
  List out;
  for (auto& h : entries) out.push_back(store::Value::of(std::move(h)));
  return out;
}

std::vector<std::string> times(const std::vector<HistoryPack>& entries) {
  std::vector<std::string> out;
  for (const auto& h : entries) out.push_back(h.studentId + "@" + h.time);
  return out;
}

// GoogleTest builds a new fixture for each test and parameter, so each run has its own folder.
class SavedHistoryTest : public ::testing::TestWithParam<Box::Holding> {
 protected:
  // A store whose allhistory box holds its values as the parameter says.
  std::unique_ptr<store::Store> open() {
    auto s = std::make_unique<store::Store>(dir.path(), [](const std::string&) {});
    registerRecordAdapters(s->registry());
    // A threshold of 0 makes even these tiny boxes hold their values encoded.
    if (GetParam() == Box::Holding::Encoded) s->setEncodedFrom(0);
    return s;
  }
  // The store is local, so it is destroyed on return, before the test opens its own on the same
  // folder.
  void save(std::vector<std::pair<Key, store::Value>> days) {
    auto s = open();
    s->openBox("allhistory").putAll(std::move(days));
  }

  TempDir dir;
};

TEST_P(SavedHistoryTest, AStudentsEntriesRunFromTheEarliestDayInListOrder) {
  // Saved out of calendar order; the key order is the calendar's.
  List mixed = day({entry("1000", "Sell Book", "9-0-2")});
  // A text and a null inside a day's list must be passed over without losing the entry that
  // follows them.
  mixed.push_back(store::Value("not an entry"));
  mixed.push_back(store::Value());
  mixed.push_back(store::Value::of(entry("1000", "Sell Code", "9-0-3")));
  save({{Key("2026-03-02"), store::Value(day({entry("1000", "Attend To Room", "4-1-1"),
                                              entry("10000", "Attend To Room", "4-1-2"),
                                              entry("1000", "Return Attend From Room", "4-1-3")}))},
        {Key("2026-01-15"), store::Value(std::move(mixed))},
        {Key("2026-02-01"), store::Value(day({entry("2000", "Sell Book", "1-1-1")}))},
        {Key("2026-02-02"), store::Value("a day that is not a list")},
        {Key("2026-02-03"), store::Value(List{})}});
  auto s = open();
  const Box& history = s->openBox("allhistory");
  // Without this check, both runs could take the same reading path and still pass.
  ASSERT_EQ(history.holding(), GetParam());
  // 2026-01-15 gives 9-0-2 and 9-0-3, then 2026-03-02 gives 4-1-1 and 4-1-3. The days with another
  // student's entry, a text or an empty list add nothing.
  const auto found = savedEntriesOfStudent(history, "1000");
  EXPECT_EQ(times(found), (std::vector<std::string>{"1000@9-0-2", "1000@9-0-3", "1000@4-1-1", "1000@4-1-3"}));
  ASSERT_EQ(found.size(), 4u);
  // Whole entries, not just their ids.
  EXPECT_EQ(found[2].category, "Attend To Room");
  EXPECT_EQ(found[2].teacher.stageCounts, (StageCounts{{"First Primary", 3}}));
  EXPECT_EQ(found[2].user->front().second.asText(), "desk");
  EXPECT_EQ(times(savedEntriesOfStudent(history, "10000")), std::vector<std::string>{"10000@4-1-2"});
  // Ids match whole: "100" begins both "1000" and "10000" but finds neither.
  EXPECT_TRUE(savedEntriesOfStudent(history, "100").empty());
  EXPECT_TRUE(savedEntriesOfStudent(history, "").empty());
}

TEST_P(SavedHistoryTest, ADaysEntriesAreItsListAndAMissingDayIsNone) {
  save({{Key("2026-03-02"), store::Value(day({entry("1", "Sell Book", "1-0-0"), entry("2", "Sell Code", "1-0-1")}))},
        {Key("2026-03-03"), store::Value(List{})}});
  auto s = open();
  const Box& history = s->openBox("allhistory");
  auto found = savedEntriesOfDate(history, "2026-03-02");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(times(*found), (std::vector<std::string>{"1@1-0-0", "2@1-0-1"}));
  EXPECT_EQ((*found)[1].category, "Sell Code");
  // A saved day with an empty list is a present, empty result; a date with no key is no result at
  // all.
  ASSERT_TRUE(savedEntriesOfDate(history, "2026-03-03").has_value());
  EXPECT_TRUE(savedEntriesOfDate(history, "2026-03-03")->empty());
  EXPECT_FALSE(savedEntriesOfDate(history, "2026-03-04").has_value());
}

// Fields may come in any order and a later field of the same number wins,
// as when any record is read; the student filter follows the same rule.
TEST_P(SavedHistoryTest, TheLastStudentIdFieldOfABodyCounts) {
  store::TypeRegistry raw;
  registerRawRecordAdapters(raw);
  store::TypeRegistry typed;
  registerRecordAdapters(typed);
  // Writes with the typed adapters and reads the bytes back with the raw ones, which gives a
  // record whose fields can be reordered or repeated.
  auto rawOf = [&](const HistoryPack& h) {
    std::string bytes;
    store::Writer(typed, bytes).writeValue(store::Value::of(h));
    store::Reader r(raw, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return r.readValue();
  };
  auto reordered = std::make_shared<RawRecord>(*rawOf(entry("1000", "Sell Book", "1-1-1")).record<RawRecord>());
  std::reverse(reordered->fields.begin(), reordered->fields.end());
  reordered->fields.emplace_back(1, store::Value("2000"));  // a second studentId, read last
  store::Value first{std::shared_ptr<store::Record>(reordered)};
  store::Value second = rawOf(entry("2000", "Sell Book", "2-2-2"));
  {
    // Written with the raw adapters so that the repeated field reaches the file. The inner scope
    // ends this store before open() reads the folder with the typed adapters.
    store::Store s(dir.path(), [](const std::string&) {});
    registerRawRecordAdapters(s.registry());
    s.openBox("allhistory").put(Key("2026-03-02"), store::Value(List{first, second}));
  }
  auto s = open();
  const Box& history = s->openBox("allhistory");
  // The first body carries both ids, "1000" and then "2000", so it must be found under "2000"
  // alone.
  EXPECT_TRUE(savedEntriesOfStudent(history, "1000").empty());
  EXPECT_EQ(times(savedEntriesOfStudent(history, "2000")), (std::vector<std::string>{"2000@1-1-1", "2000@2-2-2"}));
}

INSTANTIATE_TEST_SUITE_P(Holding, SavedHistoryTest,
                         ::testing::Values(Box::Holding::Decoded, Box::Holding::Encoded),
                         [](const auto& info) {
                           return info.param == Box::Holding::Decoded ? "Decoded" : "Encoded";
                         });

}  // namespace
}  // namespace ordavo
