// Cards sent to a printer queue of a throwaway print server: the queue is
// offered, the job it prints holds every card, read back the way a scanner
// reads it (pdftoppm, then zbarimg); a queue that is not there is refused.
#include "classes/cards/card_queue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "classes/cards/card_sheet.h"
#include "classes/common/desk_error.h"
#include "printing/print_server.h"
#include "qt_environment.h"

namespace ordavo {
namespace {

// A namespace-scope initialiser runs before main, so googletest has the environment registered
// before the first fixture is set up. googletest takes ownership of the pointer: never delete it.
const auto* const kApp =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment<QGuiApplication>("card_queue_test", true));

class CardQueueTest : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running, so the tests use server_
  // without a null check.
  void SetUp() override {
    if (!testing::PrintServer::available()) GTEST_SKIP() << "cupsd is not installed";
    ASSERT_TRUE(dir_.isValid());
    server_ = std::make_unique<testing::PrintServer>(dir_.path().toStdString() + "/cups");
    ASSERT_TRUE(server_->started()) << "the print server did not start; see " << server_->errorLog();
    ASSERT_TRUE(server_->addQueue("cards", server_->printerDevice()));
  }
  // Also runs after a skipped or failed SetUp, when server_ may still be null; reset() then does
  // nothing.
  void TearDown() override { server_.reset(); }

  // What zbarimg reads from every page of `pdf`, sorted.
  std::vector<std::string> scanned(const QByteArray& pdf) {
    const QString file = dir_.filePath(QStringLiteral("job.pdf"));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {"-r", "300", "-png", file, dir_.filePath(QStringLiteral("page"))});
    render.waitForFinished(120000);
    std::vector<std::string> symbols;
    // pdftoppm writes one PNG per page, named from the prefix "page", so job.pdf is not matched. A
    // second call in the same test would also pick up the first call's pages.
    for (const QString& png : QDir(dir_.path()).entryList({"page*.png"}, QDir::Files, QDir::Name)) {
      QProcess zbar;
      zbar.start(QStringLiteral("zbarimg"), {"-q", dir_.filePath(png)});
      // Exit codes are not looked at: a tool that fails adds no symbols, and the caller's
      // comparison fails.
      zbar.waitForFinished(120000);
      for (const QString& line : QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        symbols.push_back(line.toStdString());
    }
    // Sorting makes the result independent of page order and of the order in which zbarimg finds
    // symbols on a page.
    std::sort(symbols.begin(), symbols.end());
    return symbols;
  }

  QTemporaryDir dir_{QDir::tempPath() + "/cq-XXXXXX"};
  // Declared after dir_, so it is destroyed first: the server's folder lies inside dir_.
  std::unique_ptr<testing::PrintServer> server_;
};

TEST_F(CardQueueTest, theQueuePrintsEveryCard) {
  EXPECT_TRUE(cardQueues().contains(QStringLiteral("cards"))) << cardQueues().join(", ").toStdString();
  const std::vector<CardFace> faces = {{"0101", "عمر خالد", "Third Prep", "1001"},
                                       {"0102", "Mona Adel", "Third Prep", "1002"}};
  sendCardsToQueue(QStringLiteral("cards"), CardPages(faces, CardLayout::CardPrinter));
  const QByteArray job = server_->nextOutput();
  ASSERT_FALSE(job.isEmpty()) << "nothing reached the printer";
  // Checked only now, so that a machine without zbarimg still tests that the job arrives.
  if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  // Two cards with two codes each give four symbols, all carrying the last field of the face
  // (1001), not the first (0101).
  EXPECT_EQ(scanned(job), (std::vector<std::string>{"CODE-128:1001", "CODE-128:1002", "QR-Code:1001", "QR-Code:1002"}));
}

TEST_F(CardQueueTest, aQueueThatIsNotThereIsRefused) {
  EXPECT_THROW(sendCardsToQueue(QStringLiteral("no-such-queue"),
                                CardPages({{"0101", "Omar", "Third Prep", "1001"}}, CardLayout::A4Sheet)),
               DeskError);
}

}  // namespace
}  // namespace ordavo
