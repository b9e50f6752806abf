// The Central Store card of the Export Data page: there only with a
// central.conf, it shows the closed days waiting, the refused ones with the
// server's reason and the last failure; "Push now" pushes without waiting
// out the back-off and "Resend" sends the refused days under the branch of
// settings.txt; it fits a desk screen beside the other cards.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <atomic>
#include <mutex>

#include "classes/branches/queue.h"
#include "screen_fixture.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

// Stands in for the server: down until told otherwise; counts the days it
// stored.
struct StandInServer {
  std::atomic<bool> down{true};
  std::atomic<int> stored{0};
  CentralPush pusher() {
    return [this](const CentralDay& day) {
      if (down) {
        throw CentralError(
            "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n"
            "\tIs the server running on that host and accepting TCP/IP connections?");
      }
      // The desk's role is North's: another branch is refused.
      if (day.branch != "North") {
        throw CentralError("Cannot store the day's entries: ERROR:  new row violates row-level security policy "
                           "for table \"entries\"",
                           CentralError::Kind::Refused);
      }
      ++stored;
      return PushOutcome{};
    };
  }
};

// The desk started in a working folder, with or without a central.conf and
// with two closed days left waiting by the last run, of these branches.
class Desk {
 public:
  explicit Desk(bool central, std::vector<std::string> branches = {"North", "North"}) {
    start_ = QDir::currentPath();
    if (central) {
      QFile conf(work_.path() + "/central.conf");
      conf.open(QIODevice::WriteOnly);
      conf.write("host=127.0.0.1 port=9 connect_timeout=1\n");
    }
    QDir::setCurrent(work_.path());
    desk_ = std::make_unique<DeskUnderTest>([&branches](Variables&) {
      auto& queue = Variables::dataStore().box(kCentralQueueBox);
      const char* const dates[] = {"2025-03-04", "2025-03-05"};
      for (int i = 0; i < 2; ++i) queueCentralDay(queue, CentralDay{branches[i], dates[i], "0", "t", {}});
    });
    if (CentralSender* sender = CentralSender::current()) {
      // Only a press of "Push now" tries again within the test.
      sender->setPush(server.pusher());
      sender->setBackoff(600000, 600000);
    }
    QTest::mouseClick(desk_->find<QToolButton>(QStringLiteral("destination Export Data")), Qt::LeftButton);
  }
  ~Desk() {
    if (CentralSender* sender = CentralSender::current()) QTRY_VERIFY(!sender->pushing());
    desk_.reset();
    QDir::setCurrent(start_);
  }
  DeskUnderTest& operator*() { return *desk_; }
  DeskUnderTest* operator->() { return desk_.get(); }

  StandInServer server;
  QString workDir() const { return work_.path(); }

 private:
  QTemporaryDir work_;
  QString start_;
  std::unique_ptr<DeskUnderTest> desk_;
};

// Whether the whole of `w` shows in its window: no parent cuts any of it off.
bool shownWhole(const QWidget* w) {
  if (!w->isVisible()) return false;
  for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    if (!a->rect().contains(QRect(w->mapTo(a, QPoint(0, 0)), w->size()))) return false;
    if (a->isWindow()) break;
  }
  return true;
}

