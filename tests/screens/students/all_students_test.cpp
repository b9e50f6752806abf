/*
 * Drives the All Students screen as a user would: opens it over the main window, clicks, types,
 * and checks the result. Each test builds its own desk seeded with the same three students, opens
 * the screen as the window's overlay and finds its widgets by object name. Results are read from
 * the table's model, the dialogs, the desk's state that outlives the screen, and the stored
 * students. Effects that may arrive after the event loop turns are polled with the QTRY macros,
 * while plain checks demand the effect at once.
 */
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "screen_fixture.h"
#include "screens/students/all_students.h"

using ordavo::AllStudents;
using ordavo::Student;
using ordavo::Variables;
using ordavo::testing::DeskUnderTest;

namespace {

// An empty parent phone must be passed explicitly, since leaving it out gives 0111. The teachers
// mix a Latin and an Arabic name, so their joined text has to go through plain() before it is
// compared.
Student student(std::string name, std::string phone, std::string cardId, std::string parent = "0111") {
  Student s;
  s.name = std::move(name);
  s.phone = std::move(phone);
  s.cardId = std::move(cardId);
  s.parrentPhone = std::move(parent);
  s.stage = "First Secondry";
  s.branch = "2dby";
  s.parrentJob = "Engineer";
  s.assignDate = "01-09-2026";
  s.teachers = {"Mr. Omar", "أ. محمد"};
  return s;
}

// Three students stored under their phones; the box order is by phone.
std::function<void(Variables&)> threeStudents() {
  // The card ids make the possible orders differ: by phone the rows would be 7, 9, 10, by number
  // descending 10, 9, 7, and by text descending 9, 7, 10.
  return [](Variables& v) {
    for (const Student& s : {student("Seven", "0107", "7"), student("Ten", "0110", "10"),
                             student("Nine", "0109", "9", "")}) {
      v.students.put(ordavo::store::Key(s.phone), ordavo::store::Value::of(s));
    }
  };
}

// Stops the whole run on failure, because QVERIFY returns without a value and so can't be used in
// a function that returns a pointer. The cast also gives null when the overlay is some other
// widget.
AllStudents* open(DeskUnderTest& desk) {
  desk.window().openAllStudents();
  auto* screen = qobject_cast<AllStudents*>(desk.window().overlay());
  if (!screen) qFatal("All Students did not open");
  return screen;
}

QTableView* tableOf(AllStudents* screen) { return screen->findChild<QTableView*>(QStringLiteral("allStudentsTable")); }
QLineEdit* searchOf(AllStudents* screen) { return screen->findChild<QLineEdit*>(QStringLiteral("allStudentsSearch")); }

// The texts of one column, top to bottom.
QStringList column(QTableView* view, int c) {
  // Reads the model rather than the painted cells, so rows scrolled out of view count too, in the
  // order the view's model presents them.
  QStringList out;
  for (int r = 0; r < view->model()->rowCount(); ++r) out << view->model()->index(r, c).data().toString();
  return out;
}

// A text as read, without the marks that set names apart for the bidi
// algorithm.
QString plain(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

// Gives -1 when no row has the name. Tests look rows up this way because the order follows the
// card id, which puts Seven at row 1.
int rowOf(QTableView* view, const QString& name) { return column(view, AllStudents::NameColumn).indexOf(name); }

// An item view gets its mouse events on the viewport, and visualRect() answers in viewport
// coordinates, so the points from cell() fit here unchanged.
void clickAt(QTableView* view, const QPoint& at) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at); }

QRect cell(QTableView* view, int row, int c) { return view->visualRect(view->model()->index(row, c)); }

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data only supplies rows, and the
// slot it is named after runs once per row.
class AllStudentsTest : public QObject {
  Q_OBJECT

 private slots:
  // While All Students slides in, the main screen under it shows but takes
  // no keys and no clicks; Back pressed before the slide ends gives it back
  // shown and working, and it stays shown when the slide's time is up.
  void leavingBeforeTheSlideEndsGivesTheMainScreenBack() {
    DeskUnderTest desk(threeStudents());
    QWidget* main = &desk.main();
    auto* screen = open(desk);
    // A guarded pointer, because the animation belongs to the screen and may be destroyed with it
    // before the test touches it again.
    QPointer<QPropertyAnimation> slide = screen->findChild<QPropertyAnimation*>();
    QVERIFY(slide && slide->state() == QAbstractAnimation::Running);
    QVERIFY(main->isVisible());
    QVERIFY(!main->isEnabled());
    QPointer<QWidget> closing(screen);
    screen->findChild<QToolButton*>(QStringLiteral("allStudentsBack"))->click();
    QVERIFY(!desk.window().overlay());
    QVERIFY(main->isVisible() && main->isEnabled());
    // Jumps a surviving slide to its end instead of waiting, so whatever is tied to its finish
    // happens now, after Back.
    if (slide) slide->setCurrentTime(slide->duration());
    QVERIFY(main->isVisible());
    // The overlay was gone right after the click, but the screen object may live a little longer.
    // The main screen is checked again once it is destroyed.
    QTRY_VERIFY(!closing);
    QVERIFY(main->isVisible() && main->isEnabled());
  }

