#include "classes/messages/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../box_contents.h"
#include "classes/students/registration.h"
#include "data_folder_fixture.h"
#include "event_loop.h"
#include "local_gateway.h"
#include "store/box.h"
#include "store/error.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;
using testing::LocalGateway;
using testing::waitUntil;
using testing::writeFile;

// The outbox gets a clock stopped here, so stored times can be compared as exact text: made is
// "2026-12-15 09:05:03", and a try one minute later reads "2026-12-15 09:06:03".
const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 5, 3));

class OutboxTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ASSERT_TRUE(server.listening());
    writeFile(dir.file("settings.txt"), server.settingsText());
    openOutbox();
  }
  // Detaching comes first so that no attached pointer is left to a destroyed outbox. The outbox
  // works on a box of the data store, so it is destroyed before the base class tears down.
  void TearDown() override {
    Outbox::attach(nullptr);
    outbox.reset();
    DataFolderTest::TearDown();
  }
  void openOutbox() {
    outbox = std::make_unique<Outbox>(Variables::dataStore().box(kOutboxBox),
                                      QString::fromStdString(dir.path()), Clock::fixedAt(kNow));
    // The first wait and the cap, in milliseconds: 50, 100, 200, 200. Waits this short let a test
    // see retries without calling resendNow().
    outbox->setBackoff(50, 200);
    Outbox::attach(outbox.get());
  }
  // Closes and opens the data folder again, as a restart does.
  void restart() {
    Outbox::attach(nullptr);
    outbox.reset();
    Variables::attach(nullptr);
    // The right side of the next line runs before the assignment, so without this reset the folder
    // would be opened while the old store still held it.
    store.reset();
    store = openDataStore(dir.path() + "/velmora", [](const std::string&) {});
    Variables::attach(store.get());
    openOutbox();
  }
  // Takes the path a caller of Gateway takes. The Gateway is a temporary that is gone before the
  // wait begins, yet the answer still arrives through the callback. Returns the HTTP status, or 0
  // when no answer came or nothing was sent.
  std::optional<int> sendThroughGateway(const std::string& phone, const std::string& kind) {
    std::optional<int> result;
    Gateway(QString::fromStdString(dir.path()), Clock::fixedAt(kNow))
        .sendMessage(phone, kind, "Omar", "55", "Mona", "", [&](int s) { result = s; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result;
  }
  // Phones in the order items() lists them and as the caller gave them: "0100" here is "20100" in
  // the server's record.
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
  // The callback reports the first try, and a retry may already be out; wait for a quiet moment
  // before reading the list.
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  EXPECT_EQ(waitingPhones(), (std::vector<std::string>{"0101", "0102"}));
  EXPECT_EQ(outbox->items()[0].lastError, "The gateway could not be reached");
  EXPECT_GE(outbox->items()[0].attempts, 1);
  EXPECT_EQ(outbox->items()[0].kind, "Attend To Room");
  EXPECT_EQ(outbox->items()[0].made, "2026-12-15 09:05:03");

  restart();
  EXPECT_EQ(waitingPhones(), (std::vector<std::string>{"0101", "0102"}));
  server.status = 500;
  ASSERT_TRUE(server.start());
  outbox->resendNow();
  // Both are tried, oldest first; each keeps its own answer.
  ASSERT_TRUE(waitUntil([&] { return server.phones().size() >= 2; }));
  EXPECT_EQ(server.phones()[0], "20101");
  EXPECT_EQ(server.phones()[1], "20102");
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  EXPECT_EQ(outbox->waiting(), 2u);
  EXPECT_EQ(outbox->items()[0].lastError, "The gateway answered 500");
  EXPECT_EQ(outbox->items()[1].lastStatus, 500);

  server.status = 200;
  // Nothing is out at this point and no event has run since the status changed, so requests past
  // this count are the ones answered 200.
  const std::size_t before200 = server.phones().size();
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Once answered 200, each went exactly once.
  const std::vector<std::string> phones = server.phones();
  std::vector<std::string> after(phones.begin() + static_cast<std::ptrdiff_t>(before200), phones.end());
  // The two messages retry on their own timers, so either may arrive first; the count is what
  // matters.
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, (std::vector<std::string>{"20101", "20102"}));
}

