// Save & Clear against a stand-in gateway on 127.0.0.1: what it saves, what it
// empties, what it sends and says, and that a day is never saved twice, even
// when the move stops half way and the program starts again.
#include "classes/day_close/day_close.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <unistd.h>

#include "../../store/test_support.h"
#include "../box_contents.h"
#include "classes/accounts/accounts.h"
#include "classes/common/variables.h"
#include "classes/messages/outbox.h"
#include "gui_app.h"
#include "local_gateway.h"
#include "read_back.h"
#include "report_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

struct StopHere {};  // stands for the process ending at that moment

// The child process that runs Save & Clear and stops, and how it ends.
const char* const kStoppedCloseDir = "ORDAVO_STOPPED_CLOSE_DIR";
constexpr int kStoppedAfterFirstReport = 42;

struct CloseRun {
  std::vector<std::pair<std::string, CloseNotice>> notices;
  std::optional<bool> closed;
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& [text, kind] : notices) out.push_back(text);
    return out;
  }
};

class DayCloseTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(gateway.listening());
    testing::writeFile(work() + "/settings.txt", gateway.settingsText());
    admins("0100/0111");
  }

  void admins(const std::string& phones) {
    testing::writeFile(work() + "/admins.txt", "North TessarEncoding" + phones);
  }

  CloseRun saveAndClear(std::optional<CashCount> count = std::nullopt) {
    CloseRun run;
    SaveAndClear close(workDir(), clock());
    if (count) close.setCashCount(*count);
    close.setGatewayTimeout(5000);
    close.run([&run](const QString& text, CloseNotice kind) { run.notices.emplace_back(text.toStdString(), kind); },
              [&run](bool closed) { run.closed = closed; });
    EXPECT_TRUE(testing::waitFor([&] { return run.closed.has_value(); }));
    return run;
  }

  // The saved list under `day`, as (category, studentId) pairs.
  std::vector<std::string> saved(const std::string& day = "2025-03-05") {
    std::vector<std::string> out;
    const Value* list = Variables().allhistory.find(Key(day));
    if (!list) return {"<none>"};
    for (const Value& v : list->asList()) {
      const auto* h = v.record<HistoryPack>();
      out.push_back(h ? h->category + " " + h->studentId : "?");
    }
    return out;
  }

  void sell(const std::string& card) {
    ledger().sellBook(student(card, "S" + card, "Third Prep"), book("Algebra", "Mr. A", "Third Prep", "60", "20"));
    tick();
  }
  void other(const std::string& key, const std::string& card) {
    HistoryPack h;
    h.category = "Donation";
    h.studentId = card;
    h.price = "5";
    Variables().otherTodayhistory.put(Key(key), Value::of(h));
  }

  // Closes the store as a stopped process leaves it and opens it again.
  void restart() {
    Variables::attach(nullptr);
    store.reset();
    store = openDataStore(dir.path() + "/velmora");
    Variables::attach(store.get());
  }

  testing::LocalGateway gateway;
};

TEST_F(DayCloseTest, AnEmptyLedgerStillSavesAListMakesTheReportAndSendsIt) {
  const CloseRun run = saveAndClear();
  EXPECT_EQ(run.closed, true);
  EXPECT_EQ(run.texts(), (std::vector<std::string>{"Sending Report to 0100 ....", "Sending Report to 0111 ....",
                                                   "Finished "}));
  EXPECT_EQ(saved(), std::vector<std::string>{});
  EXPECT_TRUE(exists("report of 05-03-2025.pdf"));
  ASSERT_EQ(gateway.targets().size(), 2u);
  EXPECT_TRUE(gateway.targets()[0].startsWith("/sendMedia?phone=20100&message="));
  EXPECT_EQ(gateway.messages()[0], adminReportText("North", "0"));
  const QUrlQuery query(QUrl::fromEncoded(gateway.targets()[1]).query(QUrl::FullyEncoded));
  EXPECT_EQ(query.queryItemValue("media", QUrl::FullyDecoded), "report of 05-03-2025.pdf");
}

