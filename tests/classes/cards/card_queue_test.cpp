// Cards sent to a printer queue of a print server run inside the test
// (cupsd on a socket of its own): the queue is offered and takes the job; a
// queue that is not there is refused.
#include "classes/cards/card_queue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>

#include "classes/cards/card_sheet.h"
#include "qt_environment.h"

namespace ordavo {
namespace {

const auto* const kApp =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment<QGuiApplication>("card_queue_test", true));

QString tool(const char* name) {
  return QStandardPaths::findExecutable(QString::fromLatin1(name), {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

void writeText(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
}

// A print server of the test's own on a socket in a temporary folder, with
// the queue "cards".
class PrintServer {
 public:
  bool start() {
    if (tool("cupsd").isEmpty() || tool("lpadmin").isEmpty()) return false;
    const QString d = dir_.path();
    for (const char* sub : {"cache", "state", "spool", "log", "out"}) QDir(d).mkpath(QString::fromLatin1(sub));
    const QString conf = QStringLiteral("Listen %1/cups.sock\nLogLevel warn\n<Location />\n  Order allow,deny\n"
                                        "  Allow all\n</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                        "</Location>\n")
                             .arg(d);
    writeText(d + "/cupsd.conf", conf);
    writeText(d + "/cups-files.conf",
              QStringLiteral("FileDevice Yes\nServerRoot %1\nCacheDir %1/cache\nStateDir %1/state\nRequestRoot %1/spool\n"
                             "TempDir %1/spool\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\n")
                  .arg(d));
    server_.start(tool("cupsd"), {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!server_.waitForStarted(10000)) return false;
    qputenv("CUPS_SERVER", (d + "/cups.sock").toUtf8());
    // The server takes requests once its socket is there.
    for (int i = 0; i < 200 && !QFileInfo::exists(d + "/cups.sock"); ++i) QThread::msleep(25);
    QProcess add;
    add.start(tool("lpadmin"), {"-p", "cards", "-E", "-v", "file://" + output(), "-m", "raw"});
    return add.waitForFinished(30000) && add.exitCode() == 0;
  }
  ~PrintServer() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(10000)) server_.kill();
    }
    qunsetenv("CUPS_SERVER");
  }
  QString output() const { return dir_.path() + "/out/cards.pdf"; }
  QString folder() const { return dir_.path(); }

 private:
  QTemporaryDir dir_{QDir::tempPath() + "/cq-XXXXXX"};  // short: a socket's path is limited
  QProcess server_;
};

class CardQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<PrintServer>();
    if (!server_->start()) server_.reset();
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no print server (cups-daemon, cups-client)";
  }
  static std::unique_ptr<PrintServer> server_;
};
std::unique_ptr<PrintServer> CardQueueTest::server_;

// The queue is offered, and the cards reach it as one job of the named queue
// (the server here completes a job without writing it anywhere: what the job
// holds is the PDF's test, which paints the same pages).
TEST_F(CardQueueTest, theCardsReachTheNamedQueue) {
  EXPECT_TRUE(cardQueues().contains(QStringLiteral("cards"))) << cardQueues().join(", ").toStdString();
  const std::vector<CardFace> faces = {{"0101", "عمر خالد", "Third Prep", "1001"}, {"0102", "Mona Adel", "Third Prep", "1002"}};
  sendCardsToQueue(QStringLiteral("cards"), CardPages(faces, CardLayout::CardPrinter));
  bool queued = false;
  for (int i = 0; i < 200 && !queued && !tool("lpstat").isEmpty(); ++i) {
    QProcess jobs;
    jobs.start(tool("lpstat"), {"-W", "all", "-o", "cards"});
    jobs.waitForFinished(10000);
    queued = QString::fromUtf8(jobs.readAllStandardOutput()).contains(QStringLiteral("cards-"));
    if (!queued) QThread::msleep(50);
  }
  EXPECT_TRUE(queued || tool("lpstat").isEmpty());
}

TEST_F(CardQueueTest, aQueueThatIsNotThereIsRefused) {
  EXPECT_THROW(sendCardsToQueue(QStringLiteral("no-such-queue"), CardPages({{"0101", "Omar", "Third Prep", "1001"}}, CardLayout::A4Sheet)),
               DeskError);
}

}  // namespace
}  // namespace ordavo