TEST_F(OutboxTest, MissingSettingsKeepTheMessageForLater) {
  std::remove(dir.file("settings.txt").c_str());
  EXPECT_EQ(sendThroughGateway("0100", "mark"), 0);
  EXPECT_NE(outbox->items().at(0).lastError.find("settings.txt"), std::string::npos);
  // No restart and no resendNow(): the next retry finds the file back, so the settings have to be
  // read again for a later try.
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

// One parent's number refused (or never answered): the messages made after
// it are delivered at once, and it is not tried again in its first minute,
// however many messages come after it.
TEST_F(OutboxTest, OneFailingMessageHoldsUpNobody) {
  struct Case {
    const char* name;
    int answer;  // to the first message
    int heard;   // its status as the caller and the list see it
  };
  // A refusal, a server error and a redirect are reported with their own status, so the 302 is not
  // followed. A timeout has no status and is reported as 0.
  const Case cases[] = {
      {"refused", 400, 400},
      {"failing", 500, 500},
      {"redirected", 302, 302},
      {"never answered", LocalGateway::kNeverAnswer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case starts with an empty record, which the exact counts below rely
    // on. Rewriting settings.txt is enough to lead the same outbox to it.
    LocalGateway gateway;
    ASSERT_TRUE(gateway.listening());
    writeFile(dir.file("settings.txt"), gateway.settingsText());
    outbox->setBackoff(60 * 1000, 15 * 60 * 1000);  // as at the desk
    outbox->setTimeout(400);
    // Keyed by the number as the server receives it, with the 2 in front, not by the stored
    // "0100".
    gateway.statusFor["20100"] = c.answer;

    std::optional<int> firstHeard;
    outbox->sendMessage("0100", "Register Student", "", "7", "Mona", "", [&](int s) { firstHeard = s; });
    ASSERT_TRUE(waitUntil([&] { return firstHeard.has_value(); }));
    EXPECT_EQ(firstHeard, c.heard);
    for (const char* later : {"0101", "0102", "0103"}) {
      std::optional<int> heard;
      outbox->sendMessage(later, "Attend To Room", "Omar", "8", "Ali", "", [&](int s) { heard = s; });
      ASSERT_TRUE(waitUntil([&] { return heard.has_value(); })) << later;
      EXPECT_EQ(heard, 200) << later;
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const std::vector<std::string> phones = gateway.phones();
    EXPECT_EQ(std::count(phones.begin(), phones.end(), "20100"), 1);
    EXPECT_EQ(phones.size(), 4u);
    ASSERT_EQ(outbox->waiting(), 1u);
    const Outbox::Item waiting = outbox->items()[0];
    EXPECT_EQ(waiting.phone, "0100");
    EXPECT_EQ(waiting.lastStatus, c.heard);
    EXPECT_EQ(waiting.attempts, 1);
    EXPECT_EQ(waiting.nextTry, "2026-12-15 09:06:03");  // a minute after the fixed clock
    EXPECT_TRUE(outbox->discard(waiting.key));
  }
}

// Each failure of the same message doubles its wait, up to fifteen minutes;
// "Resend now" tries it at once all the same. A failing gateway never makes
// the message fail for good.
TEST_F(OutboxTest, EachMessageWaitsItsOwnBackoff) {
  outbox->setBackoff(60 * 1000, 15 * 60 * 1000);
  server.statusFor["20100"] = 500;
  outbox->sendMessage("0100", "mark", "Omar", "7", "Mona", "17/20");
  const int minutes[] = {1, 2, 4, 8, 15, 15};
  for (std::int64_t n = 1; n <= 6; ++n) {
    ASSERT_TRUE(waitUntil([&] { return !outbox->sending() && outbox->items().at(0).attempts == n; })) << n;
    EXPECT_EQ(outbox->items()[0].nextTry,
              kNow.addSecs(60 * minutes[n - 1]).toString("yyyy-MM-dd hh:mm:ss").toStdString())
        << n;
    outbox->resendNow();
  }
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending() && outbox->items().at(0).attempts == 7; }));
  EXPECT_EQ(server.phones().size(), 7u);
}

