// Receipts printed through a real CUPS server of the test's own, read back
// from the printer's output with pdftotext; and the receipts kept without a
// printer, or when printing fails.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QSignalSpy>
#include <memory>
#include <string>

#include "../data_folder_fixture.h"
#include "../gui_app.h"
#include "../store/test_support.h"
#include "classes/common/clock.h"
#include "classes/printing/printing.h"
#include "classes/receipts/receipt_page.h"
#include "classes/receipts/receipts.h"
#include "classes/rooms/attendance.h"
#include "classes/rooms/rooms.h"
#include "classes/registry/management.h"
#include "classes/sales/sales.h"
#include "classes/students/registration.h"
#include "classes/subjects/subjects.h"
#include "generated/l10n.h"
#include "print_server.h"

namespace ordavo {
namespace {

using store::Key;

// Stamps each receipt 05-03-2025 and 16:05:09. The tests look receipts up by that day and compare
// that time, so a running clock would break them.
const Clock kClock = Clock::fixedAt(QDateTime(QDate(2025, 3, 5), QTime(16, 5, 9)));
// Drops the message and never calls its Done callback, so no test here may wait for a delivery.
const MessageSend kQuiet = [](const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, Gateway::Done) {};

class ReceiptsTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    S::load(kAppLocale);
    // The text ends in the branch name that the tests expect on the receipts, so the two must
    // change together.
    testing::writeFile(dir.path() + "/settings.txt",
                       "127.0.0.1TessarEncoding1TessarEncodingsendTessarEncodingفرع المعادي");
    desk = std::make_unique<ReceiptDesk>(QString::fromStdString(dir.path()));
    // Only the raw pointer is attached; the fixture's unique_ptr keeps ownership, which is why
    // TearDown has to detach it.
    ReceiptDesk::attach(desk.get());
    addSubject("Math");
    Management().addTeacher("Hany", {"Third Prep"}, {"Math"});
    const Registration registration([](std::vector<GatewayRequest>) {}, kClock);
    // The first phone number is the key omar() looks up, and 1001 is the card number expected on
    // the receipts.
    registration.save(registration.student({"عمر عادل", "01000000001", "01100000001", "Engineer", "Nasr", "1001",
                                            "Third Prep", "2dby"}));
    room = createRoom();
    // The fee of 50 set here returns in the tests: a student who pays 0 of it leaves 50 deferred.
    startSession(room, "Hany", "Third Prep", "50", "20");
  }
  void TearDown() override {
    // Detach before destroying, or the attached pointer would refer to a desk that is gone.
    ReceiptDesk::attach(nullptr);
    desk.reset();
    DataFolderTest::TearDown();
  }
  // Returns a copy of the stored record, which must exist since the pointer is dereferenced
  // unchecked. A test that changes the copy has to put it back into the box.
  Student omar() const { return *Variables().students.get(Key("01000000001")).record<Student>(); }
  // Waits for a print of receipt `number` to end, after the first `from`
  // prints the spy saw; its failure.
  QString printedOf(QSignalSpy& spy, quint32 number, qsizetype from = 0) {
    // Looks before it waits, so a print that ended earlier is found at once. Each wait ends at a
    // signal or after 50 ms, so 400 rounds give up after 20 seconds at most.
    for (int i = 0; i < 400; ++i) {
      for (qsizetype k = from; k < spy.count(); ++k)
        if (spy.at(k).at(0).toUInt() == number) return spy.at(k).at(1).toString();
      spy.wait(50);
    }
    // Not empty, so a test that expects an empty failure fails and shows this text.
    return QStringLiteral("(never printed)");
  }

  std::unique_ptr<ReceiptDesk> desk;
  Room room;
};

