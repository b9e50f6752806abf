// The screens on the desk's real screen sizes: what must show without
// scrolling, what must not overlap, where the keyboard goes, and that a
// message never stands in the way of the next click.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include "generated/stages.h"
#include "screen_fixture.h"
#include "screens/rooms/rooms_page.h"
#include "screens/students/all_students.h"
#include "widgets/grade_card.h"
#include "widgets/outlined_box.h"
#include "widgets/subject_card.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

// Eight students whose names hold "Omar", each with a card id.
void eightOmars(Variables& v) {
  // Phones run from 0100 to 0107 and card ids from 1000 to 1007. The phone is the store key, so
  // all eight must differ for eight records to remain. addStudentShowsTheWholeForm fetches the
  // student stored under 0100, so that phone has to stay in the set.
  for (int n = 0; n < 8; ++n) {
    Student s;
    s.name = "Omar " + std::to_string(n);
    s.phone = "010" + std::to_string(n);
    s.cardId = std::to_string(1000 + n);
    s.stage = "Third Secondry";
    s.parrentPhone = "0155";
    s.assignDate = "01-09-2026";
    s.parrentJob = "Engineer";
    s.branch = "2dby";
    v.students.put(store::Key(s.phone), Value::of(s));
  }
}

// A center as the desk has it: eight subjects, three teachers with long
// names, seven rooms.
void aFullCenter(Variables& v) {
  // dialogsShowEverything expects exactly eight subject tiles in the Add Teacher dialog. Adding or
  // dropping a subject here means changing that count as well.
  for (const char* subject : {"Arabic", "English", "French", "German", "Math", "Physics", "Chemistry", "Geography"}) {
    v.mainSubjects.add(Value(subject));
  }
  for (const char* name : {"Mohamed Abd El Rahman", "Ahmed Mostafa Kamal", "Sara Ibrahim"}) {
    Teacher t;
    t.name = name;
    v.teachers.put(store::Key(std::string(name)), Value::of(t));
  }
  // The rooms are named "Room 1" to "Room 7", and the tests find their tiles by these names. The
  // odd ones (1, 3, 5 and 7) are started and the even ones are not, so tiles in both states are
  // laid out together.
  for (int n = 1; n <= 7; ++n) {
    Room r;
    r.name = "Room " + std::to_string(n);
    r.price = "50";
    r.centerPercentage = "10";
    r.started = n % 2 == 1;
    r.teacher.name = "Sara Ibrahim";
    r.stage = "Third Prep";
    v.rooms.put(store::Key(r.name), Value::of(r));
  }
}

// `w`'s rectangle in `in`'s coordinates.
QRect rectIn(const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }

// The first candidate that shows, or nullptr when none does. Several widgets may share one object
// name, such as "addTile", so a search by name alone could return one that is hidden at the
// moment.
QWidget* visible(const QList<QWidget*>& candidates) {
  for (QWidget* w : candidates) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

// Looks among the window's children of type T with this object name and skips the hidden ones. It
// returns nullptr while none shows, so a caller can repeat it inside QTRY_VERIFY until a dialog
// opens, or until it has closed.
template <class T>
T* shownChild(DeskUnderTest& desk, const QString& name) {
  for (T* w : desk.window().findChildren<T*>(name)) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

// Whether the whole of `w` shows: no widget between it and its window cuts
// any of it off (a scroll area's viewport, a frame), and, in a dialog, the
// dialog lies inside the desk's window.
bool shownWhole(const QWidget* w, const QWidget* desk) {
  // isVisible() is true even for a widget scrolled out of view or cut by its parent, so it only
  // rules out hidden widgets. The rectangles below settle the rest.
  if (!w->isVisible()) return false;
  // Each ancestor is tested in its own coordinates, since any one of them may do the cutting. A
  // tile 40 high at y 700 of a scroll area's content fits that content, but fails at a viewport
  // 720 high, because it ends at 740.
  for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    if (!a->rect().contains(rectIn(w, a))) return false;
    // A dialog can have a parent widget, yet it is a window of its own and its parent does not
    // clip it. The walk therefore ends at the first window, after testing that window's own
    // rectangle.
    if (a->isWindow()) break;
  }
  // A dialog and the desk are separate windows with separate coordinates, so the last test
  // compares both on the screen.
  const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
  return QRect(desk->mapToGlobal(QPoint(0, 0)), desk->size()).contains(global);
}

// Lets the window take its new size and the pages lay themselves out.
void resizeWindow(DeskUnderTest& desk, QSize size) {
  desk.window().resize(size);
  // A window system may apply a resize some time after the call, so the new size is waited for
  // before anything is measured.
  QTRY_COMPARE(desk.window().size(), size);
  QApplication::processEvents();
}

// Shared rows for the tests that vary only in window size. The column has to exist before any row
// is added, so a test with rows of its own calls this first and appends them afterwards. The
// second size is the first with 40 pixels less height.
void addSizes() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("1366x768") << QSize(1366, 768);
  QTest::newRow("1366x768 less a taskbar") << QSize(1366, 728);
  QTest::newRow("1920x1080") << QSize(1920, 1080);
}

}  // namespace