// A message discarded while its request is out is never sent again, whatever
// the gateway answers.
TEST_F(OutboxTest, DiscardedWhileOutIsNotSentAgain) {
  // A 500 would normally bring a retry, and a 200 would normally remove the entry; in both cases
  // the answer finds the entry already gone.
  for (const int answer : {500, 200}) {
    SCOPED_TRACE(answer);
    LocalGateway gateway;
    writeFile(dir.file("settings.txt"), gateway.settingsText());
    outbox->setBackoff(20, 40);
    gateway.status = answer;
    gateway.hold();
    std::optional<int> heard;
    outbox->sendMessage("0100", "mark", "Omar", "7", "Mona", "17/20", [&](int s) { heard = s; });
    ASSERT_TRUE(waitUntil([&] { return gateway.targets().size() == 1; }));
    ASSERT_TRUE(outbox->sending());
    EXPECT_TRUE(outbox->discard(outbox->items().at(0).key));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(outbox->waiting(), 0u);
    gateway.release();
    ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
    outbox->resendNow();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(gateway.targets().size(), 1u);
    EXPECT_EQ(outbox->waiting(), 0u);
  }
}

// Both welcome messages of a registration are stored before the first goes
// out, so a stop after the parent's cannot lose the student's.
TEST_F(OutboxTest, ARegistrationsMessagesAreStoredTogether) {
  server.hold();
  Student s;
  s.name = "Mona";
  s.phone = "0111";
  s.parrentPhone = "0100";
  s.cardId = "7";
  Registration().welcome(s);
  EXPECT_EQ(waitingPhones(), (std::vector<std::string>{"0100", "0111"}));  // before the event loop runs
  EXPECT_TRUE(server.targets().empty());
  ASSERT_TRUE(waitUntil([&] { return server.targets().size() == 1; }));
  // Stopped here: the student's message is still in the data folder.
  server.release();
  // No event runs between the release and the outbox's end, so the answer is not taken in and the
  // parent's message remains stored.
  restart();
  EXPECT_EQ(waitingPhones(), (std::vector<std::string>{"0100", "0111"}));
  outbox->resendNow();
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  EXPECT_EQ(server.phones(), (std::vector<std::string>{"20100", "20100", "20111"}));  // the parent's may go twice
}

// Requests of one operation are one write: when it fails, none is kept.
TEST_F(OutboxTest, RequestsStoredTogetherAreKeptWholeOrNotAtAll) {
  std::vector<GatewayRequest> requests;
  requests.push_back(GatewayRequest::report("0100", "today", "report.pdf"));
  requests.push_back(GatewayRequest::report("0111", "today", "report.pdf"));
  {
    // Store writes fail while this object lives, so the block ends before the sends that must
    // succeed.
    testing::WritesFail full(0);
    EXPECT_THROW(outbox->sendAll(requests), store::StoreError);
  }
  EXPECT_EQ(outbox->waiting(), 0u);
  restart();
  EXPECT_EQ(outbox->waiting(), 0u);
  EXPECT_EQ(outbox->sendAll(requests).size(), 2u);
  EXPECT_EQ(waitingPhones(), (std::vector<std::string>{"0100", "0111"}));
}

// Outside any desk action, the requests of one operation are still stored by
// one commit, so a stop or a failed write between two of them cannot keep
// the first without the others; and they are on disk before any goes out.
TEST_F(OutboxTest, RequestsStoredTogetherAreOneCommit) {
  server.hold();
  std::vector<GatewayRequest> requests;
  for (const char* phone : {"0100", "0111", "0122"}) requests.push_back(GatewayRequest::report(phone, "today", "report.pdf"));
  EXPECT_EQ(testing::commitsOf([&] { outbox->sendAll(requests); }), 1u);
  EXPECT_EQ(testing::unstoredBoxes(*store), std::vector<std::string>{});
  EXPECT_EQ(testing::stoppedNow(*store).at(kOutboxBox).size(), 3u);

  // The welcome messages of a registration the same way.
  Student s;
  s.name = "Mona";
  s.phone = "0133";
  s.parrentPhone = "0144";
  s.cardId = "7";
  EXPECT_EQ(testing::commitsOf([&] { Registration().welcome(s); }), 1u);
  EXPECT_EQ(testing::stoppedNow(*store).at(kOutboxBox).size(), 5u);
  server.release();
}

