// The room screen and the marks screen on the real screens, opened from a
// room card; messages go to a gateway on 127.0.0.1.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

#include "../../classes/local_gateway.h"
#include "classes/rooms/rooms.h"
#include "classes/rooms/session_entries.h"
#include "classes/rooms/session_workbooks.h"
#include "generated/l10n.h"
#include "rooms_desk.h"
#include "screen_fixture.h"
#include "screens/rooms/attend_dialog.h"
#include "screens/rooms/marks_screen.h"
#include "screens/rooms/room_screen.h"
#include "widgets/message_bar.h"
#include "widgets/room_card.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;
using ordavo::testing::LocalGateway;

namespace {

// Drives the screens that open from a room card with real clicks and keys, and checks what follows
// in the labels and tables, in the stored room and today's history, and in the messages that reach
// the local gateway. The helpers build plain records, prepare stores them, and init opens a desk
// on them before each test, so a test may change what is stored. The usual path is openScreen,
// then submit for typed input, then stored() to read the room back. Slides, focus changes and
// messages need the event loop, so their results are awaited with the QTRY macros before plain
// comparisons follow.
Student student(const std::string& name, const std::string& phone, const std::string& cardId) {
  Student s;
  s.name = name;
  s.phone = phone;
  // The parent's number is the student's last eight digits behind 011: 01000000002 gives
  // 01100000002, the value blocksAndTable expects in the information dialog. A phone needs at
  // least three characters here, or substr throws.
  s.parrentPhone = "011" + phone.substr(3);
  s.stage = "Third Prep";
  s.cardId = cardId;
  s.school = Value("Nasr");
  s.delayed = false;
  s.delayedAmount = "0";
  return s;
}

// Builds one attendance as a room stores it: the whole student record inside, and prices and mark
// as text. The amounts are taken as given, so the caller must make mr and center fit the price, as
// in 70.0 + 30 = 100.
Value entry(const Student& s, const std::string& price, const std::string& note, const std::string& mr,
            const std::string& center) {
  return Value(store::Map{{Value("student"), Value::of(s)}, {Value("price"), Value(price)},
                          {Value("mark"), Value("0")}, {Value("Note"), Value(note)},
                          {Value("centerPrice"), Value(center)}, {Value("mrPrice"), Value(mr)}});
}

// Omar and Mona attend Room 1 from the start, while Sami and Omar Said are stored students in no
// room. Omar Said shares Omar's first name on purpose: marksFromTheKeyboard searches for "Omar"
// and must find only the one who attends.
const Student kOmar = student("Omar", "01000000001", "1001");
const Student kMona = student("Mona", "01000000002", "1002");
const Student kSami = student("Sami", "01000000003", "1003");
const Student kOmarSaid = student("Omar Said", "01000000004", "1004");

// Teacher A; Room 1 (A, Third Prep, 100/30) with Omar and Mona at the room's
// fee; Room 2 (A, 60/20) with nobody.
void prepare(Variables& v) {
  Teacher a;
  a.name = "A";
  // The count of 2 agrees with the two attendances given to Room 1 below; keep them in step when
  // adding an entry.
  a.stageCounts = {{"Third Prep", 2}};
  a.sessions = StringList{};
  v.teachers.put(store::Key("A"), Value::of(a));
  for (const Student& s : {kOmar, kMona, kSami, kOmarSaid}) v.students.put(store::Key(s.phone), Value::of(s));
  Room r;
  r.name = "Room 1";
  r.stage = "Third Prep";
  r.teacher = a;
  r.price = "100";
  r.centerPercentage = "30";
  r.attendCount = "2.0";
  // The stored totals stay at 0 although the entries add up to 140 and 60. The sums blocksAndTable
  // expects can therefore come only from the entries.
  r.mrTotal = "0";
  r.centerTotal = "0";
  r.started = true;
  r.attendance = {{Value("1001"), entry(kOmar, "100", "", "70.0", "30")},
                  {Value("1002"), entry(kMona, "100", "", "70.0", "30")}};
  v.rooms.put(store::Key(r.name), Value::of(r));
  // A copy of Room 1, so stage, teacher and the started flag carry over. Attendance and its count
  // have to be reset, or Room 2 would open with Omar and Mona in it.
  Room second = r;
  second.name = "Room 2";
  second.price = "60";
  second.centerPercentage = "20";
  second.attendance.clear();
  second.attendCount = "0";
  v.rooms.put(store::Key(second.name), Value::of(second));
}

}  // namespace