// Without a printer, every money action is numbered in turn and kept as
// issued; a refund names the receipt it gives back.
TEST_F(ReceiptsTest, WithoutAPrinterReceiptsAreNumberedAndKept) {
  const Attendance attendance(kQuiet, kClock);
  Student s = omar();
  attendance.attendSpecial(room, s, "40", "مخفض", "30", "10", AttendPlace::RoomsPage);
  attendance.giveBack(room, s, AttendPlace::RoomsPage);
  attendance.attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);
  attendance.privateLesson("Hany", "3", "90");
  const Sales sales(kQuiet, kClock);
  // Adding a book moves no money and takes no number: the seven calls in this test leave six
  // receipts.
  sales.addBook({"Algebra", "60", "10", "20", "Hany", "Third Prep"});
  sales.sellBook("Algebra/Hany/Third Prep", s);
  sales.returnBook("Algebra/Hany/Third Prep", s);

  const std::vector<Receipt> day = receiptsOfDay("05-03-2025");
  ASSERT_EQ(day.size(), 6u);
  struct Expected {
    ReceiptKind kind;
    std::string amount, note;
    std::uint32_t refunds;
  };
  // Newest first, so index 0 is receipt 6. The book return names sale 5 and the give-back names
  // attendance 1; 0 means no refund, as numbers start at 1.
  const Expected expected[] = {{ReceiptKind::BookReturn, "60", "", 5}, {ReceiptKind::BookSale, "60", "", 0},
                               {ReceiptKind::PrivateLesson, "90", "", 0}, {ReceiptKind::Attendance, "50", "", 0},
                               {ReceiptKind::GiveBack, "40", "مخفض", 1}, {ReceiptKind::Attendance, "40", "مخفض", 0}};
  for (std::size_t i = 0; i < day.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(day[i].number, 6 - i);
    EXPECT_EQ(day[i].kind, expected[i].kind);
    EXPECT_EQ(day[i].amount, expected[i].amount);
    EXPECT_EQ(day[i].note, expected[i].note);
    EXPECT_EQ(day[i].refunds, expected[i].refunds);
    EXPECT_EQ(day[i].branch, "فرع المعادي");
    EXPECT_EQ(day[i].time, "16:05:09");
  }
  EXPECT_EQ(day[5].studentName, "عمر عادل");
  EXPECT_EQ(day[5].cardId, "1001");
  EXPECT_EQ(day[5].item, room.name);
  EXPECT_EQ(day[5].teacher, "Hany");
  EXPECT_EQ(day[1].title, "Algebra");
  EXPECT_EQ(desk->printing(), 0);
}

// A deferred attendance prints what it leaves owing, and what the student
// owed already.
TEST_F(ReceiptsTest, ADeferredAttendancePrintsWhatIsOwed) {
  Student s = omar();
  s.delayed = true;
  s.delayedAmount = "100";
  // The older debt must be in the box before the attendance, so that the receipt has something to
  // report as owed.
  Variables().students.put(Key(s.phone), Value::of(s));
  // Paying 0 of the fee of 50 defers 50. The earlier 100 is reported apart from it, not summed to
  // 150.
  Attendance(kQuiet, kClock).attendSpecial(room, s, "0", "مؤجل", "0", "0", AttendPlace::RoomsPage);
  const std::optional<Receipt> r = storedReceipt(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->note, "مؤجل");
  EXPECT_EQ(r->deferred, "50");
  EXPECT_EQ(r->owed, "100");
}

class PrintedReceiptsTest : public ReceiptsTest {
 protected:
  void SetUp() override {
    // The skip returns before the base SetUp, but googletest still runs TearDown. Desk and server
    // are then null, which reset() accepts.
    if (!testing::PrintServer::available()) GTEST_SKIP() << "cupsd is not installed";
    ReceiptsTest::SetUp();
    server = std::make_unique<testing::PrintServer>(dir.path() + "/cups");
    ASSERT_TRUE(server->started()) << "the print server did not start; see " << server->errorLog();
  }
  void TearDown() override {
    // The desk goes first, so it never outlives the server it prints to.
    ReceiptsTest::TearDown();
    server.reset();
  }
  std::unique_ptr<testing::PrintServer> server;
};

