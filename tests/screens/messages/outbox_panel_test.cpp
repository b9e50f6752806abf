// The waiting messages as the desk sees them: the count, the list, "Resend
// now" and "Discard" after asking.
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "../classes/local_gateway.h"
#include "classes/messages/outbox.h"
#include "screen_fixture.h"
#include "screens/messages/outbox_panel.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;
using ordavo::testing::LocalGateway;

// Drives an OutboxPanel over the shared Outbox through one long scenario in which each step builds
// on the last. Two messages sent without gateway settings end up waiting with an error, one is
// discarded through the confirmation dialog, and the other leaves once a local gateway is
// configured. The panel's label, the dialog's table and Outbox::current() are compared along the
// way, so a change has to show in the view and in the stored list.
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
};

ORDAVO_SCREEN_TEST_MAIN(OutboxPanelTest)
#include "outbox_panel_test.moc"