// An entry stored before messages had their own next try and last status
// still opens, is sent, and takes the new fields when it fails.
TEST_F(OutboxTest, AnEntryOfTheEarlierLayoutStillOpensAndSends) {
  auto earlier = [](const std::string& phone) {
    return store::Value(store::Map{{store::Value("kind"), store::Value("mark")},
                                   {store::Value("phone"), store::Value(phone)},
                                   {store::Value("teacher"), store::Value("Omar")},
                                   {store::Value("studentId"), store::Value("55")},
                                   {store::Value("studentName"), store::Value("Mona")},
                                   {store::Value("extra"), store::Value("17/20")},
                                   {store::Value("made"), store::Value("2026-12-14 21:40:00")},
                                   {store::Value("attempts"), store::Value(std::int64_t{2})},
                                   {store::Value("lastError"), store::Value("The gateway answered 500")}});
  };
  Variables::dataStore().box(kOutboxBox).putAll({{store::Key(1), earlier("0100")}, {store::Key(2), earlier("0101")}});
  restart();
  const Outbox::Item stored = outbox->items().at(0);
  EXPECT_EQ(stored.attempts, 2);
  EXPECT_FALSE(stored.lastStatus.has_value());
  EXPECT_EQ(stored.nextTry, "");
  EXPECT_EQ(stored.refusals, 0);
  EXPECT_FALSE(stored.failed);
  EXPECT_FALSE(stored.held);
  server.statusFor["20101"] = 400;
  outbox->resendNow();
  // Between the first answer and the second request nothing is out: wait
  // for the second message's own try.
  ASSERT_TRUE(waitUntil([&] {
    return outbox->waiting() == 1 && !outbox->sending() && outbox->items().at(0).attempts == 3;
  }));
  EXPECT_EQ(server.messages().at(0),
            messageTemplates({"North", "Omar", "55", "Mona", "17/20", QDateTime(QDate(2026, 12, 14), QTime(21, 40))})
                .at("mark"));
  const Outbox::Item failed = outbox->items().at(0);
  EXPECT_EQ(failed.phone, "0101");
  EXPECT_EQ(failed.attempts, 3);
  EXPECT_EQ(failed.lastStatus, 400);
  EXPECT_EQ(failed.lastError, "The gateway answered 400");
  EXPECT_EQ(failed.refusals, 1);  // its earlier failures were not counted as refusals
  EXPECT_FALSE(failed.failed);
}

TEST_F(OutboxTest, EmptyPhonesAndUnknownKindsAreNeverStored) {
  EXPECT_EQ(sendThroughGateway("  ", "mark"), 0);
  EXPECT_THROW(outbox->sendMessage("0100", "Welcome", "", "", "", ""), DeskError);
  EXPECT_EQ(outbox->waiting(), 0u);
  EXPECT_TRUE(server.targets().empty());
}