TEST_F(DayCloseTest, TheDayMovesWithTodaysEntriesFirstThenTheOtherOnes) {
  sell("1");
  sell("2");
  other("x", "9");
  const CloseRun run = saveAndClear();
  EXPECT_EQ(run.closed, true);
  EXPECT_EQ(saved(), (std::vector<std::string>{"Sell Book 1", "Sell Book 2", "Donation 9"}));
  EXPECT_EQ(Variables().todayhistory.length(), 0u);
  EXPECT_EQ(Variables().otherTodayhistory.length(), 0u);
  // The report text carries today's earnings.
  EXPECT_EQ(gateway.messages()[0], adminReportText("North", "40.0"));
  // total, report and statement stay.
  EXPECT_EQ(Variables().total.get(Key("05-03-2025")).asText(), "40.0");
}

TEST_F(DayCloseTest, ASecondSaveOfTheDayPutsTheNewEntriesFirst) {
  sell("1");
  saveAndClear();
  sell("2");
  sell("3");
  saveAndClear();
  EXPECT_EQ(saved(), (std::vector<std::string>{"Sell Book 2", "Sell Book 3", "Sell Book 1"}));
}

TEST_F(DayCloseTest, ThreeAdministratorsAreServedInFileOrder) {
  admins("0122/ 0100 /0111/");
  const CloseRun run = saveAndClear();
  EXPECT_EQ(gateway.phones(), (std::vector<std::string>{"20122", "20100", "20111"}));
  EXPECT_EQ(run.texts(), (std::vector<std::string>{"Sending Report to 0122 ....", "Sending Report to 0100 ....",
                                                   "Sending Report to 0111 ....", "Finished "}));
}

TEST_F(DayCloseTest, WithoutTheAdministratorsFileNothingMoves) {
  sell("1");
  std::filesystem::remove(work() + "/admins.txt");
  const CloseRun run = saveAndClear();
  EXPECT_EQ(run.closed, false);
  ASSERT_EQ(run.notices.size(), 1u);
  EXPECT_EQ(run.notices[0].second, CloseNotice::Failure);
  EXPECT_NE(run.notices[0].first.find("admins.txt"), std::string::npos);
  EXPECT_EQ(saved(), std::vector<std::string>{"<none>"});
  EXPECT_EQ(Variables().todayhistory.length(), 1u);
  EXPECT_FALSE(exists("report of 05-03-2025.pdf"));
  EXPECT_TRUE(gateway.targets().empty());
  // Once the file is back, the day is saved once.
  admins("0100");
  EXPECT_EQ(saveAndClear().closed, true);
  EXPECT_EQ(saved(), std::vector<std::string>{"Sell Book 1"});
}

TEST_F(DayCloseTest, AGatewayThatIsDownStillLeavesTheDaySavedAndCleared) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  testing::writeFile(work() + "/settings.txt",
                     "127.0.0.1TessarEncoding" + std::to_string(port) + "TessarEncodingsendTessarEncodingNorth");
  sell("1");
  const CloseRun run = saveAndClear();
  EXPECT_EQ(run.closed, true);
  EXPECT_EQ(run.texts(), (std::vector<std::string>{"Sending Report to 0100 ....", "Error in sending report to 0100 ....",
                                                   "Sending Report to 0111 ....", "Error in sending report to 0111 ....",
                                                   "Finished "}));
  EXPECT_EQ(run.notices[1].second, CloseNotice::Failure);
  EXPECT_EQ(saved(), std::vector<std::string>{"Sell Book 1"});
  EXPECT_EQ(Variables().todayhistory.length(), 0u);
}

TEST_F(DayCloseTest, SavedEntriesCarryNoPassword) {
  HistoryPack h;
  h.category = "Sell Code";
  h.studentId = "4";
  h.user = store::Map{{Value("username"), Value("mona")}, {Value("password"), Value("$argon2id$secret")}};
  Variables().todayhistory.put(Key("1-0-0"), Value::of(h));
  saveAndClear();
  const Value list = Variables().allhistory.get(Key("2025-03-05"));
  ASSERT_EQ(list.asList().size(), 1u);
  const auto* pack = list.asList()[0].record<HistoryPack>();
  ASSERT_TRUE(pack && pack->user);
  const Value user(*pack->user);
  EXPECT_EQ(user.find("username")->asText(), "mona");
  EXPECT_EQ(user.find("password")->asText(), "");
}

