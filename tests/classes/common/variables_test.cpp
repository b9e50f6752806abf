/*
 * Checks that Variables objects share the boxes of the one attached store, that opening a data
 * folder creates the box files, and that construction throws when no store, or one with a box
 * closed, is attached. The fixture attaches a fresh store for each test.
 */
#include <filesystem>

#include "data_folder_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;

TEST_F(DataFolderTest, EveryInstanceReachesTheSameOpenBoxes) {
  Variables a;
  Variables b;
  a.students.put(store::Key("0100"), store::Value("x"));
  EXPECT_EQ(b.students.get(store::Key("0100")).asText(), "x");
  // Comparing addresses proves one shared object; equal contents could also come from two copies.
  EXPECT_EQ(&a.teachersSelected, &b.teachersSelected);
  EXPECT_EQ(a.logoFile, "velmora.jpg");
  EXPECT_EQ(a.primaryColor.rgba(), 0xFF3F38A2u);
  EXPECT_EQ(a.accentColor.rgba(), 0xFF12B4FFu);
}

// The boxes of the records, the ledger, the cash counts, the owed lines and
// the receipts, the outbox, the queue of closed days for the central store
// and the cards.
TEST_F(DataFolderTest, TheDataFolderHoldsEveryBoxFileTheOutboxAndTheCentralQueue) {
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/velmora")) {
    // The comparison adds 1 or 0, so files with another extension don't count.
    files += e.path().extension() == ".kesto";
  }
  // Three box files exist beyond those kBoxNames lists; another box opened outside that list would
  // raise the 3.
  EXPECT_EQ(files, static_cast<int>(kBoxNames.size()) + 3);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/owed.kesto"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/outbox.kesto"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/cards.kesto"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/centralqueue.kesto"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/workspacerooms.kesto"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/teachersselected.kesto"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/cashcount.kesto"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/velmora/receipts.kesto"));
}

TEST_F(DataFolderTest, WithoutOpenBoxesVariablesCannotBeMade) {
  Variables::attach(nullptr);
  EXPECT_THROW(Variables(), store::StoreError);
  // One closed box is enough: attaching still succeeds, and the constructor throws.
  store->closeBox("chairs");
  Variables::attach(store.get());
  EXPECT_THROW(Variables(), store::StoreError);
}

}  // namespace
}  // namespace ordavo