// Spins the event loop a while, so whatever is due is tried.
void settle(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A number the gateway refuses, or that cannot be one, is tried up to the
// limit and then kept as failed with the gateway's reason: never tried again
// by itself (not by "Resend now", not at the next start), until the desk
// resends it. A gateway that is down, failing or slow never fails a message.
TEST_F(OutboxTest, RefusalsUpToTheLimitFailAMessageOtherFailuresNever) {
  struct Case {
    const char* name;
    std::string phone;
    int answer;     // to that phone; kNeverAnswer: no answer
    bool stopped;   // the gateway is down
    bool refused;   // counts toward the limit
    int requests;   // that reach the gateway per try
    const char* reason;
  };
  const Case cases[] = {
      {"bad request", "0100", 400, false, true, 1, "Not a WhatsApp number"},
      {"not found", "0100", 404, false, true, 1, "Not a WhatsApp number"},
      {"letters", "01o0", 200, false, true, 0, ""},
      {"Arabic digits", "\xd9\xa0\xd9\xa1\xd9\xa0\xd9\xa0", 200, false, true, 0, ""},
      {"a plus sign", "+201001234567", 200, false, true, 0, ""},
      {"too long", "012345678901234", 200, false, true, 0, ""},
      {"server error", "0100", 500, false, false, 1, "Not a WhatsApp number"},
      {"too many requests", "0100", 429, false, false, 1, "Not a WhatsApp number"},
      {"never answered", "0100", LocalGateway::kNeverAnswer, false, false, 1, "Operation canceled"},
      {"gateway down", "0100", 200, true, false, 0, "Connection refused"},
  };
  const int limit = 3;
  // Spaces between the digits are typed, not wrong: such a number is sent.
  sendThroughGateway("0100 123 4567", "mark");
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  EXPECT_EQ(server.phones(), std::vector<std::string>{"20100 123 4567"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalGateway gateway;
    ASSERT_TRUE(gateway.listening());
    writeFile(dir.file("settings.txt"), gateway.settingsText());
    gateway.reason = "Not a WhatsApp number";
    gateway.statusFor["2" + c.phone] = c.answer;
    if (c.stopped) gateway.stop();
    outbox->setBackoff(20, 40);
    outbox->setTimeout(300);
    outbox->setRefusalLimit(limit);
    outbox->sendMessage(c.phone, "mark", "Omar", "7", "Mona", "17/20");
    // Twice the limit of tries, as fast as the back-off lets them go.
    ASSERT_TRUE(waitUntil([&] {
      const Outbox::Item i = outbox->items().at(0);
      return !outbox->sending() && (i.failed || i.attempts >= 2 * limit);
    }));
    settle();
    Outbox::Item item = outbox->items().at(0);
    EXPECT_EQ(item.failed, c.refused);
    EXPECT_EQ(outbox->failed(), c.refused ? 1u : 0u);
    EXPECT_EQ(item.refusals, c.refused ? limit : 0);
    if (c.refused) {
      EXPECT_EQ(item.attempts, limit);
      EXPECT_EQ(item.nextTry, "");
      EXPECT_EQ(gateway.targets().size(), static_cast<std::size_t>(limit * c.requests));
    } else {
      EXPECT_GE(item.attempts, 2 * limit);
      EXPECT_FALSE(item.nextTry.empty());
    }
    if (c.requests == 0 && c.refused) {
      EXPECT_EQ(item.lastError, "Not a phone number: 2" + c.phone);
    } else {
      EXPECT_NE(item.reason.find(c.reason), std::string::npos) << item.reason;
    }

    if (c.refused) {
      // Failed: left alone by "Resend now" and by a restart.
      outbox->resendNow();
      settle();
      restart();
      outbox->setRefusalLimit(limit);
      outbox->resendNow();
      settle();
      EXPECT_EQ(gateway.targets().size(), static_cast<std::size_t>(limit * c.requests));
      item = outbox->items().at(0);
      EXPECT_TRUE(item.failed);
      EXPECT_EQ(item.attempts, limit);
      // Resent by the desk: one more try, failed again at its refusal.
      EXPECT_TRUE(outbox->resend(item.key));
      EXPECT_FALSE(outbox->items().at(0).failed);
      ASSERT_TRUE(waitUntil([&] { return !outbox->sending() && outbox->items().at(0).failed; }));
      settle();
      EXPECT_EQ(outbox->items().at(0).attempts, limit + 1);
      EXPECT_EQ(gateway.targets().size(), static_cast<std::size_t>((limit + 1) * c.requests));
    }
    EXPECT_TRUE(outbox->discard(item.key));
    EXPECT_EQ(outbox->waiting(), 0u);
  }
}

// A failed message, resent once the gateway takes its number, leaves.
TEST_F(OutboxTest, AFailedMessageResentAndAnsweredLeaves) {
  outbox->setRefusalLimit(1);
  server.statusFor["20100"] = 400;
  outbox->sendMessage("0100", "mark", "Omar", "7", "Mona", "17/20");
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending() && outbox->failed() == 1; }));
  server.statusFor.clear();
  EXPECT_TRUE(outbox->resend(outbox->items().at(0).key));
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  EXPECT_EQ(server.phones(), (std::vector<std::string>{"20100", "20100"}));
  EXPECT_FALSE(outbox->resend(1));
}

// Messages whose next try is long overdue (all of them after a restart)
// never hold up one made now: the new one goes first, then the old ones in
// the order they were made; failed ones not at all.
TEST_F(OutboxTest, ANewMessageGoesBeforeOverdueRetriesAndFailedOnesStay) {
  outbox->setRefusalLimit(1);
  outbox->setBackoff(60 * 1000, 60 * 1000);
  server.statusFor["20100"] = 500;
  server.statusFor["20101"] = 500;
  server.statusFor["20109"] = 404;
  for (const char* phone : {"0109", "0100", "0101"}) outbox->sendMessage(phone, "mark", "Omar", "7", "Mona", "1/2");
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending() && server.targets().size() == 3; }));
  settle();
  ASSERT_EQ(outbox->failed(), 1u);
  restart();
  server.statusFor.clear();
  const std::size_t before = server.phones().size();
  outbox->sendMessage("0102", "Sell Book", "Omar", "8", "Ali", "");
  outbox->resendNow();
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 1; }));
  settle();
  const std::vector<std::string> phones = server.phones();
  EXPECT_EQ(std::vector<std::string>(phones.begin() + static_cast<std::ptrdiff_t>(before), phones.end()),
            (std::vector<std::string>{"20102", "20100", "20101"}));
  EXPECT_EQ(waitingPhones(), std::vector<std::string>{"0109"});
}

