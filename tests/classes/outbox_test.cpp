/*
 * Checks a strictly ordered outbox of gateway messages against a local HTTP server: a message that
 * fails stays at the head and is retried, and the ones behind it wait. The fixture points
 * settings.txt at the server, builds the outbox on a box of the data folder and attaches it, so
 * sends made through Gateway are stored there. Tests switch the server off, to 500 or to 200, pump
 * the Qt event loop and compare the waiting list with the requests that arrived. Before the store
 * is closed, the outbox has to be detached and destroyed.
 */
#include "classes/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data_folder_fixture.h"
#include "event_loop.h"
#include "local_gateway.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;
using testing::LocalGateway;
using testing::waitUntil;
using testing::writeFile;

const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 5, 3));

class OutboxTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ASSERT_TRUE(server.listening());
    writeFile(dir.file("settings.txt"), server.settingsText());
    openOutbox();
  }
  // Detaches first so that no pointer to a destroyed outbox stays attached, and drops the outbox
  // before the base class tears down the data folder it works on.
  void TearDown() override {
    Outbox::attach(nullptr);
    outbox.reset();
    DataFolderTest::TearDown();
  }
  void openOutbox() {
    outbox = std::make_unique<Outbox>(Variables::dataStore().box(kOutboxBox),
                                      QString::fromStdString(dir.path()), Clock::fixedAt(kNow));
    outbox->setBackoff(50, 200);
    Outbox::attach(outbox.get());
  }
  // Closes and opens the data folder again, as a restart does.
  void restart() {
    Outbox::attach(nullptr);
    outbox.reset();
    Variables::attach(nullptr);
    // Closing comes before opening: the assignment alone would open the folder again while the old
    // store still existed.
    store.reset();
    store = openDataStore(dir.path() + "/velmora", [](const std::string&) {});
    Variables::attach(store.get());
    openOutbox();
  }
  // Sends through a temporary Gateway and pumps events until the callback has run. A status of 0
  // means that the gateway gave no answer or nothing was sent.
  std::optional<int> sendThroughGateway(const std::string& phone, const std::string& kind) {
    std::optional<int> result;
    Gateway(QString::fromStdString(dir.path()), Clock::fixedAt(kNow))
        .sendMessage(phone, kind, "Omar", "55", "Mona", "", [&](int s) { result = s; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result;
  }
  std::vector<std::string> waitingPhones() {
    std::vector<std::string> out;
    for (const Outbox::Item& i : outbox->items()) out.push_back(i.phone);
    return out;
  }

  LocalGateway server;
  std::unique_ptr<Outbox> outbox;
};

TEST_F(OutboxTest, AnAnsweredMessageLeavesAndCarriesTheTextOfWhenItWasMade) {
  EXPECT_EQ(sendThroughGateway("0100", "Attend To Room"), 200);
  EXPECT_EQ(outbox->waiting(), 0u);
  ASSERT_EQ(server.messages().size(), 1u);
  EXPECT_EQ(server.phones(), std::vector<std::string>{"20100"});
  EXPECT_EQ(server.messages()[0], messageTemplates({"North", "Omar", "55", "Mona", "", kNow}).at("Attend To Room"));
}

// Down, then failing, then answering: every message arrives once, in the
// order made, and the waiting ones survive a restart.
TEST_F(OutboxTest, NothingLostNothingTwiceOrderKeptAcrossARestart) {
  server.stop();
  EXPECT_EQ(sendThroughGateway("0101", "Attend To Room"), 0);
  EXPECT_EQ(sendThroughGateway("0102", "Sell Book"), 0);
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  EXPECT_EQ(waitingPhones(), (std::vector<std::string>{"0101", "0102"}));
  EXPECT_EQ(outbox->items()[0].lastError, "The gateway could not be reached");
  // Retries start soon after a failure here, so a second try may already have been counted.
  EXPECT_GE(outbox->items()[0].attempts, 1);
  EXPECT_EQ(outbox->items()[0].kind, "Attend To Room");
  EXPECT_EQ(outbox->items()[0].made, "2026-12-15 09:05:03");

  restart();
  EXPECT_EQ(waitingPhones(), (std::vector<std::string>{"0101", "0102"}));
  server.status = 500;
  ASSERT_TRUE(server.start());
  outbox->resendNow();
  ASSERT_TRUE(waitUntil([&] { return server.phones().size() >= 2; }));  // tried, and retried
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  // A 500 removes nothing: the first message is tried again and the second has not been sent at
  // all.
  EXPECT_EQ(outbox->waiting(), 2u);
  EXPECT_EQ(outbox->items()[0].lastError, "The gateway answered 500");
  for (const std::string& p : server.phones()) EXPECT_EQ(p, "20101");  // the second waits its turn

  server.status = 200;
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  const std::vector<std::string> phones = server.phones();
  // Guards the index size() - 2 in the next line.
  ASSERT_GE(phones.size(), 3u);
  // The last two requests are the successful ones: the first message's final try, then the single
  // request for the second.
  EXPECT_EQ(phones[phones.size() - 2], "20101");
  EXPECT_EQ(phones.back(), "20102");
  EXPECT_EQ(std::count(phones.begin(), phones.end(), "20102"), 1);  // nothing sent twice after a 200
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(server.phones().size(), phones.size());
}

TEST_F(OutboxTest, MissingSettingsKeepTheMessageForLater) {
  std::remove(dir.file("settings.txt").c_str());
  EXPECT_EQ(sendThroughGateway("0100", "mark"), 0);
  EXPECT_NE(outbox->items().at(0).lastError.find("settings.txt"), std::string::npos);
  // The retry picks the settings up without a restart, so a missing file delays a message but does
  // not lose it.
  writeFile(dir.file("settings.txt"), server.settingsText());
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  EXPECT_EQ(server.phones(), std::vector<std::string>{"20100"});
}

TEST_F(OutboxTest, ReportsWaitToo) {
  server.stop();
  std::optional<int> result;
  Gateway g(QString::fromStdString(dir.path()));
  g.sendReport(GatewaySettings{}, "0100", "today", "report of 15-12-2026.pdf", [&](int s) { result = s; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(outbox->items().at(0).kind, "Report");
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  ASSERT_EQ(server.targets().size(), 1u);
  EXPECT_TRUE(server.targets()[0].startsWith("/sendMedia?"));
}

TEST_F(OutboxTest, DiscardTakesOneMessageOutUnsent) {
  server.stop();
  // Long waits keep the timers quiet, so the delivery at the end comes from resendNow().
  outbox->setBackoff(60000, 60000);
  sendThroughGateway("0101", "mark");
  sendThroughGateway("0102", "mark");
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  const std::uint32_t first = outbox->items()[0].key;
  EXPECT_TRUE(outbox->discard(first));
  EXPECT_FALSE(outbox->discard(first));
  EXPECT_EQ(waitingPhones(), std::vector<std::string>{"0102"});
  ASSERT_TRUE(server.start());
  outbox->resendNow();
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  EXPECT_EQ(server.phones(), std::vector<std::string>{"20102"});
}

TEST_F(OutboxTest, EmptyPhonesAndUnknownKindsAreNeverStored) {
  // A phone of spaces ends with 0, while an unknown kind throws; neither leaves an entry or a
  // request behind.
  EXPECT_EQ(sendThroughGateway("  ", "mark"), 0);
  EXPECT_THROW(outbox->sendMessage("0100", "Welcome", "", "", "", ""), GatewayError);
  EXPECT_EQ(outbox->waiting(), 0u);
  EXPECT_TRUE(server.targets().empty());
}

}  // namespace
}  // namespace ordavo