void press(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  QVERIFY(a && a->actionInterface());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QString nameOf(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

}  // namespace

class CentralCardTest : public QObject {
  Q_OBJECT
 private slots:
  void noCentralConfNoCardAndNoSender() {
    Desk desk(false);
    QVERIFY(!CentralSender::current());
    QVERIFY(!desk->find<QWidget>(QStringLiteral("centralCard")));
    QVERIFY(desk->find<QWidget>(QStringLiteral("outboxCard")));
  }

  void waitingDaysTheErrorAndPushNow() {
    Desk desk(true);
    CentralSender* sender = CentralSender::current();
    QVERIFY(sender);
    auto* waiting = desk->find<QLabel>(QStringLiteral("centralWaiting"));
    auto* error = desk->find<QLabel>(QStringLiteral("centralError"));
    auto* pushNow = desk->find<QPushButton>(QStringLiteral("centralPushNow"));
    QVERIFY(waiting && error && pushNow);
    QCOMPARE(waiting->text(), QStringLiteral("Days waiting: 2"));
    QVERIFY(!error->isVisible());

    // The server is away: both days wait, and the card says why in red.
    sender->pushNow();
    QTRY_VERIFY(error->isVisible() && !sender->pushing());
    QVERIFY(error->text().contains(QStringLiteral("Connection refused")));
    QCOMPARE(nameOf(error), error->text());
    // The server's hint on the next line is in the description, not the card.
    QVERIFY(!error->text().contains(QStringLiteral("Is the server running")));
    QCOMPARE(error->accessibleDescription(), sender->lastError());
    QVERIFY(error->styleSheet().contains(QStringLiteral("#c62828")));
    QCOMPARE(waiting->text(), QStringLiteral("Days waiting: 2"));
    QCOMPARE(nameOf(waiting), waiting->text());
    QCOMPARE(desk.server.stored.load(), 0);

    // Every card shows whole on a desk screen, with the error shown.
    for (const QSize size : {QSize(1366, 768), QSize(1366, 728)}) {
      desk->window().resize(size);
      QTRY_COMPARE(desk->window().size(), size);
      QApplication::processEvents();
      for (const char* card : {"settingsCard", "allStudentsCard", "booksCard", "codesCard", "summaryCard",
                               "summaryOfDateCard", "historyOfStudentCard", "outboxCard", "centralCard"}) {
        QWidget* w = desk->find<QWidget>(QString::fromLatin1(card));
        QVERIFY2(w && shownWhole(w), qPrintable(QStringLiteral("%1 at %2x%3").arg(card).arg(size.width()).arg(size.height())));
      }
      for (QWidget* w : {static_cast<QWidget*>(waiting), static_cast<QWidget*>(error), static_cast<QWidget*>(pushNow)})
        QVERIFY2(shownWhole(w), qPrintable(w->objectName()));
    }
    QCOMPARE(nameOf(pushNow), QStringLiteral("Push now"));

    // Back again: "Push now" sends both days, oldest first, without waiting
    // out the back-off.
    desk.server.down = false;
    press(pushNow);
    QTRY_COMPARE(waiting->text(), QStringLiteral("Days waiting: 0"));
    QCOMPARE(desk.server.stored.load(), 2);
    QVERIFY(!error->isVisible());
    QCOMPARE(Variables::dataStore().box(kCentralQueueBox).length(), std::size_t(0));
  }

  // A day the server refused shows with its reason apart from the days
  // waiting, and the days after it went; "Resend" sends it under the
  // branch settings.txt names now.
  void aRefusedDayShowsAndGoesAgainUnderTheBranchNow() {
    Desk desk(true, {"north", "North"});
    QFile settings(desk.workDir() + "/settings.txt");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("127.0.0.1TessarEncoding9TessarEncodingsendTessarEncodingNorth");
    settings.close();
    CentralSender* sender = CentralSender::current();
    QVERIFY(sender);
    auto* waiting = desk->find<QLabel>(QStringLiteral("centralWaiting"));
    auto* refused = desk->find<QLabel>(QStringLiteral("centralRefused"));
    auto* resend = desk->find<QPushButton>(QStringLiteral("centralResend"));
    QVERIFY(waiting && refused && resend);
    QVERIFY(!refused->isVisible() && !resend->isVisible());

    desk.server.down = false;
    sender->pushNow();
    QTRY_VERIFY(refused->isVisible() && !sender->pushing() && desk.server.stored == 1);
    QCOMPARE(waiting->text(), QStringLiteral("Days waiting: 0"));
    QVERIFY2(refused->text().startsWith(QStringLiteral("Refused 2025-03-04 (north): new row violates row-level security")), qPrintable(refused->text()));
    QCOMPARE(nameOf(refused), refused->text());
    QVERIFY(refused->accessibleDescription().contains(QStringLiteral("for table \"entries\"")));
    QVERIFY(refused->styleSheet().contains(QStringLiteral("#c62828")));
    QVERIFY(resend->isVisible());
    QCOMPARE(nameOf(resend), QStringLiteral("Send the refused days again"));

    // Whole on a desk screen; with a later day's failure below too, on the
    // full screen.
    auto fits = [&desk, refused, resend](QSize size) {
      desk->window().resize(size);
      QTRY_COMPARE(desk->window().size(), size);
      QApplication::processEvents();
      for (const char* card : {"outboxCard", "centralCard", "summaryOfDateCard"}) {
        QWidget* w = desk->find<QWidget>(QString::fromLatin1(card));
        QVERIFY2(w && shownWhole(w), qPrintable(QStringLiteral("%1 at %2").arg(card).arg(size.height())));
      }
      QVERIFY(shownWhole(refused) && shownWhole(resend));
    };
    fits(QSize(1366, 768));
    fits(QSize(1366, 728));
    auto* error = desk->find<QLabel>(QStringLiteral("centralError"));
    desk.server.down = true;
    queueCentralDay(Variables::dataStore().box(kCentralQueueBox), CentralDay{"North", "2025-03-06", "0", "t", {}});
    sender->queued();
    QTRY_VERIFY(error->isVisible() && !sender->pushing());
    QCOMPARE(waiting->text(), QStringLiteral("Days waiting: 1"));
    QVERIFY(refused->isVisible());
    fits(QSize(1366, 768));
    QVERIFY(shownWhole(error));

    desk.server.down = false;
    press(resend);
    QTRY_COMPARE(desk.server.stored.load(), 3);
    QTRY_VERIFY(!refused->isVisible() && !resend->isVisible() && !error->isVisible());
    QCOMPARE(Variables::dataStore().box(kCentralQueueBox).length(), std::size_t(0));
  }
};

ORDAVO_SCREEN_TEST_MAIN(CentralCardTest)
#include "branches_card_test.moc"
