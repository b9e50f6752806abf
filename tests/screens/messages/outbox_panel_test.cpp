// The waiting messages as the desk sees them: the count, the list, "Resend
// now" and "Discard" after asking; messages held since a restore and
// failed ones, told in red, sent or discarded at the desk's choice.
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "../classes/local_gateway.h"
#include "classes/messages/outbox.h"
#include "screen_fixture.h"
#include "screens/messages/outbox_panel.h"
#include "store/store.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;
using ordavo::testing::LocalGateway;

class OutboxPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void countListDiscardAndResend() {
    DeskUnderTest desk;
    const QString start = QDir::currentPath();
    QDir::setCurrent(desk.workDir());  // no settings.txt yet: messages wait
    Gateway gateway;
    gateway.sendMessage("0101", "mark", "Omar", "1", "Mona", "17/20");
    gateway.sendMessage("0102", "Sell Book", "Omar", "2", "Ali", "");
    // Sending finishes later, so this polls until both first attempts have failed; the row checks
    // below rely on each message already having an error and one try.
    QTRY_VERIFY(!Outbox::current()->sending() && Outbox::current()->items().size() == 2 &&
                !Outbox::current()->items()[0].lastError.empty() && !Outbox::current()->items()[1].lastError.empty());

    OutboxPanel panel(*Outbox::current());
    auto* count = panel.findChild<QLabel*>("outboxCount");
    QCOMPARE(count->text(), QStringLiteral("Messages waiting: 2"));
    QCOMPARE(count->accessibleName(), count->text());
    panel.findChild<QPushButton*>("showOutbox")->click();
    auto* dialog = panel.findChild<QDialog*>("outboxDialog");
    QVERIFY(dialog);
    auto* table = dialog->findChild<QTableWidget*>("outboxTable");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("0101"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("mark"));
    QVERIFY(table->item(0, 3)->text().contains("settings.txt"));
    // Each was tried once and waits its own next try.
    for (int r = 0; r < 2; ++r) {
      QCOMPARE(table->item(r, 4)->text(), QStringLiteral("1"));
      QVERIFY(QDateTime::fromString(table->item(r, 5)->text(), "yyyy-MM-dd hh:mm:ss").isValid());
    }
    auto* discard = dialog->findChild<QPushButton*>("discardMessage");
    QVERIFY(!discard->isEnabled());

    // Discard asks first; keeping leaves both.
    table->setCurrentCell(0, 0);
    QVERIFY(discard->isEnabled());
    discard->click();
    auto* ask = dialog->findChild<QDialog*>("confirmDiscard");
    QVERIFY(ask);
    ask->findChild<QPushButton*>("confirmDiscardNo")->click();
    QCOMPARE(Outbox::current()->waiting(), std::size_t(2));
    table->setCurrentCell(0, 0);
    discard->click();
    // ask is looked up again on each poll and must be visible, so the dialog answered with No
    // cannot pass for the new one.
    QTRY_VERIFY((ask = dialog->findChild<QDialog*>("confirmDiscard")) && ask->isVisible());
    ask->findChild<QPushButton*>("confirmDiscardYes")->click();
    QCOMPARE(Outbox::current()->waiting(), std::size_t(1));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(count->text(), QStringLiteral("Messages waiting: 1"));

