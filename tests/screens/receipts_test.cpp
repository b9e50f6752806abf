// Receipts through the real window and a real print server: an attendance
// at the desk prints its receipt once the desk is ready for the next
// student; the Export Data page prints it again as a copy; a printer that
// fails is told in red and the receipt waits.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "../classes/printing/print_server.h"
#include "classes/receipts/receipts.h"
#include "rooms/rooms_desk.h"
#include "screens/export/receipts_dialog.h"
#include "screens/rooms/attend_dialog.h"

using namespace ordavo;

namespace {

void prepare(Variables& v) {
  Student s;
  s.name = "سارة محمود";
  s.phone = "01000000002";
  s.cardId = "3003";
  s.delayed = true;
  s.delayedAmount = "40";
  v.students.put(store::Key(s.phone), Value::of(s));
  Room r;
  r.name = "Room 1";
  r.stage = "Third Prep";
  r.teacher.name = "Hany";
  r.price = "50";
  r.centerPercentage = "20";
  r.started = true;
  v.rooms.put(store::Key(r.name), Value::of(r));
  v.settings.put(store::Key(kReceiptPrinter), Value("receipts"));
  v.settings.put(store::Key(kReceiptPaper), Value(std::int64_t{58}));
}

}  // namespace

class ReceiptsTest : public QObject, ordavo::testing::RoomsDesk {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> cups_;
  std::unique_ptr<ordavo::testing::PrintServer> server_;

  QLineEdit* field() { return desk_->find<QLineEdit>(QStringLiteral("studentSearch")); }
  QString printed(const QByteArray& before = {}) {
    return ordavo::testing::pdfText(server_->nextOutput(before), cups_->path().toStdString());
  }

  // Card id, Enter, Enter on the room, Enter on the fee, as at the desk.
  void attend() {
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("3003"));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 QStringLiteral("roomLine 0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    AttendDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visible<AttendDialog>()) != nullptr);
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }

 private slots:
  void init() {
    if (!ordavo::testing::PrintServer::available()) QSKIP("cupsd is not installed");
    cups_ = std::make_unique<QTemporaryDir>();
    server_ = std::make_unique<ordavo::testing::PrintServer>(cups_->path().toStdString() + "/cups");
    QVERIFY2(server_->started(), server_->errorLog().c_str());
    openDesk(prepare);
    desk_->main().selectPage(3);
  }
  void cleanup() {
    closeDesk();
    server_.reset();
    cups_.reset();
  }

  void theAttendanceIsStoredBeforeItsReceiptPrints() {
    attend();
    if (QTest::currentTestFailed()) return;
    // Stored, and the field ready for the next student, while the page has
    // not reached the printer yet.
    QTRY_VERIFY(field()->hasFocus());
    QVERIFY(field()->text().isEmpty());
    QVERIFY(storedReceipt(1).has_value());
    QCOMPARE(ReceiptDesk::attached()->printing(), 1);
    const QByteArray first = server_->nextOutput();
    const QString text = ordavo::testing::pdfText(first, cups_->path().toStdString());
    for (const char* expected : {"إيصال", "سارة محمود", "3003", "Room 1", "Hany", "50", "المتبقي على الطالب"})
      QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + " not in " + text));
    QVERIFY(!text.contains(QStringLiteral("نسخة")));
    QTRY_COMPARE(ReceiptDesk::attached()->printing(), 0);

    // Export Data: today's receipts, the first one again as a copy.
    desk_->main().selectPage(6);
    auto* open = desk_->find<QPushButton>(QStringLiteral("todaysReceiptsButton"));
    QVERIFY(open && open->isVisible());
    open->click();
    ReceiptsDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visible<ReceiptsDialog>()) != nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("todaysReceipts"));
    QCOMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("1 ")));
    dialog->findChild<QPushButton*>(QStringLiteral("reprintReceipt"))->click();
    QVERIFY(printed(first).contains(QStringLiteral("نسخة")));
    QTRY_COMPARE(dialog->findChild<QLabel*>(QStringLiteral("receiptPrintStatus"))->text(),
                 QStringLiteral("Receipt 1 went to the printer"));
    dialog->reject();
  }

  // The printer's list asks CUPS when it opens, not while the desk starts,
  // so a printer installed since is offered; a queue picked from it is the
  // desk's receipt printer.
  void theReceiptPrinterIsPickedFromTheQueuesCupsOffers() {
    QVERIFY(server_->addQueue("second", server_->printerDevice()));
    desk_->main().selectPage(6);
    auto* printers = desk_->find<QComboBox>(QStringLiteral("receiptPrinter"));
    QVERIFY(printers && printers->isVisible());
    QCOMPARE(printers->findData(QStringLiteral("second")), -1);
    printers->showPopup();
    const int queue = printers->findData(QStringLiteral("second"));
    QVERIFY(queue > 0);
    printers->hidePopup();
    printers->setCurrentIndex(queue);
    emit printers->activated(queue);
    QCOMPARE(ReceiptDesk::choice().queue, QStringLiteral("second"));
  }

  void aPrinterThatFailsIsToldInRed() {
    ReceiptDesk::choose({QStringLiteral("gone"), 80});
    attend();
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(field()->hasFocus());
    QVERIFY(storedReceipt(1).has_value());
    QTRY_COMPARE(bar()->kind(), MessageBar::Kind::Failure);
    QTRY_VERIFY(bar()->text().startsWith(QStringLiteral("Receipt 1 was not printed: ")));
    QVERIFY(!ReceiptDesk::attached()->lastFailure().isEmpty());
  }
};

ORDAVO_SCREEN_TEST_MAIN(ReceiptsTest)
#include "receipts_test.moc"