  void rowsAreOrderedByIdDescendingAsText() {
    DeskUnderTest desk(threeStudents());
    auto* view = tableOf(open(desk));
    // Compared as text, "10" comes last because '1' sorts below '7' and '9'. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(column(view, AllStudents::IdColumn), (QStringList{"9", "7", "10"}));
    QCOMPARE(column(view, AllStudents::NameColumn), (QStringList{"Nine", "Seven", "Ten"}));
    QCOMPARE(view->model()->columnCount(), 10);
    QCOMPARE(view->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Assign Date"));
    QCOMPARE(plain(view->model()->index(0, AllStudents::TeachersColumn).data().toString()),
             QStringLiteral("Mr. Omar, أ. محمد"));
  }

  void typingAPhoneListsThatStudentAlone() {
    DeskUnderTest desk(threeStudents());
    auto* screen = open(desk);
    auto* view = tableOf(screen);
    QTest::keyClicks(searchOf(screen), "0110");
    QTRY_COMPARE(column(view, AllStudents::NameColumn), QStringList{"Ten"});
    // Emptying the field shows every row again.
    searchOf(screen)->clear();
    QTRY_COMPARE(view->model()->rowCount(), 3);
  }

  void searchTextIsKeptAcrossOpenings() {
    DeskUnderTest desk(threeStudents());
    auto* screen = open(desk);
    QTest::keyClicks(searchOf(screen), "Se");
    QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("allStudentsBack")), Qt::LeftButton);
    QTRY_VERIFY(!desk.window().overlay());
    // The search lives in the desk's state, not in the screen, which is how a newly opened screen
    // can start with it.
    QCOMPARE(desk.state().allStudents.search, QStringLiteral("Se"));