// A move that cannot be stored (the disk full) moves nothing: it is one
// action, and pressed again later it saves every entry once, in order.
TEST_F(DayCloseTest, AMoveThatCannotBeStoredMovesNothing) {
  at(2025, 3, 5, 9);
  sell("1");
  saveAndClear();  // the morning's save
  sell("2");
  other("x", "9");
  {
    testing::WritesFail full(0);
    EXPECT_THROW(moveDay("2025-03-05", todaysKeys()), store::StoreError);
  }
  EXPECT_EQ(saved(), std::vector<std::string>{"Sell Book 1"});
  EXPECT_EQ(Variables().todayhistory.length(), 1u);
  EXPECT_EQ(Variables().otherTodayhistory.length(), 1u);
  restart();
  EXPECT_EQ(saved(), std::vector<std::string>{"Sell Book 1"});
  EXPECT_EQ(saveAndClear().closed, true);
  EXPECT_EQ(saved(), (std::vector<std::string>{"Sell Book 2", "Donation 9", "Sell Book 1"}));
  EXPECT_EQ(Variables().todayhistory.length(), 0u);
  EXPECT_EQ(Variables().otherTodayhistory.length(), 0u);
}

TEST_F(DayCloseTest, AFailedWriteMovesNothingAndSaysWhy) {
  sell("1");
  CloseRun run;
  {
    // The disk fills up once the PDF is written: the move cannot be stored.
    std::optional<testing::WritesFail> full;
    SaveAndClear close(workDir(), clock());
    close.setBeforeMove([&full] { full.emplace(0); });
    close.run([&run](const QString& text, CloseNotice kind) { run.notices.emplace_back(text.toStdString(), kind); },
              [&run](bool closed) { run.closed = closed; });
    EXPECT_TRUE(testing::waitFor([&] { return run.closed.has_value(); }));
  }
  EXPECT_EQ(run.closed, false);
  ASSERT_FALSE(run.notices.empty());
  EXPECT_EQ(run.notices.back().second, CloseNotice::Failure);
  EXPECT_NE(run.notices.back().first.find("could not be moved"), std::string::npos) << run.notices.back().first;
  EXPECT_EQ(saved(), std::vector<std::string>{"<none>"});
  EXPECT_EQ(Variables().todayhistory.length(), 1u);
  EXPECT_EQ(cashCountsOf("2025-03-05").size(), 0u) << "a close that did not move kept its count";
  // With room again, the day is saved once.
  EXPECT_EQ(saveAndClear().closed, true);
  EXPECT_EQ(saved(), std::vector<std::string>{"Sell Book 1"});
  EXPECT_EQ(cashCountsOf("2025-03-05").size(), 1u);
}

// ------------------------------------------------------------ the cash count

// A count short by 20 is stored with the day (expected, counted, difference,
// who, when) and shown on the PDF's last page with the money given back.
TEST_F(DayCloseTest, TheCountIsStoredWithTheDayAndEndsTheReport) {
  if (!testing::haveTool("pdftotext")) GTEST_SKIP() << "pdftotext not available";
  Variables().settings.put(Key(kUser), Value(store::Map{{Value("username"), Value("mona")}}));
  sell("1");
  sell("2");
  at(2025, 3, 5, 16, 5, 9);
  ledger().returnBook(student("2", "S2", "Third Prep"), book("Algebra", "Mr. A", "Third Prep", "60", "20"));
  at(2025, 3, 5, 18);
  const CashCount count = countCash("0", clock());
  EXPECT_EQ(count.expected, "20.0");
  EXPECT_EQ(saveAndClear(countCash(" 0 ", clock())).closed, true);

  const std::vector<CashCount> stored = cashCountsOf("2025-03-05");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (CashCount{true, "0.0", "20.0", "-20.0", "mona", "2025-03-05 18:00:00"}));
  EXPECT_EQ(cashVerdict(stored[0]), "Short by 20.0 EGP");
  EXPECT_EQ(lastCashCount(), stored[0]);

  const QString pdf = fileIn("report of 05-03-2025.pdf");
  const int pages = testing::pdfPages(pdf);
  const std::string last = testing::pdfText(pdf, pages);
  EXPECT_NE(last.find("Cash count"), std::string::npos) << last;
  EXPECT_NE(last.find("Counted: 0.0"), std::string::npos) << last;
  EXPECT_NE(last.find("-20.0"), std::string::npos) << last;
  EXPECT_NE(last.find("Short by 20.0 EGP"), std::string::npos) << last;
  // The book given back, by whom and when, for its full price.
  EXPECT_NE(last.find("4-5-9"), std::string::npos) << last;
  EXPECT_NE(last.find("mona"), std::string::npos) << last;
  EXPECT_NE(last.find("Return Book"), std::string::npos) << last;
  EXPECT_NE(last.find("Total: "), std::string::npos) << last;
  EXPECT_NE(last.find("60.0"), std::string::npos) << last;
  // Download's document has no count.
  AdminReport::write(AdminReport(clock()).gather(), workDir());
  EXPECT_EQ(testing::pdfText(pdf).find("Cash count"), std::string::npos);
}