// What the printer gets is the receipt, right to left, in Arabic; a reprint
// is marked as a copy; both paper widths make a page as wide as the paper.
TEST_F(PrintedReceiptsTest, TheQueueGetsTheReceiptAndItsReprint) {
  EXPECT_TRUE(printQueues().contains(QStringLiteral("receipts")));
  QByteArray last;
  for (const int width : kReceiptWidths) {
    SCOPED_TRACE(width);
    ReceiptDesk::choose({QStringLiteral("receipts"), width});
    // A new spy for each width, so prints of the previous round are not counted.
    QSignalSpy printed(desk.get(), &ReceiptDesk::printed);
    Student s = omar();
    Attendance(kQuiet, kClock).attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);
    // Numbers run from 1 without gaps, so the size of the box is the number of the newest receipt.
    const std::uint32_t number = static_cast<std::uint32_t>(Variables().receipts.length());
    ASSERT_EQ(printedOf(printed, number), QString());
    const QByteArray pdf = server->nextOutput(last);
    const QString text = testing::pdfText(pdf, dir.path());
    for (const char* expected : {"إيصال", "فرع المعادي", "عمر عادل", "1001", "Hany", "50", "05-03-2025", "16:05:09", "المتبقي على الطالب", "المبلغ"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " not in:\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("نسخة")));
    const QSizeF page = testing::pdfPageSize(pdf, dir.path());
    // Paper is in millimetres and PDF pages in points, 72 to an inch of 25.4 mm: 80 mm gives about
    // 226.8 points.
    EXPECT_NEAR(page.width(), width * 72 / 25.4, 1.0);
    EXPECT_GT(page.height(), page.width()) << "as long as the receipt";

    // The reprint has the same number as the first print. Without this starting point printedOf()
    // would find the first print's signal and return too early.
    const qsizetype before = printed.count();
    desk->print(number, true);
    ASSERT_EQ(printedOf(printed, number, before), QString());
    last = server->nextOutput(pdf);
    const QString copy = testing::pdfText(last, dir.path());
    EXPECT_TRUE(copy.contains(QStringLiteral("نسخة"))) << copy.toStdString();
    // The refund receipt of the give-back prints too.
    Attendance(kQuiet, kClock).giveBack(room, omar(), AttendPlace::RoomsPage);
    // The refund receipt is followed by its output alone, compared with the copy read just before.
    last = server->nextOutput(last);
    EXPECT_TRUE(testing::pdfText(last, dir.path()).contains(QStringLiteral("إيصال استرداد")));
  }
}

// A queue that is not there: the action is stored, the failure says why,
// and the receipt waits for a reprint.
TEST_F(PrintedReceiptsTest, AFailedPrintKeepsTheReceipt) {
  // No queue of this name is set up, so the print has to fail after the attendance is done.
  ReceiptDesk::choose({QStringLiteral("gone"), 80});
  QSignalSpy printed(desk.get(), &ReceiptDesk::printed);
  Student s = omar();
  Attendance(kQuiet, kClock).attendAtRoomFee(room, s, "50", AttendPlace::RoomsPage);
  // Checked before waiting for the print, since storing the receipt must not depend on how the
  // print ends.
  EXPECT_TRUE(storedReceipt(1));
  EXPECT_NE(printedOf(printed, 1), QString());
  EXPECT_FALSE(desk->lastFailure().isEmpty());
  ReceiptDesk::choose({QStringLiteral("receipts"), 80});
  // Skips the failed print of receipt 1, whose signal would otherwise be taken for the reprint's.
  const qsizetype before = printed.count();
  desk->print(1, true);
  EXPECT_EQ(printedOf(printed, 1, before), QString()) << desk->lastFailure().toStdString();
  EXPECT_TRUE(testing::pdfText(server->nextOutput(), dir.path()).contains(QStringLiteral("نسخة")));
}

}  // namespace
}  // namespace ordavo