    screen = open(desk);
    QCOMPARE(searchOf(screen)->text(), QStringLiteral("Se"));
    // No polling here: the reopened screen must already be filtered when it appears.
    QCOMPARE(column(tableOf(screen), AllStudents::NameColumn), QStringList{"Seven"});
  }

  void deleteFromARowRemovesItAtOnceAndForGood() {
    DeskUnderTest desk(threeStudents());
    auto* view = tableOf(open(desk));
    const int row = rowOf(view, "Seven");
    // The row's buttons are located by geometry: the Actions cell's rectangle is turned into the
    // button's, and its centre is clicked.
    clickAt(view, AllStudents::deleteButtonRect(cell(view, row, AllStudents::ActionsColumn)).center());
    QTRY_COMPARE(column(view, AllStudents::NameColumn), (QStringList{"Nine", "Ten"}));
    // Asks the store through a fresh Variables, by phone, since students are keyed by phone and
    // not by card id.
    QVERIFY(!Variables().students.containsKey(ordavo::store::Key(std::string("0107"))));

    desk.window().findChild<QToolButton*>(QStringLiteral("allStudentsBack"))->click();
    QTRY_VERIFY(!desk.window().overlay());
    QCOMPARE(column(tableOf(open(desk)), AllStudents::NameColumn), (QStringList{"Nine", "Ten"}));
  }

  void deleteFromTheDialogKeepsItOpen() {
    DeskUnderTest desk(threeStudents());
    auto* screen = open(desk);
    auto* view = tableOf(screen);
    QTest::keyClicks(searchOf(screen), "T");
    QTRY_COMPARE(column(view, AllStudents::NameColumn), QStringList{"Ten"});
    clickAt(view, cell(view, 0, AllStudents::NameColumn).center());
    QDialog* dialog = nullptr;
    // The macro evaluates its expression repeatedly, so the assignment inside it searches again
    // until the dialog exists and is visible.
    QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("studentDialog"))) && dialog->isVisible());

    dialog->findChild<QPushButton*>(QStringLiteral("studentDialogDelete"))->click();
    // Ten was the only row matching the search, so deleting it leaves the table empty while its
    // dialog is still up.
    QTRY_COMPARE(view->model()->rowCount(), 0);
    QVERIFY(dialog->isVisible());
    searchOf(screen)->clear();
    // With the filter gone, Ten is still absent, so it was the deletion and not the search that
    // hid it.
    QCOMPARE(column(view, AllStudents::NameColumn), (QStringList{"Nine", "Seven"}));
  }

  void studentDialogShowsTheStudent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("parent");
    QTest::newRow("parent phone known") << "Seven" << "7" << "0107" << "0111";
    // Nine is seeded with an empty parent phone, which the dialog shows as "Unknown".
    QTest::newRow("parent phone missing") << "Nine" << "9" << "0109" << "Unknown";
  }

  void studentDialogShowsTheStudent() {
    QFETCH(QString, name);
    DeskUnderTest desk(threeStudents());
    auto* screen = open(desk);
    auto* view = tableOf(screen);
    clickAt(view, cell(view, rowOf(view, name), AllStudents::NameColumn).center());
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("studentDialog"))));
    auto value = [dialog](const char* objectName) {
      return dialog->findChild<QLabel*>(QString::fromLatin1(objectName))->text();
    };
    QCOMPARE(value("studentDialogName"), name);
    // QTEST compares with the current data row's column of that name, so only the name, needed to
    // find the row, is fetched.
    QTEST(value("studentDialogId"), "id");
    QTEST(value("studentDialogPhone"), "phone");
    QTEST(value("studentDialogParentPhone"), "parent");
    QCOMPARE(dialog->height(), 300);
  }

  void teachersButtonShowsTheTeachers() {
    DeskUnderTest desk(threeStudents());
    auto* screen = open(desk);
    auto* view = tableOf(screen);
    view->setFocus();
    // Uses the keyboard alone: Return on the current cell must open the dialog. Row 0 will do, as
    // all three students have the same teachers.
    view->setCurrentIndex(view->model()->index(0, AllStudents::TeachersColumn));
    QTest::keyClick(view, Qt::Key_Return);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("teachersDialog"))));
    QCOMPARE(plain(dialog->findChild<QLabel*>(QStringLiteral("teachersDialogText"))->text()),
             QStringLiteral("Mr. Omar, أ. محمد"));
  }

  void editFillsTheRegistrationAndClosesTheScreen_data() {
    QTest::addColumn<bool>("fromDialog");
    QTest::newRow("from the row") << false;
    QTest::newRow("from the student dialog") << true;
  }

  void editFillsTheRegistrationAndClosesTheScreen() {
    QFETCH(bool, fromDialog);
    DeskUnderTest desk(threeStudents());
    // Leaves a half-filled registration behind, to show that editing replaces its id and school
    // instead of mixing them with the student's.
    desk.state().registration.id = QStringLiteral("555");
    desk.state().registration.school = QStringLiteral("Nile School");
    auto* screen = open(desk);
    auto* view = tableOf(screen);
    const int row = rowOf(view, "Seven");
    QPointer<QDialog> dialog;
    if (fromDialog) {
      clickAt(view, cell(view, row, AllStudents::NameColumn).center());
      QTRY_VERIFY((dialog = screen->findChild<QDialog*>(QStringLiteral("studentDialog"))));
      dialog->findChild<QPushButton*>(QStringLiteral("studentDialogEdit"))->click();
    } else {
      clickAt(view, AllStudents::editButtonRect(cell(view, row, AllStudents::ActionsColumn)).center());
    }
    QTRY_VERIFY(!desk.window().overlay());
    // The pointer is null when editing from the row, and turns null if the dialog is destroyed
    // with the screen; otherwise the dialog must at least be hidden.
    QVERIFY(!dialog || !dialog->isVisible());

    const auto& r = desk.state().registration;
    QCOMPARE(r.stdName, QStringLiteral("Seven"));
    QCOMPARE(r.stdPhone, QStringLiteral("0107"));
    QCOMPARE(r.stdParrentPhone, QStringLiteral("0111"));
    QCOMPARE(r.stdParrentJob, QStringLiteral("Engineer"));
    QCOMPARE(r.stdStage, QStringLiteral("First Secondry"));
    QCOMPARE(r.stdBranch, QStringLiteral("2dby"));
    // The student's own card id and school, so saving keeps them.
    QCOMPARE(r.id, QStringLiteral("7"));
    // The seeded student has no school, so "Nile School" must give way to an empty text.
    QCOMPARE(r.school, QString());
    // Must come before the next two checks, which reach through correcting; a failed QVERIFY
    // leaves the test here.
    QVERIFY(r.correcting);
    QCOMPARE(r.correcting->original.phone, std::string("0107"));
    // The id that stood in the registration before the edit is kept aside, here 555, while the
    // registration itself now holds 7.
    QCOMPARE(r.correcting->idBefore, QStringLiteral("555"));
    QCOMPARE(desk.main().currentPage(), 4);
    // The state alone isn't enough: the visible name field must have been filled from it too.
    QCOMPARE(desk.find<QLineEdit>(QStringLiteral("studentName"))->text(), QStringLiteral("Seven"));
  }
};

ORDAVO_SCREEN_TEST_MAIN(AllStudentsTest)
#include "all_students_test.moc"