// Each close keeps a count of its own, in order: one skipped (or not asked)
// is not counted; the last close's count is the one the desk shows.
TEST_F(DayCloseTest, EveryCloseOfTheDayKeepsItsOwnCount) {
  sell("1");
  EXPECT_EQ(saveAndClear(countCash(std::nullopt, clock())).closed, true);
  sell("2");
  EXPECT_EQ(saveAndClear(countCash("45", clock())).closed, true);
  EXPECT_EQ(saveAndClear().closed, true);
  const std::vector<CashCount> stored = cashCountsOf("2025-03-05");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_FALSE(stored[0].counted);
  EXPECT_EQ(stored[0].expected, "20.0");
  EXPECT_EQ(cashVerdict(stored[0]), "Not counted");
  EXPECT_EQ(stored[1].difference, "5.0");
  EXPECT_EQ(cashVerdict(stored[1]), "Over by 5.0 EGP");
  EXPECT_FALSE(stored[2].counted);
  EXPECT_EQ(lastCashCount(), stored[2]);
  restart();
  EXPECT_EQ(cashCountsOf("2025-03-05").size(), 3u);
}

TEST_F(DayCloseTest, ACountThatIsNoAmountIsRefused) {
  for (const char* typed : {"", "abc", "12,5", "-5", "20 EGP", "nan", "inf"}) {
    EXPECT_FALSE(cashTyped(typed)) << typed;
    EXPECT_THROW(countCash(std::string(typed), clock()), DeskError) << typed;
  }
  for (const auto& [typed, amount] : std::vector<std::pair<const char*, const char*>>{
           {"0", "0.0"}, {"20", "20.0"}, {"20.5", "20.5"}, {"007", "7.0"}}) {
    EXPECT_EQ(countCash(std::string(typed), clock()).amount, amount) << typed;
  }
}

// With the outbox, every report is stored before the first goes out, and a
// report the gateway refuses keeps nobody else waiting.
TEST_F(DayCloseTest, WithTheOutboxEveryReportIsStoredBeforeTheFirstGoes) {
  admins("0100/0111/0122");
  Outbox outbox(Variables::dataStore().box(kOutboxBox), workDir(), clock());
  Outbox::attach(&outbox);
  gateway.statusFor["20100"] = 400;
  gateway.hold();
  sell("1");
  CloseRun run;
  SaveAndClear close(workDir(), clock());
  close.run([&run](const QString& text, CloseNotice kind) { run.notices.emplace_back(text.toStdString(), kind); },
            [&run](bool closed) { run.closed = closed; });
  ASSERT_TRUE(testing::waitFor([&] { return gateway.targets().size() == 1; }));
  EXPECT_EQ(outbox.waiting(), 3u);
  EXPECT_EQ(run.texts(), std::vector<std::string>{"Sending Report to 0100 ...."});
  gateway.release();
  ASSERT_TRUE(testing::waitFor([&] { return run.closed.has_value(); }));
  EXPECT_EQ(run.closed, true);
  EXPECT_EQ(run.texts(), (std::vector<std::string>{"Sending Report to 0100 ....", "Sending Report to 0111 ....",
                                                   "Sending Report to 0122 ....", "Finished "}));
  EXPECT_EQ(gateway.phones(), (std::vector<std::string>{"20100", "20111", "20122"}));
  ASSERT_EQ(outbox.waiting(), 1u);
  EXPECT_EQ(outbox.items()[0].phone, "0100");
  EXPECT_EQ(outbox.items()[0].lastStatus, 400);
  EXPECT_EQ(saved(), std::vector<std::string>{"Sell Book 1"});
  Outbox::attach(nullptr);
}

