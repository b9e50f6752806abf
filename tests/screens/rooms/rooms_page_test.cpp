/*
 * Drives the rooms page in a real window with simulated keys and clicks, then compares the widgets
 * shown, the search state and the stored rooms with what is expected. Each test starts on a desk
 * built afresh from prepare(), unless it replaces that desk to use other records. Most follow one
 * path: text typed into the search field fills the result list, a student picked there or by Enter
 * opens the room picker, and a picker line leads to the attend dialog. The helpers look widgets up
 * at each call, by object name or type, and wait for focus before sending keys.
 */
#include "screens/rooms/rooms_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QToolButton>

#include "classes/common/desk_changes.h"
#include "classes/rooms/rooms.h"
#include "generated/l10n.h"
#include "screen_fixture.h"
#include "screens/rooms/attend_dialog.h"
#include "widgets/room_card.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

// The three arguments are all plain strings, so swapping phone and card id would still compile;
// the phone later serves as the box key.
Student student(const std::string& name, const std::string& phone, const std::string& cardId) {
  Student s;
  s.name = name;
  s.phone = phone;
  s.cardId = cardId;
  return s;
}

// The attendees are card ids, not names or phones; the picker's red line for Sara depends on her
// card being among them.
Room room(const std::string& name, const std::string& price, bool started, const std::string& teacher,
          const std::string& stage, std::vector<std::string> attendees = {}) {
  Room r;
  r.name = name;
  r.stage = stage;
  r.teacher.name = teacher;
  r.price = price;
  r.started = started;
  for (auto& card : attendees) r.attendance.emplace_back(Value(card), Value(store::Map{}));
  return r;
}

// Students in box order (keys are their phones); Sara attends Room 1. Room 1
// is free and running, Room 2 priced and not started, Room 3 priced and
// running.
void prepare(Variables& v) {
  // Each student serves a case: a card number stored with a space, a name sharing "Mohamed" with
  // another, and an empty name, for which the picker shows room names in grey.
  for (const Student& s :
       {student("Mohamed Ali", "01000000001", "1001 2002"), student("Sara Mohamed", "01000000002", "3003"),
        student("", "01000000003", "9009")}) {
    v.students.put(store::Key(s.phone), Value::of(s));
  }
  // Card "77" belongs to none of the students above and stands before Sara's "3003", so her
  // attendance has to be found past the first entry.
  for (const Room& r : {room("Room 1", "0", true, "Omar", "First Primary", {"77", "3003"}),
                        room("Room 2", "50", false, "Ali", "Second Primary"),
                        room("Room 3", "40", true, "Hany", "Third Primary")}) {
    v.rooms.put(store::Key(r.name), Value::of(r));
  }
}

