#include "classes/common/desk_changes.h"

#include <QObject>
#include <stdexcept>
#include <vector>

#include "data_folder_fixture.h"

namespace ordavo {
namespace {

// What the screens hear, and whether the action's write was in the box and
// no action open each time.
class DeskChangesTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    connection = QObject::connect(&DeskChanges::instance(), &DeskChanges::changed, [this](Changes what) {
      heard.push_back(what);
      storedWhenHeard.push_back(Variables().rooms.containsKey(store::Key("Room 1")) &&
                                !Variables::dataStore().journal().inTransaction());
    });
  }
  void TearDown() override {
    QObject::disconnect(connection);
    DataFolderTest::TearDown();
  }
  void putRoom() { Variables().rooms.put(store::Key("Room 1"), store::Value("room")); }

  QMetaObject::Connection connection;
  std::vector<Changes> heard;
  std::vector<bool> storedWhenHeard;
};

TEST_F(DeskChangesTest, OutsideAnActionTheScreensHearAtOnce) {
  putRoom();
  DeskChanges::tell(Change::Rooms | Change::Day);
  EXPECT_EQ(heard, std::vector<Changes>{Change::Rooms | Change::Day});
  EXPECT_EQ(storedWhenHeard, std::vector<bool>{true});
  DeskChanges::tell({});
  EXPECT_EQ(heard.size(), 1u) << "nothing changed, nothing told";
}

// Inner actions leave their writes to the outer one: what they tell waits
// for it too, and comes once everything is stored, in the order told.
TEST_F(DeskChangesTest, InsideAnActionTheScreensHearOnceItIsStored) {
  {
    DeskAction outer;
    putRoom();
    {
      DeskAction inner;
      DeskChanges::tell(Change::Students);
      inner.commit();
    }
    DeskChanges::tell(Change::Rooms);
    EXPECT_TRUE(heard.empty());
    outer.commit();
    EXPECT_EQ(heard, (std::vector<Changes>{Change::Students, Change::Rooms}));
  }
  EXPECT_EQ(storedWhenHeard, (std::vector<bool>{true, true}));
}

TEST_F(DeskChangesTest, AnActionTakenBackTellsNothing) {
  try {
    DeskAction action;
    putRoom();
    DeskChanges::tell(Change::Rooms);
    throw std::runtime_error("refused");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(Variables().rooms.containsKey(store::Key("Room 1")));
  DeskChanges::tell(Change::Books);
  EXPECT_EQ(heard, std::vector<Changes>{Change::Books}) << "a later change is told as usual";
}

// A service used without a data folder (a tool, a test of its own box).
TEST_F(DeskChangesTest, WithoutADataFolderTheScreensHearAtOnce) {
  Variables::attach(nullptr);
  QObject::disconnect(connection);
  std::vector<Changes> told;
  connection = QObject::connect(&DeskChanges::instance(), &DeskChanges::changed,
                                [&told](Changes what) { told.push_back(what); });
  DeskChanges::tell(Change::Outbox);
  EXPECT_EQ(told, std::vector<Changes>{Change::Outbox});
  Variables::attach(store.get());
}

}  // namespace
}  // namespace ordavo