// Qt Test runs each private slot as a test, and calls the slot of the same name ending in _data
// beforehand to fill its table of rows. Every test builds its own DeskUnderTest, and the tests
// that need records pass a function that fills the store, so nothing on the screen carries over
// from one to the next.
class DeskLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // -------------------------------------------------------------- sizes
  void addStudentShowsTheWholeForm_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("correcting");
    for (const QSize size : {QSize(1366, 768), QSize(1366, 728), QSize(1920, 1080)}) {
      // Three sizes, each with and without a correction, give six rows, named for example
      // "1366x728" and "1366x728, correcting a student".
      for (bool correcting : {false, true}) {
        const QString row = QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height())
                                .arg(correcting ? QStringLiteral(", correcting a student") : QString());
        QTest::newRow(qPrintable(row)) << size << correcting;
      }
    }
  }
  void addStudentShowsTheWholeForm() {
    QFETCH(QSize, size);
    QFETCH(bool, correcting);
    DeskUnderTest desk(eightOmars);
    resizeWindow(desk, size);
    if (correcting) {
      // The form then shows whose record it is, above the fields.
      startCorrection(desk.state().registration,
                      *Variables().students.get(store::Key(std::string("0100"))).record<Student>());
    }
    desk.main().selectPage(4);
    // The banner takes room above the fields, so the correcting rows are the tighter case. The
    // comparison also makes sure it stays hidden when a new student is entered.
    QCOMPARE(desk.find<QWidget>(QStringLiteral("editBanner"))->isVisible(), correcting);
    auto* scroll = desk.find<QScrollArea>(QStringLiteral("registrationScroll"));
    // A maximum of 0 means the scroll bar has no range: the whole form fits the viewport. The
    // layout may still be settling after the page change, so the value is waited for.
    QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
    const QRect viewport = scroll->viewport()->rect();
    QList<QWidget*> shownFirst;
    for (const char* name : {"studentName", "studentPhone", "parentPhone", "parentJob", "school", "stage",
                             "selectTeacher", "cardId", "activate"}) {
      QWidget* w = desk.find<QWidget>(QString::fromLatin1(name));
      QVERIFY2(w && w->isVisible(), name);
      QVERIFY2(viewport.contains(rectIn(w, scroll->viewport())), name);
      shownFirst << w;
    }
    // "Show All" floats over the page without covering any of them.
    auto* showAll = desk.find<QPushButton>(QStringLiteral("showAll"));
    // The button and the fields have different parents, so both are mapped to the page that holds
    // them all before they are compared.
    QWidget* page = showAll->parentWidget();
    QVERIFY(page->rect().contains(rectIn(showAll, page)));
    for (QWidget* w : shownFirst) QVERIFY2(!rectIn(showAll, page).intersects(rectIn(w, page)), qPrintable(w->objectName()));
  }

  // Each dialog shows all it asks for without scrolling.
  void dialogsShowEverything_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("dialogName");
    QTest::addColumn<QStringList>("shown");
    // These are object names that the test looks up inside the dialog. A name that finds nothing
    // fails the row, so renaming one of these widgets means changing it here too.
    const QStringList teacherDialog{"teacherName", "addTeacher"};  // and every tile, below
    const QStringList bookDialog{"bookTitle", "bookPrice", "bookQuantity", "centerPercentage",
                                 "teacherList", "stageList", "addBook"};
    for (const QSize size : {QSize(1366, 768), QSize(1366, 728), QSize(1920, 1080)}) {
      const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
      QTest::newRow(qPrintable("Add Teacher, " + at)) << size << 1 << "addTeacherDialog" << teacherDialog;
      QTest::newRow(qPrintable("Add Book, " + at)) << size << 0 << "addBookDialog" << bookDialog;
    }
  }
  void dialogsShowEverything() {
    QFETCH(QSize, size);
    QFETCH(int, page);
    QFETCH(QString, dialogName);
    QFETCH(QStringList, shown);
    DeskUnderTest desk(aFullCenter);
    resizeWindow(desk, size);
    desk.main().selectPage(page);
    // The add tile is picked by visibility, because the search covers the whole window and not
    // just the page selected above.
    QTest::mouseClick(static_cast<QPushButton*>(visible(
                          desk.window().findChildren<QWidget*>(QStringLiteral("addTile")))),
                      Qt::LeftButton);
    QDialog* dialog = nullptr;
    // The inner parentheses let the assignment stand as a condition within the macro. It is
    // repeated until the dialog shows, and the pointer is then kept for the checks below.
    QTRY_VERIFY((dialog = shownChild<QDialog>(desk, dialogName)));
    QApplication::processEvents();
    QList<QWidget*> all;
    for (const QString& name : shown) {
      auto* w = dialog->findChild<QWidget*>(name);
      QVERIFY2(w, qPrintable(name));
      all << w;
    }
    for (auto* tile : dialog->findChildren<SelectableCard*>()) all << tile;  // stages and subjects
    // The loop over the tiles would pass just as well with no tiles at all. Counting them proves
    // that there is one for each stage and one for each of the eight subjects in aFullCenter.
    if (dialogName == QLatin1String("addTeacherDialog")) {
      QCOMPARE(dialog->findChildren<GradeCard*>().size(), static_cast<qsizetype>(kStages.size()));
      QCOMPARE(dialog->findChildren<SubjectCard*>().size(), 8);
    }
    for (QWidget* w : all) QTRY_VERIFY2(shownWhole(w, &desk.window()), qPrintable(w->objectName()));
    // Widgets can all be in view while an area still scrolls over empty space, so the scroll
    // ranges are checked separately.
    for (auto* scroll : dialog->findChildren<QScrollArea*>()) QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
  }

  // With nothing typed, the room tiles take the page below the search: two
  // rows of them show whole.
  void roomsShowTwoRowsWithAnEmptySearch_data() { addSizes(); }
  void roomsShowTwoRowsWithAnEmptySearch() {
    QFETCH(QSize, size);
    DeskUnderTest desk(aFullCenter);
    resizeWindow(desk, size);
    QVERIFY(desk.find<QLineEdit>(QStringLiteral("studentSearch"))->text().isEmpty());
    auto* grid = desk.find<QScrollArea>(QStringLiteral("roomGrid"));
    // Six of the seven rooms make up the two rows. The seventh is left out, as it may lie further
    // down the grid.
    for (int n = 1; n <= 6; ++n) {
      const QString name = QStringLiteral("roomCard Room %1").arg(n);
      QTRY_VERIFY2(shownWhole(grid->findChild<QWidget*>(name), &desk.window()), qPrintable(name));
      QVERIFY(grid->viewport()->rect().contains(rectIn(grid->findChild<QWidget*>(name), grid->viewport())));
    }
    // Typing brings the results back, five in view, the tiles below them.
    QTest::keyClicks(desk.find<QLineEdit>(QStringLiteral("studentSearch")), QStringLiteral("x"));
    auto* list = desk.find<QListView>(QStringLiteral("searchResults"));
    QTRY_VERIFY(list->isVisible());
    // aFullCenter stores no students, so "x" finds nobody; the list must keep the height of five
    // rows even with no result to show. The cast is needed because rowHeight() belongs to
    // StudentResultList, not to QListView.
    QTRY_VERIFY(list->height() >= 5 * static_cast<StudentResultList*>(list)->rowHeight());
    QTRY_VERIFY2(!rectIn(list, &desk.window()).intersects(rectIn(grid, &desk.window())),
                 qPrintable(QStringLiteral("list %1, grid %2")
                                .arg(QVariant(rectIn(list, &desk.window())).toString(),
                                     QVariant(rectIn(grid, &desk.window())).toString())));
  }

  void loginShowsEveryField_data() { addSizes(); }
  void loginShowsEveryField() {
    QFETCH(QSize, size);
    DeskUnderTest desk;
    resizeWindow(desk, size);
    desk.window().openLogin();
    QTRY_VERIFY(desk.find<QWidget>(QStringLiteral("registerButton")));
    QApplication::processEvents();
    for (const char* name : {"signInUsername", "signInPassword", "loginButton", "newUsername", "newPassword",
                             "adminPassword", "registerButton"}) {
      QWidget* w = desk.find<QWidget>(QString::fromLatin1(name));
      QTRY_VERIFY2(desk.window().rect().contains(rectIn(w, &desk.window())), name);
    }
  }

  void roomsResultsShowFiveNamesAtOnce_data() { addSizes(); }
  void roomsResultsShowFiveNamesAtOnce() {
    QFETCH(QSize, size);
    DeskUnderTest desk(eightOmars);
    resizeWindow(desk, size);
    auto* field = desk.find<QLineEdit>(QStringLiteral("studentSearch"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Omar"));
    auto* list = desk.find<QListView>(QStringLiteral("searchResults"));
    // All eight names hold "Omar". The count is compared without waiting, so the search has to be
    // finished by the time the typed keys have been handled.
    QCOMPARE(list->model()->rowCount(), 8);
    // visualRect() is already in viewport coordinates, so it can be compared directly. A row half
    // cut off at the bottom edge fails, and the row number is printed.
    for (int row = 0; row < 5; ++row) {
      QTRY_VERIFY2(list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0))),
                   qPrintable(QString::number(row)));
    }
    // The room tiles keep the rest of the page.
    QWidget* grid = desk.find<QWidget>(QStringLiteral("roomGrid"));
    QVERIFY(!rectIn(list, &desk.window()).intersects(rectIn(grid, &desk.window())));
    QVERIFY(grid->height() >= 250);
  }

  void allStudentsHeadersKeepApart_data() {
    // addSizes() creates the column, so it must come before the extra row. The smallest size the
    // window allows is where the headers have the least room.
    addSizes();
    QTest::newRow("smallest window") << QSize(AppWindow::kMinWidth, AppWindow::kMinHeight);
  }
  void allStudentsHeadersKeepApart() {
    QFETCH(QSize, size);
    DeskUnderTest desk(eightOmars);
    resizeWindow(desk, size);
    desk.window().openAllStudents();
    auto* view = desk.window().overlay()->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    QHeaderView* header = view->horizontalHeader();
    QTRY_COMPARE(header->length(), header->viewport()->width());  // no column hides past the edge
    QFont bold = view->font();
    bold.setPixelSize(18);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int c = 0; c < AllStudents::ColumnCount; ++c) {
      const QString text = view->model()->headerData(c, Qt::Horizontal).toString();
      // The header texts are measured in the view's font, made bold at 18 pixels, and each column
      // needs 16 pixels beyond its text. A text 90 pixels wide thus asks for a column of at least
      // 106.
      QVERIFY2(header->sectionSize(c) >= metrics.horizontalAdvance(text) + 16, qPrintable(text));
    }
  }

  // -------------------------------------------------------------- fields
  void fieldIconsShowWhole() {
    DeskUnderTest desk;
    resizeWindow(desk, QSize(1366, 768));
    desk.main().selectPage(4);
    QList<OutlinedBox*> boxes = desk.window().findChildren<OutlinedBox*>();
    desk.main().selectPage(1);
    QTest::mouseClick(static_cast<QPushButton*>(visible(
                          desk.window().findChildren<QWidget*>(QStringLiteral("addTile")))),
                      Qt::LeftButton);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownChild<QDialog>(desk, QStringLiteral("addTeacherDialog"))));
    QApplication::processEvents();
    boxes += dialog->findChildren<OutlinedBox*>();
    QVERIFY(boxes.size() >= 6);
    for (OutlinedBox* box : boxes) {
      if (!box->isVisible()) continue;
      auto* label = box->findChild<QLabel*>(QStringLiteral("outlineLabel"));
      auto* icon = box->findChild<QLabel*>(QStringLiteral("leadingIcon"));
      QVERIFY(label && icon);
      // Both rectangles are taken in the box's coordinates. The label must not run over the icon,
      // and the icon must lie wholly inside the drawn frame.
      QVERIFY2(!rectIn(label, box).intersects(rectIn(icon, box)), qPrintable(label->text()));
      QVERIFY2(rectIn(box->frame(), box).contains(rectIn(icon, box)), qPrintable(label->text()));
    }
  }

  // Tab goes from field to field; the clear buttons are for the mouse.
  void tabGoesFromFieldToField() {
    DeskUnderTest desk;
    desk.main().selectPage(4);
    desk.window().activateWindow();
    // focusWidget() gives nullptr while no window of the program is active, and the keys below are
    // sent to whatever it returns.
    QVERIFY(QTest::qWaitForWindowActive(&desk.window()));
    desk.find<QLineEdit>(QStringLiteral("studentName"))->setFocus();
    QStringList visited;
    // The focus widget is asked for again at each step, because every Tab moves it. Starting from
    // studentName, a clear button that took the focus would turn up in the list and break the
    // expected order.
    for (int n = 0; n < 5; ++n) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"studentPhone", "parentPhone", "parentJob", "school", "stage"}));
    auto* clear = desk.find<QToolButton>(QStringLiteral("clear studentName"));
    QCOMPARE(clear->focusPolicy(), Qt::NoFocus);
    QVERIFY(!clear->accessibleName().isEmpty());
  }

  // -------------------------------------------------------------- covering
  void keysStayOnAllStudents() {
    DeskUnderTest desk(eightOmars);
    desk.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&desk.window()));
    desk.window().openAllStudents();
    QWidget* overlay = desk.window().overlay();
    QTRY_VERIFY(!desk.main().isVisible());  // hidden once covered
    QTRY_VERIFY(QApplication::focusWidget() && overlay->isAncestorOf(QApplication::focusWidget()));
    // Twenty Tabs are sent, and the focus is checked after each one, so a failure names the very
    // widget outside the overlay that received it.
    for (int n = 0; n < 20; ++n) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(overlay->isAncestorOf(QApplication::focusWidget()),
               qPrintable(QApplication::focusWidget()->objectName()));
    }
    QTest::mouseClick(overlay->findChild<QToolButton*>(QStringLiteral("allStudentsBack")), Qt::LeftButton);
    QTRY_VERIFY(!desk.window().overlay());
    QVERIFY(desk.main().isVisible() && desk.main().isEnabled());
    // Once the overlay has gone, the keyboard has to come back to the search field of the page
    // below, so the user can type on without a click.
    QTRY_COMPARE(QApplication::focusWidget(), desk.find<QWidget>(QStringLiteral("studentSearch")));
  }

  void keysStayInADialog() {
    DeskUnderTest desk;
    desk.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&desk.window()));
    desk.main().selectPage(1);
    QTest::mouseClick(static_cast<QPushButton*>(visible(
                          desk.window().findChildren<QWidget*>(QStringLiteral("addTile")))),
                      Qt::LeftButton);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownChild<QDialog>(desk, QStringLiteral("addTeacherDialog"))));
    // The first Tab goes to the focused widget, so the dialog must already hold the focus.
    // Otherwise the key would land in the window behind it.
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog);
    for (int n = 0; n < 30; ++n) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(QApplication::focusWidget()->window() == dialog, qPrintable(QApplication::focusWidget()->objectName()));
    }
    // The key goes to the focused field. When the field leaves Escape unhandled, it travels up to
    // the dialog, and QDialog rejects itself on it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!shownChild<QDialog>(desk, QStringLiteral("addTeacherDialog")));
  }

  // -------------------------------------------------------------- messages
  // A click on a button the message bar lies over reaches the button.
  void messageBarLetsClicksThrough_data() {
    // The value is the button's object name, and the test also uses it to choose which effect of
    // the click to wait for.
    QTest::addColumn<QString>("button");
    QTest::newRow("Activate") << "activate";
    QTest::newRow("Show All") << "showAll";
  }
  void messageBarLetsClicksThrough() {
    QFETCH(QString, button);
    DeskUnderTest desk;
    resizeWindow(desk, QSize(1366, 768));
    desk.main().selectPage(4);
    auto* target = desk.find<QPushButton>(button);
    // A long message wraps over several lines: the bar reaches the button.
    desk.window().showFailure(QStringLiteral("The data folder cannot be written. ").repeated(30));
    MessageBar& bar = desk.window().messageBar();
    // The part of the button that the bar covers. Its centre is a point that lies on both, which
    // is where the click has to go; if they did not overlap, the click would prove nothing.
    const QRect under = rectIn(target, &desk.window()).intersected(bar.geometry());
    QVERIFY2(!under.isEmpty(), "the bar does not reach the button");

    // The click is sent to the native window, so Qt itself decides which widget lies under the
    // point. Sent to the button directly, it would arrive even if the bar were blocking it.
    QTest::mouseClick(desk.window().windowHandle(), Qt::LeftButton, {}, under.center());
    if (button == QLatin1String("activate")) {
      QTRY_COMPARE(bar.text(), QStringLiteral("Please select stage"));  // no stage chosen
    } else {
      QTRY_VERIFY(desk.window().overlay());
    }
  }
};

// The test class is declared in this source file and not in a header, so its moc output has to be
// included here; without it the class's meta-object would be undefined at link time.
ORDAVO_SCREEN_TEST_MAIN(DeskLayoutTest)
#include "desk_layout_test.moc"
