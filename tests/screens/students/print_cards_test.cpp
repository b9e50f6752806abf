// Printing student cards from the screens: a row's and the student dialog's
// "Print card", All Students' "Print cards" for a stage or for every student
// without a printed card, and "Print card" on Add Student once Activate has
// stored the student. Each prints a PDF into the working folder; what the
// cards hold, and that they scan, is the services' test.
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "classes/cards/card_queue.h"
#include "classes/cards/cards.h"
#include "classes/registry/management.h"
#include "generated/l10n.h"
#include "screen_fixture.h"
#include "screens/app/app_window.h"
#include "screens/students/all_students.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

Student student(const std::string& name, const std::string& phone, const std::string& cardId, const std::string& stage) {
  Student s;
  s.name = name;
  s.phone = phone;
  s.cardId = cardId;
  s.parrentPhone = "0111";
  s.stage = stage;
  s.branch = "2dby";
  s.parrentJob = "Engineer";
  s.assignDate = "01-09-2026";
  s.delayed = false;
  s.delayedAmount = std::string("0");
  return s;
}

void fourStudents(Variables& v) {
  for (const Student& s : {student("عمر خالد", "0101", "1007", "Third Prep"), student("Mona Adel", "0102", "", "Third Prep"),
                           student("سارة محمود", "0103", "", "First Secondry"), student("Sami", "0104", "1002", "First Secondry")})
    v.students.put(store::Key(s.phone), store::Value::of(s));
}

AllStudents* openAllStudents(DeskUnderTest& desk) {
  desk.window().openAllStudents();
  auto* screen = qobject_cast<AllStudents*>(desk.window().overlay());
  if (!screen) qFatal("All Students did not open");
  return screen;
}

QDialog* printDialog(QWidget* over) { return over->findChild<QDialog*>(QStringLiteral("printCardsDialog")); }

template <class T>
T* in(QDialog* dialog, const char* name) {
  return dialog->findChild<T*>(QString::fromLatin1(name));
}

// The PDFs of cards in the working folder.
QStringList pdfsIn(const QString& dir) { return QDir(dir).entryList({QStringLiteral("cards *.pdf")}, QDir::Files, QDir::Name); }

int rowOf(QTableView* view, const QString& phone) {
  for (int r = 0; r < view->model()->rowCount(); ++r)
    if (view->model()->index(r, AllStudents::PhoneColumn).data().toString() == phone) return r;
  return -1;
}

}  // namespace

class PrintCardsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { S::load(kAppLocale); }

  // A row's "Print card": the dialog names the student and the card id the
  // counter will give; Print stores the run, writes the PDF into the working
  // folder and the row shows the new card id.
  void aRowPrintsItsStudentsCard() {
    DeskUnderTest desk(fourStudents);
    QDir::setCurrent(desk.workDir());
    AllStudents* screen = openAllStudents(desk);
    auto* view = screen->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    const int row = rowOf(view, QStringLiteral("0102"));
    QVERIFY(row >= 0);
    const QRect cell = view->visualRect(view->model()->index(row, AllStudents::ActionsColumn));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      AllStudents::rowButtonRect(cell, AllStudents::PrintCardButton).center());
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = printDialog(screen)));
    QCOMPARE(in<QLabel>(dialog, "printCardsWho")->text(), QStringLiteral("Mona Adel · new card id 1001"));
    QCOMPARE(in<QComboBox>(dialog, "printCardsPrinter")->currentData().toString(), QString());  // a PDF
    QTest::mouseClick(in<QPushButton>(dialog, "printCardsPrint"), Qt::LeftButton);
    QTRY_VERIFY(!printDialog(screen));
    QCOMPARE(pdfsIn(desk.workDir()).size(), 1);
    QVERIFY(desk.window().messageBar().text().startsWith(QStringLiteral("1 card printed: cards 1 ")));
    QVERIFY(Cards().hasPrintedCard("0102"));
    QCOMPARE(Cards().runs().size(), 1u);
    QTRY_COMPARE(view->model()->index(rowOf(view, QStringLiteral("0102")), AllStudents::IdColumn).data().toString(),
                 QStringLiteral("1001"));
  }

  // "Print card" in the student dialog opens the same card for its student.
  void theStudentDialogPrintsItsCard() {
    DeskUnderTest desk(fourStudents);
    QDir::setCurrent(desk.workDir());
    AllStudents* screen = openAllStudents(desk);
    auto* view = screen->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    screen->pressCell(rowOf(view, QStringLiteral("0101")), AllStudents::NameColumn);
    QDialog* student = nullptr;
    QTRY_VERIFY((student = screen->findChild<QDialog*>(QStringLiteral("studentDialog"))));
    auto* print = student->findChild<QPushButton*>(QStringLiteral("studentDialogPrintCard"));
    QVERIFY(print);
    QCOMPARE(print->accessibleName(), QStringLiteral("Print card"));
    QTest::mouseClick(print, Qt::LeftButton);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = printDialog(screen)));
    QCOMPARE(in<QLabel>(dialog, "printCardsWho")->text(), QString::fromUtf8("عمر خالد · card 1007"));
  }

  // "Print cards" for one stage, then for every student still without a
  // printed card: the count follows the choice and each run prints only
  // those.
  void printCardsForAStageThenForTheRest() {
    DeskUnderTest desk(fourStudents);
    QDir::setCurrent(desk.workDir());
    AllStudents* screen = openAllStudents(desk);
    QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("printCards")), Qt::LeftButton);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = printDialog(screen)));
    auto* students = in<QComboBox>(dialog, "printCardsStudents");
    auto* count = in<QLabel>(dialog, "printCardsWho");
    QCOMPARE(students->currentText(), QStringLiteral("Every student without a printed card"));
    QCOMPARE(count->text(), QStringLiteral("4 cards"));
    students->setCurrentIndex(students->findData(QStringLiteral("First Secondry")));
    QCOMPARE(count->text(), QStringLiteral("2 cards"));
    in<QComboBox>(dialog, "printCardsPaper")->setCurrentIndex(1);  // a card printer's pages
    QTest::mouseClick(in<QPushButton>(dialog, "printCardsPrint"), Qt::LeftButton);
    QTRY_VERIFY(!printDialog(screen));
    const std::vector<PrintRun> runs = Cards().runs();
    QCOMPARE(runs.size(), 1u);
    QCOMPARE(runs[0].cards.size(), 2u);
    QCOMPARE(Cards().studentsWithoutPrintedCard(), (std::vector<std::string>{"0101", "0102"}));

    QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("printCards")), Qt::LeftButton);
    QTRY_VERIFY((dialog = printDialog(screen)));
    QCOMPARE(in<QLabel>(dialog, "printCardsWho")->text(), QStringLiteral("2 cards"));
    QTest::keyClick(in<QPushButton>(dialog, "printCardsPrint"), Qt::Key_Return);
    QTRY_VERIFY(!printDialog(screen));
    QVERIFY(Cards().studentsWithoutPrintedCard().empty());
    QCOMPARE(pdfsIn(desk.workDir()).size(), 2);
  }

  // Add Student: "Print card" shows once Activate has stored a student, and
  // prints that student's card.
  void addStudentPrintsTheCardOfTheStudentJustStored() {
    DeskUnderTest desk;
    QDir::setCurrent(desk.workDir());
    QTest::mouseClick(desk.find<QToolButton>(QStringLiteral("destination Add Student")), Qt::LeftButton);
    auto* print = desk.find<QPushButton>(QStringLiteral("printNewCard"));
    QVERIFY(print);
    QVERIFY(!print->isVisible());
    desk.find<QLineEdit>(QStringLiteral("studentName"))->setText(QString::fromUtf8("ليلى حسن"));  // no keys for Arabic letters
    for (auto [name, text] : {std::pair{"studentPhone", "01005"}, {"parentPhone", "01006"}}) {
      auto* field = desk.find<QLineEdit>(QString::fromLatin1(name));
      field->setFocus();
      QTest::keyClicks(field, QString::fromLatin1(text));
    }
    auto* stage = desk.find<QComboBox>(QStringLiteral("stage"));
    stage->setCurrentIndex(stage->findData(QStringLiteral("Third Prep")));
    emit stage->activated(stage->currentIndex());
    QTest::mouseClick(desk.find<QPushButton>(QStringLiteral("activate")), Qt::LeftButton);
    QTRY_VERIFY(Variables().students.containsKey(store::Key("01005")));
    QTRY_VERIFY(print->isVisible());
    QCOMPARE(print->accessibleName(), QStringLiteral("Print card"));
    QTest::mouseClick(print, Qt::LeftButton);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = printDialog(&desk.window())));
    QCOMPARE(in<QLabel>(dialog, "printCardsWho")->text(), QString::fromUtf8("ليلى حسن · new card id 1001"));
    QTest::mouseClick(in<QPushButton>(dialog, "printCardsPrint"), Qt::LeftButton);
    QTRY_VERIFY(!printDialog(&desk.window()));
    QCOMPARE(storedStudent("01005")->cardId, std::string("1001"));
    QVERIFY(Cards().hasPrintedCard("01005"));
  }

  // The dialog fits a 1366x768 screen, every control has a name for
  // accessibility, and the printer list offers a PDF and every installed
  // queue.
  void theDialogFitsAndNamesEveryControl() {
    DeskUnderTest desk(fourStudents);
    desk.window().resize(1366, 768);
    AllStudents* screen = openAllStudents(desk);
    QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("printCards")), Qt::LeftButton);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = printDialog(screen)));
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->width() <= 1366 && dialog->height() <= 768);
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
      if (qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
    auto* printer = in<QComboBox>(dialog, "printCardsPrinter");
    QStringList offered;
    for (int i = 1; i < printer->count(); ++i) offered << printer->itemData(i).toString();
    QCOMPARE(offered, cardQueues());
    QCOMPARE(printer->itemData(0).toString(), QString());
  }
};

ORDAVO_SCREEN_TEST_MAIN(PrintCardsTest)
#include "print_cards_test.moc"