// The marker a restore leaves holds every message the outbox then keeps:
// nothing of it goes out until the desk sends or discards it (one by one or
// all at once), while messages made after the restore go out as usual. The
// hold is stored before the marker goes, and stays over restarts.
TEST_F(OutboxTest, ARestoredOutboxIsHeldUntilTheDeskChooses) {
  const std::string marker = dir.path() + "/velmora/" + Outbox::kHeldMarker;
  EXPECT_FALSE(outbox->holdIfRestored());
  server.stop();
  for (const char* phone : {"0101", "0102", "0103", "0104"}) sendThroughGateway(phone, "mark");
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  writeFile(marker, "");

  restart();
  ASSERT_TRUE(server.start());
  EXPECT_TRUE(outbox->holdIfRestored());
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(outbox->held(), 4u);
  outbox->resendNow();
  EXPECT_EQ(sendThroughGateway("0200", "Sell Book"), 200);  // made after the restore
  settle();
  EXPECT_EQ(server.phones(), std::vector<std::string>{"20200"});

  restart();  // no marker now: still held, as stored
  EXPECT_FALSE(outbox->holdIfRestored());
  outbox->resendNow();
  settle();
  EXPECT_EQ(server.phones(), std::vector<std::string>{"20200"});
  std::vector<Outbox::Item> items = outbox->items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(std::all_of(items.begin(), items.end(), [](const Outbox::Item& i) { return i.held; }));

  // One sent, one discarded, then the rest sent at once.
  EXPECT_TRUE(outbox->resend(items[1].key));
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 3; }));
  EXPECT_TRUE(outbox->discard(items[0].key));
  EXPECT_EQ(outbox->held(), 2u);
  settle();
  EXPECT_EQ(server.phones(), (std::vector<std::string>{"20200", "20102"}));
  outbox->sendHeld();
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  EXPECT_EQ(server.phones(), (std::vector<std::string>{"20200", "20102", "20103", "20104"}));
  EXPECT_EQ(outbox->held(), 0u);
}

TEST_F(OutboxTest, HeldMessagesDiscardedAllAtOnceNeverGo) {
  const std::string marker = dir.path() + "/velmora/" + Outbox::kHeldMarker;
  server.stop();
  for (const char* phone : {"0101", "0102"}) sendThroughGateway(phone, "mark");
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  writeFile(marker, "");
  restart();
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(outbox->holdIfRestored());
  outbox->sendMessage("0200", "mark", "Omar", "7", "Mona", "1/2");
  EXPECT_EQ(outbox->discardHeld(), 2u);
  ASSERT_TRUE(waitUntil([&] { return outbox->waiting() == 0; }));
  restart();
  outbox->resendNow();
  settle();
  EXPECT_EQ(server.phones(), std::vector<std::string>{"20200"});
}

// A hold that cannot be stored keeps the marker (the next start holds them
// again) and still sends nothing in this run.
TEST_F(OutboxTest, AHoldThatCannotBeStoredKeepsTheMarker) {
  const std::string marker = dir.path() + "/velmora/" + Outbox::kHeldMarker;
  server.stop();
  sendThroughGateway("0101", "mark");
  ASSERT_TRUE(waitUntil([&] { return !outbox->sending(); }));
  writeFile(marker, "");
  restart();
  ASSERT_TRUE(server.start());
  {
    testing::WritesFail full(0);
    EXPECT_TRUE(outbox->holdIfRestored());
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(outbox->held(), 1u);
  outbox->resendNow();
  settle();
  EXPECT_TRUE(server.targets().empty());

  restart();
  EXPECT_TRUE(outbox->holdIfRestored());
  EXPECT_FALSE(std::filesystem::exists(marker));
  restart();
  EXPECT_EQ(outbox->held(), 1u);
  outbox->resendNow();
  settle();
  EXPECT_TRUE(server.targets().empty());
}

}  // namespace
}  // namespace ordavo