class RoomScreenTest : public QObject, public ordavo::testing::RoomsDesk {
  Q_OBJECT

  QString text(QWidget* parent, const char* name) { return parent->findChild<QLabel*>(name)->text(); }

  // The room screen of `room`, opened with the card's open button.
  RoomScreen* openScreen(const QString& room = QStringLiteral("Room 1")) {
    // Cards replaced by a redraw can still be found for a while, hidden, under the same object
    // name. Hidden ones are passed over so that the click reaches the card on show.
    RoomCard* card = nullptr;
    for (RoomCard* c : desk_->window().findChildren<RoomCard*>(QStringLiteral("roomCard ") + room)) {
      if (!c->isHidden()) card = c;
    }
    if (!card) return nullptr;
    QTest::mouseClick(card->findChild<QPushButton*>("openTable"), Qt::LeftButton);
    RoomScreen* screen = nullptr;
    // A QTRY macro leaves its function with a bare return when it fails, which does not compile in
    // a function returning a pointer; hence the void lambdas. The name is compared too, because
    // the screen of a room left just before may still be found.
    [&] { QTRY_VERIFY((screen = visible<RoomScreen>()) && screen->room().name == u8(room)); }();
    // The screen fills the window only at the end of its slide, so callers get one that has come
    // to rest.
    [&] { QTRY_VERIFY(screen->geometry() == desk_->window().rect()); }();
    [&] { QTRY_VERIFY(!desk_->main().isVisible()); }();  // covered: the keys cannot reach it
    return screen;
  }
  QLineEdit* search(RoomScreen* s) { return s->findChild<QLineEdit*>("roomSearch"); }
  // Types as the desk does and ends with Enter, without waiting for the outcome. The caller must
  // await what it expects: a dialog, a changed table or a message.
  void submit(RoomScreen* s, const QString& typed) {
    search(s)->setFocus();
    QTest::keyClicks(search(s), typed);
    QTest::keyClick(search(s), Qt::Key_Return);
  }
  // Reads one column from top to bottom, so a comparison with a list checks the number and order
  // of rows as well as their texts.
  QStringList column(RoomScreen* s, int c) {
    auto* table = s->findChild<QTableWidget*>("roomTable");
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, c)->text();
    return out;
  }

 private slots:
  void init() { openDesk(prepare); }
  void cleanup() { closeDesk(); }

  // Back pressed before the screen has slid all the way in (a quick desk,
  // within 300 ms): what lay under it is given back and stays shown when
  // the slide's time is up.
  void leavingBeforeTheSlideEndsKeepsWhatWasUnder_data() {
    // Each row runs the test once, on a desk of its own, since init and cleanup surround every
    // row.
    QTest::addColumn<bool>("marks");
    QTest::newRow("room screen over the rooms") << false;
    QTest::newRow("marks screen over the room screen") << true;
  }
  void leavingBeforeTheSlideEndsKeepsWhatWasUnder() {
    QFETCH(bool, marks);
    QWidget* under = &desk_->main();
    QWidget* over = nullptr;
    // In both cases the upper screen is fetched without waiting. A QTRY here would run the event
    // loop and could let the slide end before the test reaches its point.
    if (marks) {
      RoomScreen* s = openScreen();
      QVERIFY(s);
      QTest::mouseClick(s->findChild<QPushButton*>("openMarks"), Qt::LeftButton);
      over = visible<MarksScreen>();
      under = s;
    } else {
      // The card is clicked directly because openScreen returns only after the slide has ended.
      QTest::mouseClick(desk_->window().findChild<RoomCard*>("roomCard Room 1")->findChild<QPushButton*>("openTable"),
                        Qt::LeftButton);
      over = visible<RoomScreen>();
    }
    QVERIFY(over);
    // Guarded pointers, because closing the screen may delete the animation along with it; the
    // later step on the slide is taken only while it still exists.
    QPointer<QPropertyAnimation> slide = over->findChild<QPropertyAnimation*>();
    // Without a running slide the rest would pass without testing the early return, so that is
    // required first.
    QVERIFY(slide && slide->state() == QAbstractAnimation::Running);
    QPointer<QWidget> closing(over);
    over->findChild<QAbstractButton*>(marks ? "marksScreenBack" : "roomScreenBack")->click();
    QVERIFY(under->isVisible());
    // The slide's time runs out before the closed screen is gone.
    if (slide) slide->setCurrentTime(slide->duration());
    QVERIFY(under->isVisible());
    // Waits until the closed screen is really deleted, then looks once more: its destruction must
    // not hide the screen underneath either.
    QTRY_VERIFY(!closing);
    QVERIFY(under->isVisible());
  }

  void blocksAndTable() {
    RoomScreen* s = openScreen();
    QVERIFY(s);
    const S cat = S::current();
    // Sums over the two entries: 100 + 100 = 200.0, 70 + 70 = 140.0 for the teacher and 30 + 30 =
    // 60.0 for the center.
    QCOMPARE(text(s, "feeTotal"), qs(cat.total()) + " : 200.0 EGP");
    QCOMPARE(text(s, "mrTotal"), qs(cat.mr()) + " : 140.0 EGP");
    QCOMPARE(text(s, "centerTotal"), qs(cat.center()) + " : 60.0 EGP");
    QCOMPARE(text(s, "attendanceCount"), qs(cat.total()) + ": 2");
    QCOMPARE(text(s, "stageLine"), QStringLiteral("Third Prep With A"));
    QCOMPARE(column(s, 0), (QStringList{"1001", "1002"}));
    QCOMPARE(column(s, 1), (QStringList{"Omar", "Mona"}));
    QTRY_VERIFY(search(s)->hasFocus());

    // The information button of a row.
    s->findChild<QAbstractButton*>("information 1")->click();
    QTRY_VERIFY(visible<CardDialog>());
    QCOMPARE(visible<CardDialog>()->findChild<QLabel*>("informationValue 2")->text(), QStringLiteral("01000000002"));
    QCOMPARE(visible<CardDialog>()->findChild<QLabel*>("informationValue 3")->text(), QStringLiteral("01100000002"));
    QTest::keyClick(visible<CardDialog>(), Qt::Key_Escape);
    QTRY_VERIFY(!visible<CardDialog>());

    s->goBack();
    QTRY_VERIFY(desk_->main().isVisible());
    QTRY_VERIFY(!visible<RoomScreen>());
    // Leaving the screen must switch dropping off again; droppingAWorkbook shows it on while the
    // screen is open.
    QVERIFY(!desk_->state().roomScreen.dropEnabled);
  }

  void anEmptyRoom() {
    RoomScreen* s = openScreen(QStringLiteral("Room 2"));
    QVERIFY(s);
    // With no entries the sums read "0", not the "200.0" form that added prices take.
    QCOMPARE(text(s, "feeTotal"), qs(S::current().total()) + " : 0 EGP");
    QCOMPARE(text(s, "mrTotal"), qs(S::current().mr()) + " : 0 EGP");
  }

  void aTwinCountsOnce() {
    Room r = stored();
    // Added behind the others, so the twin is the third row. Its shares raise the center to 30 +
    // 30 + 10 = 70.0 and the teacher to 70 + 70 + 50 = 190.0, and the note is counted once.
    r.attendance.emplace_back(Value("1003"), entry(kSami, "60", std::string(kNoteTwin), "50", "10"));
    updateRoom(r);
    RoomScreen* s = openScreen();
    QCOMPARE(text(s, "centerTotal"), qs(S::current().center()) + " : 70.0 EGP");
    QCOMPARE(text(s, "mrTotal"), qs(S::current().mr()) + " : 190.0 EGP");
    QCOMPARE(text(s, "noteCount 2"), qs(kNoteTwin) + ": 1");
    QCOMPARE(column(s, 4), (QStringList{"", "", qs(kNoteTwin)}));
    // Walked again after an attendance: still one twin.
    submit(s, QStringLiteral("1004"));
    QTRY_VERIFY(visible<AttendDialog>());
    QTRY_VERIFY(focused() && focused()->objectName() == "attendFee");
    // Omar Said attends at the room's own fee, without a note. The entries are gone through again,
    // and a count that was added to instead of started afresh would now read 2.
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!visible<AttendDialog>());
    QCOMPARE(text(s, "noteCount 2"), qs(kNoteTwin) + ": 1");
  }

  // The card id of an attending student gives the attendance back.
  void aCardIdInTheRoomGivesBack() {
    RoomScreen* s = openScreen();
    submit(s, QStringLiteral("1002"));
    QTRY_COMPARE(column(s, 0), (QStringList{"1001"}));
    // A card id acts at once, with no dialog, whereas a phone number opens one for the same
    // student, as aPhoneInTheRoomAttendsAgain shows.
    QVERIFY(!visible<AttendDialog>());
    QCOMPARE(stored().attendCount, "1.0");
    QCOMPARE(stored().attendance.size(), 1u);
    QVERIFY(search(s)->text().isEmpty());
    QTRY_VERIFY(search(s)->hasFocus());
    const HistoryPack h = *Variables().todayhistory.values().at(0).record<HistoryPack>();
    QCOMPARE(h.category, "Return Attend From Room");
    // From this screen the history line carries the full fee of 100, not the center's 30. Giving
    // back from the picker on the Rooms page records the center's share instead.
    QCOMPARE(h.price, "100");
    QTRY_COMPARE(gateway_->targets().size(), 1u);
    QVERIFY(gateway_->messages()[0].find("رجع حجزه من  حصة مستر A") != std::string::npos);
  }

  // A phone of an attending student opens the dialog; attending again
  // replaces the entry and counts one more.
  void aPhoneInTheRoomAttendsAgain() {
    RoomScreen* s = openScreen();
    submit(s, QStringLiteral("01000000001"));
    QTRY_VERIFY(visible<AttendDialog>());
    QCOMPARE(visible<AttendDialog>()->fee(), QStringLiteral("100"));
    QTRY_VERIFY(focused() && focused()->objectName() == "attendFee");
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!visible<AttendDialog>());
    QTRY_VERIFY(search(s)->hasFocus());
    // Two entries but a count of 3.0: the second attendance replaces Omar's entry under card id
    // 1001 and still adds one to the 2.0 stored before. The count is thus not the number of
    // entries.
    QCOMPARE(stored().attendance.size(), 2u);
    QCOMPARE(stored().attendCount, "3.0");
    const Room room = stored();  // the entry lives in it
    const Value* e = attendanceEntry(room, "1001");
    QVERIFY(e);
    QCOMPARE(entryText(*e, "parent").value(), "01100000001");
    QCOMPARE(Variables().todayhistory.values().at(0).record<HistoryPack>()->price, "100");
  }

  void feesAndTheSpecialForm() {
    RoomScreen* s = openScreen();
    submit(s, QStringLiteral("1003"));
    QTRY_VERIFY(visible<AttendDialog>());
    AttendDialog* dialog = visible<AttendDialog>();
    auto* fee = dialog->findChild<QLineEdit*>("attendFee");
    // A fee with a fraction is refused in red and the dialog stays open, so the same field can be
    // corrected to 80.
    fee->setText(QStringLiteral("12.5"));
    QTest::keyClick(fee, Qt::Key_Return);
    QTRY_VERIFY(bar()->isVisible());
    QCOMPARE(bar()->text(), QStringLiteral("Enter Valid Number"));
    fee->setText(QStringLiteral("80"));
    QTest::keyClick(fee, Qt::Key_Return);
    // 80 is a valid number but not the room's 100, so Enter opens the special form instead of
    // storing the attendance.
    QTRY_VERIFY(dialog->findChild<QWidget*>("specialForm")->isVisible());
    QCOMPARE(dialog->findChild<QComboBox*>("attendNote")->count(), 3);
    QTest::mouseClick(dialog->findChild<QPushButton*>("attendAdd"), Qt::LeftButton);
    QTRY_VERIFY(!visible<AttendDialog>());
    const Room room = stored();  // the entry lives in it
    const Value* e = attendanceEntry(room, "1003");
    QVERIFY(e);
    QCOMPARE(entryText(*e, "price").value(), "80");
    // Add was pressed with the note left as offered and both share fields untouched: blank shares
    // are stored as "0" while the fee of 80 is kept.
    QCOMPARE(entryText(*e, "mrPrice").value(), "0");
    QCOMPARE(entryText(*e, "centerPrice").value(), "0");
    QCOMPARE(entryText(*e, "Note").value(), std::string(kNoteAdministration));
  }

  void droppingAWorkbook() {
    // The center's workbook of another session: Sami's phone in the third
    // column and his fee in the eleventh. It also lists Omar Said, a student
    // of the teacher who did not come ("false", no price): he is no
    // attendance and pays nothing.
    Student absent = kOmarSaid;
    // He has to be stored as the teacher's student before the export below, because sessionLines
    // lists him as absent from what is stored then.
    absent.teachers = {"A"};
    Variables().students.put(store::Key(absent.phone), Value::of(absent));
    Room other = stored();
    other.attendance = {{Value("1003"), entry(kSami, "90", "", "60.0", "30")}};
    exportCenterExcell(sessionLines(other), "Other", other, work_->path());
    RoomScreen* s = openScreen();
    QVERIFY(desk_->state().roomScreen.dropEnabled);
    QVERIFY(s->acceptDrops());
    const QString path = work_->path() + "/Center Other.xlsx";
    // The events keep only a pointer to this object, so it has to outlive both the drag and the
    // drop.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &enter);
    QVERIFY(s->dragging());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &drop);
    QVERIFY(!s->dragging());
    QCOMPARE(s->droppedNames(), QStringList{"Center Other.xlsx"});
    QTRY_COMPARE(column(s, 0), (QStringList{"1001", "1002", "1003"}));
    QCOMPARE(text(s, "feeTotal"), qs(S::current().total()) + " : 290.0 EGP");
    QCOMPARE(text(s, "centerTotal"), qs(S::current().center()) + " : 90.0 EGP");  // at the room's share
    QCOMPARE(stored().attendance.size(), 3u);
    // Three entries, yet the count remains 2.0 and today's history stays empty: an import adds
    // attendances without recording them as taken at the desk.
    QCOMPARE(stored().attendCount, "2.0");
    QVERIFY(Variables().todayhistory.length() == 0);

    // A file that is not a workbook changes nothing.
    QFile notes(work_->path() + "/notes.xlsx");
    // Plain text under an .xlsx name, so the refusal has to come from reading the content and not
    // from the file's ending.
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("Omar, 01000000001\n");
    notes.close();
    s->importWorkbook(notes.fileName());
    QTRY_COMPARE(bar()->kind(), MessageBar::Kind::Failure);
    QCOMPARE(stored().attendance.size(), 3u);
  }

  // The marks: card id, Enter, mark, Enter, with the keyboard alone.
  void marksFromTheKeyboard() {
    RoomScreen* s = openScreen();
    QTest::mouseClick(s->findChild<QPushButton*>("openMarks"), Qt::LeftButton);
    MarksScreen* marks = nullptr;
    // Waits for the full size as well, since the room screen is hidden only once the marks screen
    // covers it.
    QTRY_VERIFY((marks = visible<MarksScreen>()) && marks->geometry() == desk_->window().rect());
    QTRY_VERIFY(!s->isVisible());
    QCOMPARE(marks->findChild<QLabel*>("marksScreenTitle")->text(), QStringLiteral("Room 1 marks with A"));
    auto* full = marks->findChild<QLineEdit*>("fullMark");
    auto* find = marks->findChild<QLineEdit*>("marksSearch");
    // The full mark goes in first because it becomes part of each stored mark: 17 typed against 20
    // is stored as "17/20".
    QTest::keyClicks(full, QStringLiteral("20"));
    find->setFocus();
    QTest::keyClicks(find, QStringLiteral("1002"));
    QTest::keyClick(find, Qt::Key_Return);
    QTRY_VERIFY(focused() && focused()->objectName() == "mark 1002");
    QTest::keyClicks(focused(), QStringLiteral("17"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(find->hasFocus());
    QVERIFY(find->text().isEmpty());
    // stored() returns a temporary that lives until the comparison is over, so the entry may be
    // used in place. To keep the pointer for longer, hold the room in a variable first.
    QCOMPARE(entryText(*attendanceEntry(stored(), "1002"), "mark").value(), "17/20");
    QTRY_COMPARE(gateway_->targets().size(), 1u);
    const std::string sent = gateway_->messages()[0];
    // "(17/20)" is seven characters long; the length is checked first so that the subtraction
    // cannot wrap around.
    QVERIFY(sent.size() > 7 && sent.substr(sent.size() - 7) == "(17/20)");
    QCOMPARE(marks->markField("1002")->text(), QStringLiteral("17/20"));

    // The field shows 17/20; typing 18 stores 18/20.
    QTest::keyClicks(find, QStringLiteral("Mona"));
    QTest::keyClick(find, Qt::Key_Return);
    QTRY_VERIFY(focused() && focused()->objectName() == "mark 1002");
    QCOMPARE(qobject_cast<QLineEdit*>(focused())->text(), QStringLiteral("17/20"));
    QTest::keyClicks(focused(), QStringLiteral("18"));  // the mark is selected: typing replaces it
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_COMPARE(entryText(*attendanceEntry(stored(), "1002"), "mark").value(), "18/20");

    // Students who are not in the room are not listed.
    QTest::keyClicks(find, QStringLiteral("Omar"));
    // Both Omar and Omar Said match the typed name, but only 1001 attends Room 1; for 1004 there
    // is no field at all.
    QVERIFY(marks->markField("1001"));
    QVERIFY(!marks->markField("1004"));

    // Back on the room screen the marks show; the marks screen of another
    // room keeps the full mark and the search.
    marks->findChild<QAbstractButton*>("marksScreenBack")->click();
    QTRY_VERIFY(s->isVisible());
    QTRY_COMPARE(column(s, 3), (QStringList{"0", "18/20"}));
    s->goBack();
    QTRY_VERIFY(desk_->main().isVisible());
    RoomScreen* second = openScreen(QStringLiteral("Room 2"));
    QTest::mouseClick(second->findChild<QPushButton*>("openMarks"), Qt::LeftButton);
    QTRY_VERIFY(visible<MarksScreen>() && visible<MarksScreen>()->room().name == "Room 2");
    // The full mark and the search text outlive the screen they were typed on: the new screen for
    // Room 2 starts with 20 and "Omar".
    QCOMPARE(visible<MarksScreen>()->findChild<QLineEdit*>("fullMark")->text(), QStringLiteral("20"));
    QCOMPARE(visible<MarksScreen>()->findChild<QLineEdit*>("marksSearch")->text(), QStringLiteral("Omar"));
  }
};

// The .moc file is included after the class because a Q_OBJECT class declared in a .cpp file needs
// its generated code in the same translation unit.
ORDAVO_SCREEN_TEST_MAIN(RoomScreenTest)
#include "room_screen_test.moc"