// How a picker line shows: "empty", or its colour and text ("red Omar
// (First Primary)"), judged from the pixels drawn.
QString describe(QWidget* line) {
  // A missing line becomes text too, so the comparison of whole lists fails with a readable
  // difference instead of a null being used.
  if (!line) return QStringLiteral("missing");
  QString text;
  if (auto* b = qobject_cast<QAbstractButton*>(line)) {
    text = b->text();
  } else if (auto* l = qobject_cast<QLabel*>(line)) {
    // A label that accepts focus gets a text that no expected row holds, so lines that cannot be
    // pressed must also stay out of the keys' way.
    if (l->focusPolicy() != Qt::NoFocus) return QStringLiteral("focusable label");
    text = l->text();
  } else {
    // The gap between two rooms is a line of its own: a bare widget of no height and without
    // children. It takes up a number, which is why the second room is "roomLine 2".
    return line->height() == 0 && line->findChildren<QWidget*>().isEmpty() ? QStringLiteral("empty")
                                                                           : QStringLiteral("unknown");
  }
  // Drawing the widget itself tests the colour that reaches the screen. The loops below use the
  // image's own size, so they also fit a scaled display.
  const QImage image = line->grab().toImage();
  const std::pair<const char*, QColor> colours[] = {{"red", QColor(0xF4, 0x43, 0x36)},
                                                    {"indigo", QColor(0x3F, 0x51, 0xB5)},
                                                    {"grey", QColor(0x9E, 0x9E, 0x9E)}};
  QString best = QStringLiteral("no colour");
  int most = 0;
  for (const auto& [name, c] : colours) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor p = image.pixelColor(x, y);
        // Adds 1 when the three channel differences sum to less than 30. For red (244, 67, 54), a
        // pixel (250, 70, 60) differs by 6 + 3 + 6 = 15 and counts; one blended halfway to white
        // differs by about 200 and does not.
        n += qAbs(p.red() - c.red()) + qAbs(p.green() - c.green()) + qAbs(p.blue() - c.blue()) < 30;
      }
    }
    // The comparison is strict, so a colour without a single matching pixel cannot win and "no
    // colour" stays; on a tie the earlier colour is kept.
    if (n > most) most = n, best = QString::fromLatin1(name);
  }
  // Red and indigo lines are expected to be buttons. A label in such a colour loses its text and
  // reads "red label", which matches no expected row, while a grey label keeps its text.
  if (qobject_cast<QAbstractButton*>(line) == nullptr && best != QStringLiteral("grey"))
    return best + " label";
  return best + " " + text;
}

}  // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after each data row
// as well, so rows share no desk. A slot ending in _data supplies the rows for the test of the
// same name.
class RoomsPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DeskUnderTest> desk_;

  QLineEdit* field() { return desk_->find<QLineEdit>(QStringLiteral("studentSearch")); }
  QListView* results() { return desk_->find<QListView>(QStringLiteral("searchResults")); }
  QLabel* startSearching() { return desk_->find<QLabel>(QStringLiteral("startSearching")); }
  // The open picker, if any.
  RoomPicker* picker() {
    // The picker is a window of its own but still a child of the desk's window, so it is found
    // here. Closed ones that linger among the children are skipped, and null means that none is
    // open.
    for (auto* p : desk_->window().findChildren<RoomPicker*>()) {
      if (p->isVisible()) return p;
    }
    return nullptr;
  }
  SearchState& state() { return desk_->state().search; }

  // Reads the model rather than the painted rows, so names scrolled out of view are included.
  QStringList resultNames() {
    QStringList names;
    for (int i = 0; i < results()->model()->rowCount(); ++i) {
      names << results()->model()->index(i, 0).data().toString();
    }
    return names;
  }

  // Sends one key press per character, so the search also passes through the shorter texts before
  // it. The field is not cleared first: text already there stays.
  void type(const QString& text) {
    field()->setFocus();
    QTest::keyClicks(field(), text);
  }

  // An item view takes its mouse events on the viewport, and visualRect() is in viewport
  // coordinates. Without scrollTo() a row out of view would put the click outside the viewport.
  void clickResult(int row) {
    const QModelIndex i = results()->model()->index(row, 0);
    results()->scrollTo(i);
    QTest::mouseClick(results()->viewport(), Qt::LeftButton, {}, results()->visualRect(i).center());
  }

  // Opens the picker for `typed`: by clicking the first result, or by Enter.
  RoomPicker* openPicker(const QString& typed, bool byEnter) {
    // The two ways also lead to different picker forms, Running by Enter and Priced by a click.
    // The result is null if no picker opened, so callers check it.
    type(typed);
    if (byEnter) {
      QTest::keyClick(field(), Qt::Key_Return);
    } else {
      clickResult(0);
    }
    return picker();
  }

  // Escape, once the picker has the keys.
  void leavePicker() {
    QVERIFY(picker());
    // Focus moves through the event loop, so it may arrive after the picker shows. An Escape sent
    // earlier would go to a widget of another window.
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == picker());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!picker());
  }

  // Works like picker(): hidden dialogs are passed over, and null means none is open.
  AttendDialog* attendDialog() {
    for (auto* d : desk_->window().findChildren<AttendDialog*>()) {
      if (d->isVisible()) return d;
    }
    return nullptr;
  }

  // A line for a room the student is not in opens the attend dialog with the
  // room's fee; Escape leaves it.
  void leaveAttendDialog(const QString& fee) {
    // The order matters: the dialog must exist before its fee is read, and must hold the focus
    // before Escape is sent to the focused widget. A failed check returns from this helper alone,
    // not from the test that called it.
    QTRY_VERIFY(attendDialog());
    QCOMPARE(attendDialog()->fee(), fee);
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == attendDialog());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!attendDialog());
  }

  // Checks the text in both the field and the state, since either could be left behind. The
  // selected student is not checked here, because callers expect that one to be kept.
  void expectReadyForNextStudent() {
    QTRY_VERIFY(!picker());
    QVERIFY(field()->text().isEmpty());
    QVERIFY(state().text.isEmpty());
    QTRY_VERIFY(field()->hasFocus());
    QVERIFY(startSearching()->isVisible());
    QVERIFY(!results()->isVisible());
  }

 private slots:
  void init() {
    desk_ = std::make_unique<DeskUnderTest>(prepare);
    desk_->window().activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks in the tests depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&desk_->window()));
    // Page 3 is where the "Rooms" destination leads; the desk opens on it, so the tests start
    // typing without navigating.
    QCOMPARE(desk_->main().currentPage(), 3);
  }
  void cleanup() { desk_.reset(); }

  // The stored card is "1001 2002", yet it is found by its digits without the space and not as
  // written. Names match on any part but with exact case: "Mohamed" begins one name and ends the
  // other.
  void typingShowsTheNamesFound_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("card id without its space") << "10012002" << QStringList{"Mohamed Ali"};
    QTest::newRow("card id with its space") << "1001 2002" << QStringList{};
    QTest::newRow("lower case") << "mohamed" << QStringList{};
    QTest::newRow("fragment in two names") << "Mohamed" << QStringList{"Mohamed Ali", "Sara Mohamed"};
    QTest::newRow("phone") << "01000000002" << QStringList{"Sara Mohamed"};
  }
  void typingShowsTheNamesFound() {
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    QVERIFY(startSearching()->isVisible());
    QCOMPARE(startSearching()->text(), qs(S::current().startSearching()));
    type(typed);
    QCOMPARE(resultNames(), names);
    // Holds for the rows that find nobody too: an empty list replaces the prompt as soon as there
    // is text.
    QVERIFY(results()->isVisible());
    QVERIFY(!startSearching()->isVisible());
    QCOMPARE(state().text, typed);
    // Typing by itself selects nobody, even when just one student is found.
    QVERIFY(state().selectedStudent.name.empty());
  }

  // Two letters need two Backspaces. It is the empty text that brings the prompt back, not an
  // empty result.
  void emptyingByHandShowsStartSearching() {
    type(QStringLiteral("Sa"));
    QVERIFY(results()->isVisible());
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClick(field(), Qt::Key_Backspace);
    QVERIFY(startSearching()->isVisible());
    QVERIFY(!results()->isVisible());
  }

  // Red marks a room whose attendance holds the student's card, as Room 1 does for Sara; indigo
  // marks the others. The way in changes the text as well: the stage stands in brackets after
  // Enter and without them after a click.
  void pickerLines_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QStringList>("lines");
    // Both ways offer the running rooms only: Room 2, priced but never
    // started, is left out, and Room 1, running at the fee "0", is offered.
    QTest::newRow("picked") << "Mohamed Ali" << false
                            << QStringList{"indigo Omar First Primary", "empty", "indigo Hany Third Primary"};
    QTest::newRow("enter") << "Mohamed Ali" << true
                           << QStringList{"indigo Omar (First Primary)", "empty",
                                          "indigo Hany (Third Primary)"};
    QTest::newRow("attended, enter") << "3003" << true
                                     << QStringList{"red Omar (First Primary)", "empty",
                                                    "indigo Hany (Third Primary)"};
    QTest::newRow("empty name, enter")
        << "9009" << true << QStringList{"grey Room 1", "empty", "grey Room 3"};
    QTest::newRow("empty name, picked")
        << "9009" << false << QStringList{"grey Room 1", "empty", "grey Room 3"};
  }
  void pickerLines() {
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, lines);
    RoomPicker* p = openPicker(typed, byEnter);
    QVERIFY(p);
    QTRY_VERIFY(p->isVisible());
    QCOMPARE(p->form(), byEnter ? PickerForm::Running : PickerForm::Priced);
    QStringList shown;
    // The index counts the gaps too, so two rooms make three lines, 0 to 2.
    for (int i = 0; i < lines.size(); ++i)
      shown << describe(p->findChild<QWidget*>(QStringLiteral("roomLine %1").arg(i)));
    QCOMPARE(shown, lines);
    // With three lines expected, "roomLine 3" must not exist; otherwise a picker offering an extra
    // room would pass.
    QVERIFY(!p->findChild<QWidget*>(QStringLiteral("roomLine %1").arg(lines.size())));
  }

  // Several students found by name: Enter picks none of them but hands the
  // keys to the list, where Enter picks the one chosen.
  void enterWithSeveralNamesGoesToTheList() {
    type(QStringLiteral("Mohamed"));
    QTest::keyClick(field(), Qt::Key_Return);
    QVERIFY(!picker());
    QTRY_VERIFY(results()->hasFocus());
    QCOMPARE(results()->currentIndex().row(), 0);
    QVERIFY(state().selectedStudent.name.empty());
    QCOMPARE(resultNames(), (QStringList{"Mohamed Ali", "Sara Mohamed"}));
    // The list starts on row 0, so one Down reaches row 1, Sara, and the Enter after it picks her.
    QTest::keyClick(results(), Qt::Key_Down);
    QTest::keyClick(results(), Qt::Key_Return);
    QVERIFY(picker());
    QCOMPARE(state().selectedStudent.name, "Sara Mohamed");
  }

  // A name found alone, or a card id or phone, goes straight to the picker,
  // even when names holding the same text were found before it.
  void enterWithOneSureStudentOpensThePicker_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected");
    QTest::newRow("one name") << "Sara" << "Sara Mohamed";
    QTest::newRow("card id") << "3003" << "Sara Mohamed";
    QTest::newRow("phone") << "01000000001" << "Mohamed Ali";
  }
  void enterWithOneSureStudentOpensThePicker() {
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    RoomPicker* p = openPicker(typed, true);
    QVERIFY(p);
    QCOMPARE(p->form(), PickerForm::Running);
    QCOMPARE(qs(state().selectedStudent.name), selected);
  }

  // An empty field would match every name; Enter there picks nobody.
  void enterOnAnEmptyFieldPicksNobody() {
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Return);
    // No waiting is needed: where Enter does open a picker, the other tests find it directly after
    // the key press.
    QVERIFY(!picker());
    QVERIFY(state().selectedStudent.name.empty());
  }

  // The full card number does find Mohamed Ali, so the first Enter opens a picker, which is left
  // again. The case of nothing found begins with the Backspace further down.
  void enterWithNothingFoundOpensNothing() {
    type(QStringLiteral("10012002"));
    QTest::keyClick(field(), Qt::Key_Return);
    leavePicker();
    QTRY_VERIFY(field()->hasFocus());
    QCOMPARE(field()->text(), "10012002");  // leaving the picker keeps the search

    // "1001200" is one digit short of the card number and matches nobody. Enter is pressed twice
    // to show that repeating it opens nothing either, and the student picked before must be gone
    // from the state.
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_VERIFY(!picker());
    QTest::keyClick(field(), Qt::Key_Return);
    QVERIFY(!picker());
    QVERIFY(state().searchResults.empty());
    QVERIFY(state().selectedStudent.name.empty());
  }

  // Card number, Enter, then the picker by keys alone.
  void keyboardOnly_data() {
    QTest::addColumn<QList<Qt::Key>>("keys");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("enter") << QList<Qt::Key>{Qt::Key_Return} << "roomLine 0";
    QTest::newRow("space") << QList<Qt::Key>{Qt::Key_Space} << "roomLine 0";
    QTest::newRow("down, enter") << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Return} << "roomLine 2";
    QTest::newRow("down, down, up, space")
        << QList<Qt::Key>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Space} << "roomLine 0";
    QTest::newRow("tab, enter") << QList<Qt::Key>{Qt::Key_Tab, Qt::Key_Return} << "roomLine 2";
  }
  void keyboardOnly() {
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(QString, pressed);
    type(QStringLiteral("10012002"));
    QTest::keyClick(field(), Qt::Key_Return);
    QPointer<RoomPicker> p = picker();
    QVERIFY(p);
    // The first line gets the focus without a key press, but maybe not at once. The check for a
    // null focus widget covers the moment while focus passes between windows.
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 QStringLiteral("roomLine 0"));
    // All keys but the last move the focus, each sent to the widget that holds it by then; the
    // last one presses the line. With a single key the loop does nothing.
    for (int i = 0; i < keys.size() - 1; ++i) QTest::keyClick(QApplication::focusWidget(), keys[i]);
    QCOMPARE(QApplication::focusWidget()->objectName(), pressed);
    QTest::keyClick(QApplication::focusWidget(), keys.last());
    leaveAttendDialog(pressed == "roomLine 0" ? "0" : "40");
    expectReadyForNextStudent();
    QCOMPARE(state().selectedStudent.name, "Mohamed Ali");  // the student stays selected
  }

  // The first Down only moves the focus from the field into the list, on row 0; the second reaches
  // Sara. Picking in the list gives the Priced form, as a click does, unlike Enter in the field.
  void resultsByKeyboard() {
    type(QStringLiteral("Mohamed"));
    QTest::keyClick(field(), Qt::Key_Down);
    QTRY_VERIFY(results()->hasFocus());
    QTest::keyClick(results(), Qt::Key_Down);
    QTest::keyClick(results(), Qt::Key_Return);
    QVERIFY(picker());
    QCOMPARE(picker()->form(), PickerForm::Priced);
    QCOMPARE(state().selectedStudent.name, "Sara Mohamed");
  }

  void clickingALineMakesReadyForTheNextStudent() {
    RoomPicker* p = openPicker(QStringLiteral("Sara"), false);
    QVERIFY(p);
    auto* line = p->findChild<QAbstractButton*>(QStringLiteral("roomLine 2"));
    QVERIFY(line);
    QTest::mouseClick(line, Qt::LeftButton);
    leaveAttendDialog("40");
    expectReadyForNextStudent();
    QCOMPARE(state().selectedStudent.name, "Sara Mohamed");
  }

  // Row 1 for "Mohamed" is Sara. Escape leaves the search as it was, so text, results and
  // selection are all there to be kept while page 4 is shown.
  void stateKeptAcrossPageSwitches() {
    type(QStringLiteral("Mohamed"));
    clickResult(1);
    leavePicker();

    QTest::mouseClick(desk_->find<QToolButton>(QStringLiteral("destination Add Student")), Qt::LeftButton);
    QCOMPARE(desk_->main().currentPage(), 4);
    QVERIFY(!field()->isVisible());
    QTest::mouseClick(desk_->find<QToolButton>(QStringLiteral("destination Rooms")), Qt::LeftButton);
    QCOMPARE(desk_->main().currentPage(), 3);

    QCOMPARE(field()->text(), "Mohamed");
    QVERIFY(results()->isVisible());
    QCOMPARE(resultNames(), (QStringList{"Mohamed Ali", "Sara Mohamed"}));
    QCOMPARE(state().selectedStudent.name, "Sara Mohamed");
    QTRY_VERIFY(field()->hasFocus());
  }

  void gridHoldsTheRoomsThenTheAddTile() {
    auto* grid = desk_->find<TileGrid>(QStringLiteral("roomGrid"));
    QVERIFY(grid);
    // Three rooms and the add tile make four cells.
    QCOMPARE(grid->cellCount(), 4);
    QStringList cards;
    for (RoomCard* card : grid->findChildren<RoomCard*>()) cards << qs(card->roomName());
    QCOMPARE(cards, (QStringList{"Room 1", "Room 2", "Room 3"}));
    auto* add = grid->findChild<QAbstractButton*>(QStringLiteral("addTile"));
    QVERIFY(add);
    QCOMPARE(add->text(), qs(S::current().addRoom()));
  }

  // The grid and the picker count the rooms as people do; the keys stay as
  // they were stored.
  void roomsInNaturalOrder_data() {
    // Runs of digits compare as numbers: plain text order would put "Room 10" before "Room 2".
    // "Room 02" counts as 2 and case is ignored, so it falls between "Room 1" and "room 3". When
    // the numbers are equal, the text after them decides, as with "Room 2 A" and "Room 2 B".
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("numbers") << QStringList{"Room 10", "Room 2", "Room 1"}
                             << QStringList{"Room 1", "Room 2", "Room 10"};
    QTest::newRow("names without numbers") << QStringList{"Room 10", "Lab", "Room 2", "Hall"}
                                           << QStringList{"Hall", "Lab", "Room 2", "Room 10"};
    QTest::newRow("leading zero, other case") << QStringList{"room 3", "Room 02", "Room 1", "Room 12"}
                                              << QStringList{"Room 1", "Room 02", "room 3", "Room 12"};
    QTest::newRow("a number inside") << QStringList{"Room 2 B", "Room 10 A", "Room 2 A"}
                                     << QStringList{"Room 2 A", "Room 2 B", "Room 10 A"};
    QTest::newRow("Arabic digits") << QStringList{"قاعة ١٠", "قاعة ٩"} << QStringList{"قاعة ٩", "قاعة ١٠"};
  }
  void roomsInNaturalOrder() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    // The old desk goes first; assigning alone would build the new one while the old one still
    // existed.
    desk_.reset();
    desk_ = std::make_unique<DeskUnderTest>([&stored](Variables& v) {
      v.students.put(store::Key(std::string("01000000003")), Value::of(student("", "01000000003", "9009")));
      for (const QString& name : stored) {
        // Every room is priced and running, so the picker offers them all and its list can be
        // compared with the grid's.
        const Room r = room(u8(name), "50", true, "Omar", "First Primary");
        v.rooms.put(store::Key(r.name), Value::of(r));
      }
    });
    auto* grid = desk_->find<TileGrid>(QStringLiteral("roomGrid"));
    QStringList cards;
    for (RoomCard* card : grid->findChildren<RoomCard*>()) cards << qs(card->roomName());
    QCOMPARE(cards, shown);
    // Laid out in that order too: along the first row in the reading
    // direction, then the next.
    const int reading = grid->isRightToLeft() ? -1 : 1;
    for (int i = 1; i < shown.size(); ++i) {
      const QWidget* before = grid->findChild<QWidget*>("roomCard " + shown[i - 1]);
      const QWidget* after = grid->findChild<QWidget*>("roomCard " + shown[i]);
      // In a right-to-left layout the next card lies further left: from x 300 to x 100 gives -1 *
      // (100 - 300) = 200, which is above 0. The check is retried because positions may settle
      // after the cards are made.
      QTRY_VERIFY(before->y() < after->y() || (before->y() == after->y() && reading * (after->x() - before->x()) > 0));
    }
    for (const QString& name : stored) QVERIFY2(storedRoom(u8(name)), qPrintable(name));

    // A student without a name sees the rooms' names in the picker.
    RoomPicker* p = openPicker(QStringLiteral("9009"), true);
    QVERIFY(p);
    QTRY_VERIFY(p->isVisible());
    QList<QLabel*> lines;
    // Gaps carry a "roomLine" name too but are not labels, so this search leaves them out.
    for (QLabel* l : p->findChildren<QLabel*>()) {
      if (l->objectName().startsWith(QLatin1String("roomLine "))) lines << l;
    }
    // The order of child widgets need not be the order on screen, so the lines are sorted by
    // height before comparing.
    std::sort(lines.begin(), lines.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList picked;
    for (QLabel* l : lines) picked << l->text();
    QCOMPARE(picked, shown);
  }

  // The grid follows what the services store while the page shows, whoever
  // asked for it; a page out of view is drawn anew when it shows again.
  void theGridFollowsTheServices() {
    auto* grid = desk_->find<TileGrid>(QStringLiteral("roomGrid"));
    QCOMPARE(grid->cellCount(), 4);
    deleteRoom("Room 2");
    QCOMPARE(grid->cellCount(), 3);
    // Looks for a card that is not explicitly hidden, since a replaced one may remain a child for
    // a while. isHidden(), unlike isVisible(), does not depend on whether the page around the card
    // is shown.
    auto shown = [grid](const QString& name) {
      for (RoomCard* c : grid->findChildren<RoomCard*>("roomCard " + name))
        if (!c->isHidden()) return true;
      return false;
    };
    QVERIFY(!shown(QStringLiteral("Room 2")));
    // The room is made while page 0 is in front, so the count of 4 after returning, three left
    // plus one, shows that the page caught up.
    desk_->main().selectPage(0);
    const Room added = createRoom();
    desk_->main().selectPage(3);
    QCOMPARE(grid->cellCount(), 4);
    QVERIFY(shown(qs(added.name)));
  }

  // A session that starts or ends makes only its room's card again: the
  // other cards stay the very widgets they were.
  void onlyTheRoomThatStartsOrEndsIsDrawnAgain() {
    auto* grid = desk_->find<TileGrid>(QStringLiteral("roomGrid"));
    auto card = [grid](const char* name) -> RoomCard* {
      for (RoomCard* c : grid->findChildren<RoomCard*>(QStringLiteral("roomCard ") + QLatin1String(name)))
        if (!c->isHidden()) return c;
      return nullptr;
    };
    // These addresses are kept to tell a reused card from a remade one, which could look exactly
    // the same.
    RoomCard* one = card("Room 1");
    RoomCard* two = card("Room 2");
    RoomCard* three = card("Room 3");
    QVERIFY(one && two && three);
    QVERIFY(three->findChild<QWidget*>(QStringLiteral("endSession")));
    const Room ended = room("Room 3", "40", false, "Hany", "Third Primary");
    // The record goes straight into the box instead of through a service, so the change is
    // announced by hand with tell(). Apart from the started flag, it repeats what prepare() gave
    // Room 3's visible fields.
    Variables().rooms.put(store::Key(ended.name), Value::of(ended));
    DeskChanges::tell(Change::Rooms);
    // A different address proves that the card was made again, and its start button, where an end
    // button was before, proves that it was drawn from the new record.
    QTRY_VERIFY(card("Room 3") && card("Room 3") != three);
    QVERIFY(card("Room 3")->findChild<QWidget*>(QStringLiteral("startSession")));
    QCOMPARE(card("Room 1"), one);
    QCOMPARE(card("Room 2"), two);
    QCOMPARE(grid->cellCount(), 4);
  }

  // A new center: no rooms at all. The grid still ends with "Add Room",
  // which makes Room 1, then Room 2.
  void anEmptyRoomsBoxOffersTheAddTile() {
    desk_.reset();
    // Without a prepare function no rooms are put in; the next line confirms that before the grid
    // is judged.
    desk_ = std::make_unique<DeskUnderTest>();
    QCOMPARE(Variables().rooms.length(), 0u);
    auto* grid = desk_->find<TileGrid>(QStringLiteral("roomGrid"));
    QVERIFY(grid);
    QCOMPARE(grid->cellCount(), 1);
    // The tile shown now (one replaced by a redraw lingers hidden a moment).
    auto addTile = [grid]() -> QAbstractButton* {
      for (auto* b : grid->findChildren<QAbstractButton*>(QStringLiteral("addTile")))
        if (!b->isHidden()) return b;
      return nullptr;
    };
    QVERIFY(addTile());
    QTRY_VERIFY(addTile()->isVisible());
    // A tile squeezed to almost nothing would still count as a cell, so its size is checked before
    // it is clicked.
    QVERIFY(addTile()->width() > 100 && addTile()->height() > 50);
    QTest::mouseClick(addTile(), Qt::LeftButton);
    QTRY_COMPARE(grid->cellCount(), 2);
    QVERIFY(storedRoom("Room 1"));
    QVERIFY(grid->findChild<RoomCard*>(QStringLiteral("roomCard Room 1")));
    QVERIFY(addTile());
    // The tile is looked up again because the redraw after the first click may have replaced it; a
    // pointer kept from before could be the hidden one.
    QTest::mouseClick(addTile(), Qt::LeftButton);
    QTRY_COMPARE(grid->cellCount(), 3);
    QVERIFY(storedRoom("Room 2"));
  }
};

// The Q_OBJECT class is defined in this .cpp, so its generated moc code has to be included here,
// after the class.
ORDAVO_SCREEN_TEST_MAIN(RoomsPageTest)
#include "rooms_page_test.moc"