// The day's move and every administrator's report are one commit, on disk
// before the first report goes out: a stop from then on keeps the day saved
// and every report waiting, never the one without the other.
TEST_F(DayCloseTest, TheMoveAndEveryReportAreOneCommitStoredBeforeTheFirstGoes) {
  admins("0100/0111/0122");
  Outbox outbox(Variables::dataStore().box(kOutboxBox), workDir(), clock());
  Outbox::attach(&outbox);
  gateway.hold();
  sell("1");
  CloseRun run;
  SaveAndClear close(workDir(), clock());
  std::uint64_t before = 0;
  close.setBeforeMove([&before] { before = store::Journal::recordCount(); });
  close.run([&run](const QString& text, CloseNotice kind) { run.notices.emplace_back(text.toStdString(), kind); },
            [&run](bool closed) { run.closed = closed; });
  ASSERT_TRUE(testing::waitFor([&] { return gateway.targets().size() == 1; }));
  EXPECT_EQ(store::Journal::recordCount() - before, 1u);
  EXPECT_EQ(testing::unstoredBoxes(*store), std::vector<std::string>{});
  const testing::Contents disk = testing::stoppedNow(*store);
  EXPECT_EQ(disk.at(kOutboxBox).size(), 3u);
  EXPECT_TRUE(disk.at("todayhistory").empty());
  EXPECT_EQ(disk.at("allhistory").count("2025-03-05"), 1u);
  EXPECT_EQ(disk.at("cashcount").count("2025-03-05/1"), 1u);
  gateway.release();
  ASSERT_TRUE(testing::waitFor([&] { return run.closed.has_value(); }));
  EXPECT_EQ(run.closed, true);
  Outbox::attach(nullptr);
}

// Save & Clear in a process of its own, with the outbox as at the desk,
// ended (like a power cut or a killed program) the moment the first report
// is answered. Runs only when the test below starts it.
TEST(DayCloseStoppedProcess, SaveAndClearUntilTheFirstReportIsAnswered) {
  const QString folder = qEnvironmentVariable(kStoppedCloseDir);
  if (folder.isEmpty()) GTEST_SKIP() << "run by SaveAndClearStoppedAfterTheFirstReportLeavesEveryReportStored";
  auto store = openDataStore((folder + "/velmora").toStdString());
  Variables::attach(store.get());
  const QString work = folder + "/work";
  const Clock clock = Clock::fixedAt(QDateTime(QDate(2025, 3, 5), QTime(18, 0, 0)));
  Outbox outbox(store->box(kOutboxBox), work, clock);
  Outbox::attach(&outbox);
  SaveAndClear close(work, clock);
  close.run(
      [](const QString& text, CloseNotice) {
        if (text == QStringLiteral("Sending Report to 0111 ....")) _exit(kStoppedAfterFirstReport);
      },
      [](bool) { _exit(1); });
  testing::waitFor([] { return false; }, 30000);
  _exit(2);
}

TEST_F(DayCloseTest, SaveAndClearStoppedAfterTheFirstReportLeavesEveryReportStored) {
  admins("0100/0111/0122");
  sell("1");
  // The child opens the data folder itself.
  Variables::attach(nullptr);
  store.reset();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kStoppedCloseDir, QString::fromStdString(dir.path()));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=DayCloseStoppedProcess.*")});
  ASSERT_TRUE(testing::waitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(child.exitCode(), kStoppedAfterFirstReport) << child.readAllStandardError().toStdString();
  EXPECT_EQ(gateway.phones(), std::vector<std::string>{"20100"});

  restart();
  // The day is saved and cleared, and the reports not yet sent are kept.
  EXPECT_EQ(saved(), std::vector<std::string>{"Sell Book 1"});
  EXPECT_EQ(Variables().todayhistory.length(), 0u);
  Outbox outbox(Variables::dataStore().box(kOutboxBox), workDir(), clock());
  std::vector<std::string> waiting;
  for (const Outbox::Item& i : outbox.items()) waiting.push_back(i.kind + " " + i.phone);
  EXPECT_EQ(waiting, (std::vector<std::string>{"Report 0111", "Report 0122"}));
  outbox.resendNow();
  ASSERT_TRUE(testing::waitFor([&] { return outbox.waiting() == 0; }));
  EXPECT_EQ(gateway.phones(), (std::vector<std::string>{"20100", "20111", "20122"}));
  const QUrlQuery query(QUrl::fromEncoded(gateway.targets().back()).query(QUrl::FullyEncoded));
  EXPECT_EQ(query.queryItemValue("media", QUrl::FullyDecoded), "report of 05-03-2025.pdf");
}

}  // namespace
}  // namespace ordavo