    // With the gateway there, "Resend now" empties the outbox.
    LocalGateway server;
    QFile settings(desk.workDir() + "/settings.txt");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray::fromStdString(server.settingsText()));
    // Closing flushes the settings to disk before the resend needs them.
    settings.close();
    dialog->findChild<QPushButton*>("resendNow")->click();
    QTRY_COMPARE(count->text(), QStringLiteral("No messages waiting"));
    QCOMPARE(table->rowCount(), 0);
    // Row 0, phone 0101, was discarded, so just 0102 arrives, with a 2 put in front: 20102.
    QCOMPARE(server.phones(), std::vector<std::string>{"20102"});
    QDir::setCurrent(start);
  }

  // A restore's marker at start: the Export Data page says the outbox is
  // held; its messages go not by "Resend now" but by "Send held", while a
  // new message goes at once. A message refused too often shows as failed
  // and goes again by "Resend".
  void heldAfterARestoreAndFailedMessages() {
    LocalGateway server;
    DeskUnderTest desk([](Variables&) {
      // Stored by the last run, never sent.
      Outbox last(Variables::dataStore().box(kOutboxBox));
      last.sendMessage("0101", "mark", "Omar", "55", "Mona", "17/20");
      last.sendMessage("0102", "mark", "Omar", "56", "Ali", "18/20");
      QFile marker(QString::fromStdString(Variables::dataStore().dir()) + "/" + Outbox::kHeldMarker);
      QVERIFY(marker.open(QIODevice::WriteOnly));
    });
    const QString start = QDir::currentPath();
    QDir::setCurrent(desk.workDir());
    QFile settings(desk.workDir() + "/settings.txt");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray::fromStdString(server.settingsText()));
    settings.close();
    QVERIFY(!QFile::exists(desk.workDir() + "/velmora/" + Outbox::kHeldMarker));

    QTest::mouseClick(desk.find<QToolButton>(QStringLiteral("destination Export Data")), Qt::LeftButton);
    auto* notice = desk.find<QLabel>(QStringLiteral("outboxNotice"));
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Held after a restore: 2"));
    QCOMPARE(notice->accessibleName(), notice->text());
    // The card with its notice still fits a desk screen.
    desk.window().resize(1366, 768);
    QTRY_COMPARE(desk.window().size(), QSize(1366, 768));
    QWidget* card = desk.find<QWidget>(QStringLiteral("outboxCard"));
    QVERIFY(desk.window().rect().contains(QRect(card->mapTo(&desk.window(), QPoint(0, 0)), card->size())));
    QVERIFY(card->rect().contains(QRect(notice->mapTo(card, QPoint(0, 0)), notice->size())));

    // Made after the restore: it goes, and alone (the held ones are older,
    // so they would have gone before it).
    Gateway().sendMessage("0200", "Sell Book", "Omar", "2", "Ali", "");
    QTRY_COMPARE(server.phones(), std::vector<std::string>{"20200"});

    desk.find<QPushButton>(QStringLiteral("showOutbox"))->click();
    auto* dialog = desk.find<QDialog>(QStringLiteral("outboxDialog"));
    QVERIFY(dialog);
    auto* table = dialog->findChild<QTableWidget*>("outboxTable");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 6)->text(), QStringLiteral("Held after a restore"));
    QVERIFY(dialog->findChild<QLabel*>("outboxDialogNotice")->text().startsWith("Held after a restore: 2 messages"));
    dialog->findChild<QPushButton*>("resendNow")->click();
    Gateway().sendMessage("0201", "Sell Book", "Omar", "2", "Ali", "");
    QTRY_COMPARE(server.phones(), (std::vector<std::string>{"20200", "20201"}));
    auto* sendHeld = dialog->findChild<QPushButton*>("sendHeld");
    QVERIFY(sendHeld->isVisible());
    QVERIFY(dialog->findChild<QPushButton*>("discardHeld")->isVisible());
    sendHeld->click();
    QTRY_COMPARE(server.phones(), (std::vector<std::string>{"20200", "20201", "20101", "20102"}));
    QTRY_COMPARE(table->rowCount(), 0);
    QVERIFY(!notice->isVisible());
    QVERIFY(!sendHeld->isVisible());

    // Refused at once (a limit of one): failed, in red, and resent by hand.
    Outbox::current()->setRefusalLimit(1);
    server.statusFor["20300"] = 404;
    server.reason = "Not a WhatsApp number";
    Gateway().sendMessage("0300", "mark", "Omar", "3", "Sara", "9/10");
    QTRY_COMPARE(notice->text(), QStringLiteral("Failed: 1"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 6)->text(), QStringLiteral("Failed"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("The gateway answered 404 (Not a WhatsApp number)"));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("when resent"));
    auto* resend = dialog->findChild<QPushButton*>("resendMessage");
    QVERIFY(!resend->isEnabled());
    table->setCurrentCell(0, 0);
    server.statusFor.clear();
    resend->click();
    QTRY_COMPARE(table->rowCount(), 0);
    QCOMPARE(server.phones(), (std::vector<std::string>{"20200", "20201", "20101", "20102", "20300", "20300"}));
    QVERIFY(!notice->isVisible());
    QDir::setCurrent(start);
  }
};

ORDAVO_SCREEN_TEST_MAIN(OutboxPanelTest)
#include "outbox_panel_test.moc"
