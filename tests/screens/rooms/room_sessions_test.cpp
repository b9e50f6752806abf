// The Rooms page's sessions on the real screens: room cards, starting and
// ending sessions, attending from the keyboard, giving back, and the
// private/American dialog; messages go to a gateway on 127.0.0.1.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <QDirIterator>
#include <map>

#include "../classes/local_gateway.h"
#include "../store/test_support.h"
#include "classes/common/clock.h"
#include "classes/rooms/rooms.h"
#include "classes/rooms/session_entries.h"
#include "generated/l10n.h"
#include "rooms_desk.h"
#include "screen_fixture.h"
#include "classes/rooms/owing.h"
#include "screens/export/owing_dialog.h"
#include "screens/rooms/attend_dialog.h"
#include "screens/rooms/room_screen.h"
#include "screens/rooms/rooms_page.h"
#include "widgets/message_bar.h"
#include "widgets/room_card.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;
using ordavo::testing::LocalGateway;

namespace {

// Plays a day at the desk on the Rooms page: starting sessions, attending and giving back, ending
// sessions, deferring and settling fees, and booking a private lesson. Input goes through real
// widgets, mostly by keyboard, and each outcome is read from the message bar, the stored records,
// the written workbooks or the local gateway. The helpers build on one another: openAttendDialog
// walks from the search field through the room picker, attendWithNote continues through the
// special form, and expectReadyForNextStudent checks that the desk is back at its start. That last
// state is needed before another student is entered, since keys go to whatever has the focus.
Student student(const std::string& name, const std::string& phone, const std::string& cardId,
                const std::string& parent, bool owing = false) {
  Student s;
  s.name = name;
  s.phone = phone;
  s.parrentPhone = parent;
  s.stage = "Third Prep";
  s.cardId = cardId;
  s.school = Value("Nasr");
  // The flag and the amount are set together: an owing student has 100 to pay, the others "0".
  s.delayed = owing;
  s.delayedAmount = owing ? "100" : "0";
  return s;
}

Teacher teacher(const std::string& name) {
  Teacher t;
  t.name = name;
  t.grades = {"Third Prep"};
  // Starts at 0, so the first attendance in Third Prep must bring it to 1.
  t.stageCounts = {{"Third Prep", 0}};
  t.sessions = StringList{};
  return t;
}

Room running(const std::string& name, const Teacher& t, const std::string& price, const std::string& share) {
  Room r;
  r.name = name;
  r.stage = "Third Prep";
  r.teacher = t;
  r.price = price;
  // Despite its name the field works as an amount and not a percentage: with a fee of 50 and a
  // share of 20 the tests expect 20 for the center and 30.0 for the teacher, where 20 percent
  // would be 10.
  r.centerPercentage = share;
  r.attendCount = "0";
  r.mrTotal = "0";
  r.centerTotal = "0";
  r.started = true;
  return r;
}

// Teachers A and B; Omar, Mona (owing 100) and Sami; Room 1 (A, 50/20) and
// Room 2 (B, 60/10) running, Mona in Room 2; Room 3 free.
void prepare(Variables& v) {
  for (const Teacher& t : {teacher("A"), teacher("B")}) v.teachers.put(store::Key(t.name), Value::of(t));
  // Kept in a variable because she is needed twice: as a stored student and inside the attendance
  // of Room 2.
  const Student mona = student("Mona", "01000000002", "1002", "01100000002", true);
  for (const Student& s : {student("Omar", "01000000001", "1001", "01100000001"), mona,
                           student("Sami", "01000000003", "1003", "01100000003")})
    v.students.put(store::Key(s.phone), Value::of(s));
  Room second = running("Room 2", teacher("B"), "60", "10");
  // Her shares follow from 60/10: 10 to the center and 50.0 to the teacher. Giving this entry back
  // is expected to record the 10.
  second.attendance.emplace_back(
      Value("1002"), Value(store::Map{{Value("student"), Value::of(mona)}, {Value("price"), Value("60")},
                                      {Value("mark"), Value("0")}, {Value("Note"), Value("")},
                                      {Value("centerPrice"), Value("10")}, {Value("mrPrice"), Value("50.0")}}));
  second.attendCount = "1.0";
  // A free room has neither teacher nor stage and is not started; its number fields still hold "0"
  // as text.
  Room free;
  free.name = "Room 3";
  free.price = "0";
  free.attendCount = "0";
  free.centerPercentage = "0";
  free.mrTotal = "0";
  free.centerTotal = "0";
  for (const Room& r : {running("Room 1", teacher("A"), "50", "20"), second, free})
    v.rooms.put(store::Key(r.name), Value::of(r));
}

// The day as it appears in workbook names and as the key of the daily total, so the tests can look
// up both with the same text.
QString today() { return Clock::dayMonthYear(QDateTime::currentDateTime()); }

}  // namespace

class RoomSessionsTest : public QObject, public ordavo::testing::RoomsDesk {
  Q_OBJECT

  QLineEdit* field() { return desk_->find<QLineEdit>(QStringLiteral("studentSearch")); }
  // The card shown now (cards replaced by a redraw linger hidden a moment).
  RoomCard* card(const QString& name) {
    for (RoomCard* c : desk_->window().findChildren<RoomCard*>(QStringLiteral("roomCard ") + name)) {
      if (!c->isHidden()) return c;
    }
    return nullptr;
  }
  // Returns a copy, or an empty Teacher when the name is not stored, so a caller comparing fields
  // needs no null check.
  Teacher storedTeacher(const std::string& name) {
    const Value* t = Variables().teachers.find(store::Key(name));
    return t && t->record<Teacher>() ? *t->record<Teacher>() : Teacher{};
  }
  // Today's history as copies, in the order the box lists its entries; later changes to the store
  // do not show in a list already taken.
  std::vector<HistoryPack> ledger() {
    std::vector<HistoryPack> out;
    for (const auto& [k, e] : Variables().todayhistory.entries()) out.push_back(*e.value.record<HistoryPack>());
    return out;
  }
  void expectBar(const QString& text, MessageBar::Kind kind) {
    // Only the bar's appearance is awaited; text and kind are compared at once. With an earlier
    // message still on show, the new one must already be set when this is called.
    QTRY_VERIFY(bar()->isVisible());
    QCOMPARE(bar()->text(), text);
    QCOMPARE(bar()->kind(), kind);
  }
  void expectReadyForNextStudent() {
    // The dialog has to be gone first, because the search field gets the keys back only after it
    // closes.
    QTRY_VERIFY(!visible<AttendDialog>());
    QVERIFY(field()->text().isEmpty());
    QTRY_VERIFY(field()->hasFocus());
  }
  // Types into whatever has the keys, as a scanner or the desk would.
  void keys(const QString& text) { QTest::keyClicks(focused(), text); }
  void key(Qt::Key k) { QTest::keyClick(focused(), k); }

  // Card id, Enter, the room's line, Enter: the attend dialog for `line`
  // (counted from the first line, `first`).
  AttendDialog* openAttendDialog(const QString& cardId, int line, const QString& first = QStringLiteral("roomLine 0")) {
    field()->setFocus();
    QTest::keyClicks(field(), cardId);
    QTest::keyClick(field(), Qt::Key_Return);
    // A bare return from a failing QTRY macro would not compile in a function returning a pointer,
    // so each wait sits in a void lambda.
    [&] { QTRY_VERIFY(visible<RoomPicker>()); }();
    // The first line is not always "roomLine 0": lines keep the number of their room, so with Room
    // 2 running alone the picker starts at "roomLine 1". Keys pressed before that line has the
    // focus would go elsewhere.
    [&] { QTRY_COMPARE(focused() ? focused()->objectName() : QString(), first); }();
    // `line` counts presses of Down from the first line shown: with three rooms running, 2 leads
    // to Room 3.
    for (int i = 0; i < line; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return);
    [&] { QTRY_VERIFY(visible<AttendDialog>()); }();
    // Callers press Enter right after this returns, so the fee field must already have the keys.
    [&] { QTRY_VERIFY(focused() && focused()->objectName() == "attendFee"); }();
    return visible<AttendDialog>();
  }

  // Card id to the room's line, a fee other than the room's, `note` in the
  // special form and Add.
  void attendWithNote(const QString& cardId, int line, const QString& fee, std::string_view note,
                      const QString& first = QStringLiteral("roomLine 0")) {
    AttendDialog* dialog = openAttendDialog(cardId, line, first);
    auto* typed = dialog->findChild<QLineEdit*>("attendFee");
    // The fee must differ from the room's own. An equal one would be accepted by Enter at once and
    // the special form would never open.
    typed->setText(fee);
    typed->setFocus();
    key(Qt::Key_Return);
    QTRY_VERIFY(dialog->findChild<QWidget*>("specialForm")->isVisible());
    auto* notes = dialog->findChild<QComboBox*>("attendNote");
    // The note is found by its text, so its place in the list does not matter; the text must be
    // one that the list offers.
    notes->setCurrentIndex(notes->findText(qs(note)));
    QTest::mouseClick(dialog->findChild<QPushButton*>("attendAdd"), Qt::LeftButton);
    expectReadyForNextStudent();
  }
  // The room's table opened from its card and closed again: the walk.
  void openAndCloseTable(const QString& room) {
    QTRY_VERIFY(card(room));
    QTest::mouseClick(card(room)->findChild<QPushButton*>("openTable"), Qt::LeftButton);
    // Opening the table makes the app go through the room's attendances. Tests call this
    // repeatedly to see that doing so changes no debt twice.
    QTRY_VERIFY(visible<RoomScreen>());
    visible<RoomScreen>()->goBack();
    QTRY_VERIFY(!visible<RoomScreen>());
    QTRY_VERIFY(desk_->main().isVisible());
  }
  void endSession(const QString& room) {
    QTRY_VERIFY(card(room));
    QTest::mouseClick(card(room)->findChild<QPushButton*>("endSession"), Qt::LeftButton);
    // The teacher's name is read after the click, so it relies on an ended room keeping its
    // teacher. The stage is spelled out because ending puts it back to "First Secondry", as
    // endingASession checks.
    expectBar(room + QStringLiteral(" ") + qs(storedRoom(u8(room))->teacher.name) + QStringLiteral(" Third Prep ") +
                  today() + QStringLiteral(".xlsx Saved"),
              MessageBar::Kind::Success);
  }
  int remindersTo(const std::string& phone) {
    // The reminder text is looked up in Arabic whatever the desk's language, and matched as part
    // of a message. The phone must be in the form the gateway sees, such as 201100000001.
    const std::string text(S::catalogueText(Language::Arabic, S::Key::owedReminder));
    int n = 0;
    for (std::size_t i = 0; i < gateway_->messages().size(); ++i)
      n += gateway_->phones()[i] == phone && gateway_->messages()[i].find(text) != std::string::npos;
    return n;
  }

 private slots:
  void init() { openDesk(prepare); }
  void cleanup() { closeDesk(); }

  // The desk's whole path from the keyboard: a scanner types the card id and
  // Enter, Enter on the room, Enter on the fee, and the search is ready for
  // the next student.
  void attendingFromTheKeyboardAlone() {
    openAttendDialog(QStringLiteral("1001"), 0);
    QCOMPARE(visible<AttendDialog>()->fee(), QStringLiteral("50"));
    key(Qt::Key_Return);
    expectReadyForNextStudent();

    const Room r = stored("Room 1");
    QCOMPARE(r.attendCount, "1.0");
    const Value* entry = attendanceEntry(r, "1001");
    QVERIFY(entry);
    QCOMPARE(entryText(*entry, "price").value(), "50");
    // The teacher's part is computed as 50 - 20 and so reads "30.0", while the center's "20" is
    // the room's share as it was typed.
    QCOMPARE(entryText(*entry, "mrPrice").value(), "30.0");
    QCOMPARE(entryText(*entry, "centerPrice").value(), "20");
    QCOMPARE(ledger().size(), 1u);
    // An attendance from the Rooms page puts the center's 20 in the history, not the fee of 50.
    QCOMPARE(ledger()[0].price, "20");
    QCOMPARE(storedRoom("Room 1")->teacher.stageCounts, (StageCounts{{"Third Prep", 1}}));
    QTRY_COMPARE(card("Room 1")->findChild<QLabel*>("roomStudents")->text(),
                 qs(S::current().studentsCount()) + ": 1");
    QTRY_COMPARE(gateway_->targets().size(), 1u);
    // The parent's 01100000001 with a 2 in front: the gateway gets the number with its country
    // code.
    QCOMPARE(gateway_->phones()[0], "201100000001");
    QVERIFY(gateway_->messages()[0].find("سجل حضور في حصة مستر A") != std::string::npos);
  }

  // A gateway that never answers holds up nothing.
  void aSlowGatewayHoldsUpNothing() {
    // The gateway takes a request but does not answer it until release(), so any step that waited
    // for the answer would stall here.
    gateway_->hold();
    openAttendDialog(QStringLiteral("1001"), 0);
    key(Qt::Key_Return);
    expectReadyForNextStudent();
    QCOMPARE(stored("Room 1").attendance.size(), 1u);
    openAttendDialog(QStringLiteral("1003"), 0);
    key(Qt::Key_Return);
    expectReadyForNextStudent();
    QCOMPARE(stored("Room 1").attendance.size(), 2u);
    // The outbox sends one message at a time: the second once the first is answered.
    QTRY_COMPARE(gateway_->targets().size(), 1u);
    gateway_->release();
    QTRY_COMPARE(gateway_->targets().size(), 2u);
    QTRY_VERIFY(gateway_->messages()[1].find("Sami") != std::string::npos);
  }

  void theSpecialForm() {
    AttendDialog* dialog = openAttendDialog(QStringLiteral("1001"), 0);
    QVERIFY(!dialog->findChild<QWidget*>("specialForm")->isVisible());
    // Two Backspaces remove the room's "50" from the field, which leaves exactly "12.5" to be
    // refused.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    keys(QStringLiteral("12.5"));
    key(Qt::Key_Return);
    expectBar(QStringLiteral("Enter Valid Number"), MessageBar::Kind::Failure);
    QVERIFY(dialog->isVisible());
    QVERIFY(stored("Room 1").attendance.empty());

    dialog->findChild<QLineEdit*>("attendFee")->setText(QStringLiteral("40"));
    dialog->findChild<QLineEdit*>("attendFee")->setFocus();
    key(Qt::Key_Return);
    QTRY_VERIFY(dialog->findChild<QWidget*>("specialForm")->isVisible());
    // Enter on a fee other than the room's only opens the form; the attendance is stored when Add
    // is pressed.
    QVERIFY(stored("Room 1").attendance.empty());
    auto* notes = dialog->findChild<QComboBox*>("attendNote");
    // Five notes are offered here, against three when the dialog is opened from the room screen.
    QCOMPARE(notes->count(), 5);
    notes->setCurrentIndex(notes->findText(qs(kNoteDiscounted)));
    auto* mr = dialog->findChild<QLineEdit*>("attendMrShare");
    auto* center = dialog->findChild<QLineEdit*>("attendCenterShare");
    QVERIFY(mr->text().isEmpty() && center->text().isEmpty());
    QTest::keyClicks(mr, QStringLiteral("2x"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("attendAdd"), Qt::LeftButton);
    expectBar(QStringLiteral("Enter Valid Number"), MessageBar::Kind::Failure);
    QVERIFY(stored("Room 1").attendance.empty());
    // Only the teacher's share is filled in. 25 and a blank center share do not add up to the fee
    // of 40, and that is accepted: the shares are stored as given.
    mr->setText(QStringLiteral("25"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("attendAdd"), Qt::LeftButton);
    expectReadyForNextStudent();
    const Room room = stored("Room 1");  // the entry lives in it
    const Value* entry = attendanceEntry(room, "1001");
    QVERIFY(entry);
    QCOMPARE(entryText(*entry, "Note").value(), std::string(kNoteDiscounted));
    QCOMPARE(entryText(*entry, "mrPrice").value(), "25");
    QCOMPARE(entryText(*entry, "centerPrice").value(), "0");
    // The blank center share becomes "0" in the entry but stays an empty text in the history line.
    QCOMPARE(ledger().at(0).price, "");
    QCOMPARE(desk_->state().attend.attendNote, qs(kNoteDiscounted));  // kept for the next one
  }

  void theOwingLine() {
    AttendDialog* dialog = openAttendDialog(QStringLiteral("1002"), 0);
    auto* line = dialog->findChild<QLabel*>("delayedLine");
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("Mona has 100 EGP Delayed"));
    // Escape leaves without storing and still brings the desk back to an empty, focused search
    // field.
    key(Qt::Key_Escape);
    expectReadyForNextStudent();
    dialog = openAttendDialog(QStringLiteral("1001"), 0);
    // For a student who owes nothing the line is not merely hidden or empty: it is not created.
    QVERIFY(!dialog->findChild<QLabel*>("delayedLine"));
  }

  // Mona is in Room 2: her line is red and gives the attendance back.
  void givingBackFromThePicker() {
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("1002"));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_VERIFY(visible<RoomPicker>());
    QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QStringLiteral("roomLine 0"));
    key(Qt::Key_Down);
    QCOMPARE(focused()->objectName(), QStringLiteral("roomLine 1"));
    key(Qt::Key_Return);
    // Enter on the line of a room the student already attends gives the attendance back at once;
    // no fee dialog comes between.
    QTRY_VERIFY(!visible<RoomPicker>());
    expectReadyForNextStudent();
    const Room r = stored("Room 2");
    QVERIFY(r.attendance.empty());
    QCOMPARE(r.attendCount, "0.0");
    QCOMPARE(ledger().size(), 1u);
    QCOMPARE(ledger()[0].category, "Return Attend From Room");
    // The center's 10 from her entry, not the 60 she paid.
    QCOMPARE(ledger()[0].price, "10");
    QTRY_COMPARE(gateway_->targets().size(), 1u);
    QVERIFY(gateway_->messages()[0].find("رجع حجزه من  حصة مستر B") != std::string::npos);
  }

  void addingAndDeletingRooms() {
    auto* grid = desk_->find<TileGrid>("roomGrid");
    auto* add = grid->findChild<QAbstractButton*>("addTile");
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_VERIFY(card("Room 4"));
    QVERIFY(!stored("Room 4").started);
    // Delete Room 2 without a question: three rooms are left, and the next
    // is Room 5, not a second Room 4.
    QTest::mouseClick(card("Room 2")->findChild<QPushButton*>("deleteRoom"), Qt::LeftButton);
    QTRY_VERIFY(!card("Room 2"));
    QVERIFY(!storedRoom("Room 2"));
    // The tile is looked up again instead of using `add`, which was found before the grid changed.
    QTest::mouseClick(grid->findChild<QAbstractButton*>("addTile"), Qt::LeftButton);
    QTRY_VERIFY(card("Room 5"));
    // Three rooms, one added, one deleted, one added: four. Naming by count alone would have given
    // 3 + 1 = Room 4 a second time and overwritten the one there.
    QCOMPARE(Variables().rooms.length(), 4u);
    QVERIFY(stored("Room 4").name == "Room 4");
  }

  void startingASession() {
    RoomCard* free = card("Room 3");
    QVERIFY(free->findChild<QPushButton*>("startSession"));
    QVERIFY(!free->findChild<QPushButton*>("endSession"));
    // The start button works through its accessible action as by a click.
    QAccessibleInterface* start = QAccessible::queryAccessibleInterface(free->findChild<QPushButton*>("startSession"));
    QVERIFY(start && start->actionInterface());
    // Assistive technology presses buttons through this interface, which involves no mouse event,
    // so the dialog must open from it as well.
    start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(visible<CardDialog>());
    CardDialog* dialog = visible<CardDialog>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Start Session in Room 3"));
    auto* teacherList = dialog->findChild<QComboBox*>("sessionTeacher");
    auto* stageList = dialog->findChild<QComboBox*>("sessionStage");
    QCOMPARE(teacherList->currentText(), QStringLiteral("Select Teacher"));
    QCOMPARE(stageList->currentText(), QStringLiteral("Select Grade"));
    QCOMPARE(stageList->count(), 13);
    QCOMPARE(dialog->findChild<QLineEdit*>("sessionFee")->text(), QStringLiteral("0"));
    QCOMPARE(dialog->findChild<QLineEdit*>("sessionShare")->text(), QStringLiteral("0"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("startSessionButton"), Qt::LeftButton);
    expectBar(QStringLiteral("Check Room Details"), MessageBar::Kind::Failure);
    // Missing details close the dialog, while a fee that is no number, further down, keeps it open
    // for correction.
    QTRY_VERIFY(!visible<CardDialog>());
    QVERIFY(!stored("Room 3").started);

    // Each choice is stored at once, Start or not.
    QTRY_VERIFY(card("Room 3"));
    QTest::mouseClick(card("Room 3")->findChild<QPushButton*>("startSession"), Qt::LeftButton);
    QTRY_VERIFY(visible<CardDialog>());
    dialog = visible<CardDialog>();
    teacherList = dialog->findChild<QComboBox*>("sessionTeacher");
    teacherList->setCurrentIndex(teacherList->findText("A"));
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it to have the choice stored.
    emit teacherList->activated(teacherList->currentIndex());
    stageList = dialog->findChild<QComboBox*>("sessionStage");
    // Found by its data, the stored name of the grade, because the text shown in the list may be a
    // translation.
    stageList->setCurrentIndex(stageList->findData(QStringLiteral("Third Prep")));
    emit stageList->activated(stageList->currentIndex());
    auto* fee = dialog->findChild<QLineEdit*>("sessionFee");
    fee->selectAll();
    QTest::keyClicks(fee, QStringLiteral("7o"));
    QCOMPARE(stored("Room 3").teacher.name, "A");
    QCOMPARE(stored("Room 3").stage, "Third Prep");
    // Even the unusable "7o" is stored as typed, since each keystroke is saved; the number is
    // checked only when the session is started.
    QCOMPARE(stored("Room 3").price, "7o");
    QTest::keyClick(fee, Qt::Key_Return);
    expectBar(QStringLiteral("Enter Valid Number"), MessageBar::Kind::Failure);
    QVERIFY(dialog->isVisible());
    QVERIFY(!stored("Room 3").started);
    // Takes the letter o away, so that "7" followed by "0" gives the fee of 70.
    QTest::keyClick(fee, Qt::Key_Backspace);
    QTest::keyClicks(fee, QStringLiteral("0"));
    QTest::keyClick(fee, Qt::Key_Return);
    QTRY_VERIFY(!visible<CardDialog>());
    QVERIFY(stored("Room 3").started);
    QCOMPARE(stored("Room 3").price, "70");
    QTRY_VERIFY(card("Room 3") && card("Room 3")->findChild<QPushButton*>("endSession"));
    QCOMPARE(card("Room 3")->findChild<QLabel*>("roomTeacher")->text(), QStringLiteral("Teacher: A"));
  }

  void endingASession() {
    openAttendDialog(QStringLiteral("1001"), 0);
    key(Qt::Key_Return);
    expectReadyForNextStudent();
    openAttendDialog(QStringLiteral("1003"), 0);
    key(Qt::Key_Return);
    expectReadyForNextStudent();
    QTRY_VERIFY(card("Room 1"));
    QTest::mouseClick(card("Room 1")->findChild<QPushButton*>("endSession"), Qt::LeftButton);
    const QString title = QStringLiteral("Room 1 A Third Prep ") + today();
    expectBar(title + QStringLiteral(".xlsx Saved"), MessageBar::Kind::Success);
    QVERIFY(QFile::exists(work_->path() + "/Mr " + title + ".xlsx"));
    QVERIFY(QFile::exists(work_->path() + "/Center " + title + ".xlsx"));
    // Two attendances at a center share of 20 each make 40.0, booked under today's date.
    QCOMPARE(Variables().total.get(store::Key(u8(today()))), Value("40.0"));
    const Room r = stored("Room 1");
    QVERIFY(!r.started);
    // Ending puts the room back to its starting stage, so the next session has to choose its grade
    // again.
    QCOMPARE(r.stage, "First Secondry");
    QTRY_VERIFY(card("Room 1") && card("Room 1")->findChild<QPushButton*>("startSession"));
  }

  // A second press of "End Session" reaching the card before it is redrawn
  // finds the room free: refused in red, and the session is booked once.
  void endingTwiceBooksOnce() {
    openAttendDialog(QStringLiteral("1001"), 0);
    key(Qt::Key_Return);
    expectReadyForNextStudent();
    QTRY_VERIFY(card("Room 1"));
    // The pointer is fetched once and clicked twice. Looking the button up again after a redraw
    // would find a free room's card, and the second press would never be tried.
    QPushButton* end = card("Room 1")->findChild<QPushButton*>("endSession");
    end->click();
    end->click();  // the grid is redrawn only once the event loop runs again
    expectBar(QStringLiteral("Room 1 has no running session"), MessageBar::Kind::Failure);
    QCOMPARE(Variables().report.length(), 1u);
    QCOMPARE(Variables().statement.length(), 1u);
    // One attendance with a center share of 20: a second booking would show as 40.0 here and as a
    // second entry in the report, the statement and the teacher's sessions.
    QCOMPARE(Variables().total.get(store::Key(u8(today()))), Value("20.0"));
    QCOMPARE(storedTeacher("A").sessions->size(), 1u);
    QTRY_VERIFY(card("Room 1") && card("Room 1")->findChild<QPushButton*>("startSession"));
  }

  // Once the teacher's workbook is written, a center's workbook that cannot
  // be does not keep the session running; the desk is told in red.
  void aMissingCentersWorkbookIsToldInRed() {
    openAttendDialog(QStringLiteral("1001"), 0);
    key(Qt::Key_Return);
    expectReadyForNextStudent();
    const QString title = QStringLiteral("Room 1 A Third Prep ") + today();
    // A folder is put where the center's workbook should go. The subfolder keeps it from being
    // empty, so it cannot simply be replaced by a file, and only this one of the two workbooks
    // fails.
    QVERIFY(QDir().mkpath(work_->path() + "/Center " + title + ".xlsx/inside"));
    QTRY_VERIFY(card("Room 1"));
    QTest::mouseClick(card("Room 1")->findChild<QPushButton*>("endSession"), Qt::LeftButton);
    QTRY_VERIFY(bar()->isVisible());
    QCOMPARE(bar()->kind(), MessageBar::Kind::Failure);
    QVERIFY2(bar()->text().startsWith(title + QStringLiteral(".xlsx Saved. The center's file is missing: ")),
             qPrintable(bar()->text()));
    QVERIFY(QFile::exists(work_->path() + "/Mr " + title + ".xlsx"));
    // The session counts as ended, and its 20.0 is booked, because the teacher's workbook was
    // written.
    QVERIFY(!stored("Room 1").started);
    QCOMPARE(Variables().report.length(), 1u);
    QCOMPARE(Variables().total.get(store::Key(u8(today()))), Value("20.0"));
  }

  // The start dialog offers the teachers stored when it opens: one added
  // after the grid was drawn is there, one deleted is not, and a deleted
  // teacher chosen before cannot start a session.
  void theStartDialogReadsTheTeachersWhenItOpens() {
    // The card is looked up at each call, as an earlier choice may have caused a redraw.
    auto openStart = [this]() -> CardDialog* {
      [&] { QTRY_VERIFY(card("Room 3")); }();
      QTest::mouseClick(card("Room 3")->findChild<QPushButton*>("startSession"), Qt::LeftButton);
      [&] { QTRY_VERIFY(visible<CardDialog>()); }();
      return visible<CardDialog>();
    };
    // Collects every item, the "Select Teacher" entry at the top included, so the comparison
    // covers the whole offer and its order.
    auto offered = [](CardDialog* dialog) {
      auto* list = dialog->findChild<QComboBox*>("sessionTeacher");
      QStringList names;
      for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
      return names;
    };
    QVERIFY(card("Room 3"));
    // Changed in the store directly, behind the page's back: a list gathered when the grid was
    // drawn would still offer A and B.
    Variables().teachers.put(store::Key("C"), Value::of(teacher("C")));
    Variables().teachers.deleteKey(store::Key("B"));
    CardDialog* dialog = openStart();
    QCOMPARE(offered(dialog), (QStringList{"Select Teacher", "A", "C"}));

    auto* teacherList = dialog->findChild<QComboBox*>("sessionTeacher");
    teacherList->setCurrentIndex(teacherList->findText("C"));
    emit teacherList->activated(teacherList->currentIndex());
    auto* stageList = dialog->findChild<QComboBox*>("sessionStage");
    stageList->setCurrentIndex(stageList->findData(QStringLiteral("Third Prep")));
    emit stageList->activated(stageList->currentIndex());
    // Closed without starting, yet C stays stored in the room, since each choice is saved as it is
    // made. This leaves the room pointing at a teacher who can then be deleted.
    dialog->reject();
    QTRY_VERIFY(!visible<CardDialog>());
    QCOMPARE(stored("Room 3").teacher.name, "C");

    Variables().teachers.deleteKey(store::Key("C"));
    dialog = openStart();
    QCOMPARE(offered(dialog), (QStringList{"Select Teacher", "A"}));
    // The deleted C is still named in the stored room, but the dialog falls back to its first
    // entry, and Start is then refused for missing details.
    QCOMPARE(dialog->findChild<QComboBox*>("sessionTeacher")->currentText(), QStringLiteral("Select Teacher"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("startSessionButton"), Qt::LeftButton);
    expectBar(QStringLiteral("Check Room Details"), MessageBar::Kind::Failure);
    QVERIFY(!stored("Room 3").started);
  }

  void endingAnEmptySession() {
    Room second = stored("Room 2");
    // Only the entries are removed; the count set by prepare stays at 1.0 in this copy. Ending
    // must still find the session empty.
    second.attendance.clear();
    updateRoom(second);
    desk_->main().selectPage(3);
    QTRY_VERIFY(card("Room 2"));
    QTest::mouseClick(card("Room 2")->findChild<QPushButton*>("endSession"), Qt::LeftButton);
    expectBar(QStringLiteral("Room 2 ") + qs(S::current().empty()), MessageBar::Kind::Failure);
    // The refusal leaves the session running, so students can still attend it.
    QVERIFY(stored("Room 2").started);
  }

  // On a data folder whose writes all fail (a full disk), every session
  // action says why in red, the desk stays up, and nothing stored is lost.
  void failedWritesShowInRedAndLoseNothing() {
    // Reads every stored file into a map from path to content, so comparing two maps shows a
    // changed, added or removed file.
    const auto files = [this] {
      std::map<QString, QByteArray> out;
      QDirIterator it(desk_->workDir() + "/velmora", {QStringLiteral("*.kesto")}, QDir::Files);
      while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        out[f.fileName()] = f.readAll();
      }
      return out;
    };
    // Taken before writes begin to fail, as the state that must still be there at the end.
    const auto before = files();
    // Hides the bar after each check. Otherwise the red message of one step would still be showing
    // and would pass for that of the next.
    auto expectRed = [this](const char* step) {
      QTRY_VERIFY2(bar()->isVisible(), step);
      QVERIFY2(bar()->kind() == MessageBar::Kind::Failure, step);
      QVERIFY2(!bar()->text().isEmpty(), step);
      bar()->hide();
    };
    {
      // Writes fail for as long as this object lives; the closing brace ends that, so the final
      // steps can store again.
      testing::WritesFail full;
      QTest::mouseClick(desk_->find<TileGrid>("roomGrid")->findChild<QAbstractButton*>("addTile"), Qt::LeftButton);
      expectRed("add room");

      AttendDialog* dialog = openAttendDialog(QStringLiteral("1001"), 0);
      key(Qt::Key_Return);
      expectRed("attend");
      QVERIFY(dialog->isVisible());  // the desk can try again
      key(Qt::Key_Escape);
      expectReadyForNextStudent();

      field()->setFocus();
      QTest::keyClicks(field(), QStringLiteral("1002"));
      QTest::keyClick(field(), Qt::Key_Return);
      QTRY_VERIFY(visible<RoomPicker>());
      // Mona attends Room 2, so its line would give her attendance back; the removal cannot be
      // written and she must stay in the room.
      visible<RoomPicker>()->findChild<QPushButton*>("roomLine 1")->click();
      expectRed("give back");

      QTest::mouseClick(card("Room 2")->findChild<QPushButton*>("endSession"), Qt::LeftButton);
      expectRed("end session");
      QTest::mouseClick(card("Room 1")->findChild<QPushButton*>("deleteRoom"), Qt::LeftButton);
      expectRed("delete room");

      QTest::mouseClick(card("Room 3")->findChild<QPushButton*>("startSession"), Qt::LeftButton);
      QTRY_VERIFY(visible<CardDialog>());
      auto* teacherList = visible<CardDialog>()->findChild<QComboBox*>("sessionTeacher");
      teacherList->setCurrentIndex(1);
      // Choosing a teacher is already a write, so this step fails before Start is ever pressed.
      emit teacherList->activated(1);
      expectRed("choose a teacher");
      visible<CardDialog>()->reject();
    }
    QVERIFY(files() == before);
    QCOMPARE(stored("Room 2").attendance.size(), 1u);
    QVERIFY(storedRoom("Room 1"));
    QVERIFY(!storedRoom("Room 4"));
    // The failed end of the session must not leave workbooks behind for a session that is still
    // running.
    QVERIFY(QDir(work_->path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files).isEmpty());

    // With room on the disk again the same desk goes on.
    QTRY_VERIFY(card("Room 2"));
    // Room 2 still has its attendance and its session, so the end that failed before now succeeds
    // on the same desk, without a restart.
    QTest::mouseClick(card("Room 2")->findChild<QPushButton*>("endSession"), Qt::LeftButton);
    QTRY_COMPARE(bar()->kind(), MessageBar::Kind::Success);
    QVERIFY(!stored("Room 2").started);
  }

  // Right to left, a grid shrunk with its window keeps every card in view
  // (no sideways offset left from the wider window).
  void cardsStayInViewWhenTheWindowShrinks() {
    desk_->window().resize(1700, 900);
    // The wide size must really be reached before shrinking, or there would be no offset left over
    // to test.
    QTRY_COMPARE(desk_->window().width(), 1700);
    desk_->window().resize(1366, 768);
    QTRY_COMPARE(desk_->window().width(), 1366);
    auto* grid = desk_->find<TileGrid>("roomGrid");
    const QRect view = grid->viewport()->rect();
    for (const QString& name : {QStringLiteral("Room 1"), QStringLiteral("Room 2"), QStringLiteral("Room 3")}) {
      RoomCard* c = card(name);
      // The card's corner is mapped into the viewport's coordinates, as its own position is
      // relative to its parent. Left and right edges can then be compared directly with the
      // visible area.
      const QRect at(c->mapTo(grid->viewport(), QPoint(0, 0)), c->size());
      QVERIFY2(at.left() >= view.left() && at.right() <= view.right(), qPrintable(name));
    }
  }

  // Omar defers in Room 1 and in Room 3 (both at 50): he owes 100, however
  // often the tables are opened; the Owing list shows it and reminds his
  // parent once a week; the settling note in Room 2 clears both.
  void deferralsAddUpAndTheSettlingNoteClearsThem() {
    Room three = stored("Room 3");
    // Started through the function and not the dialog, with the same 50/20 as Room 1, so that each
    // deferral is worth 50.
    QCOMPARE(startSession(three, "A", "Third Prep", "50", "20"), StartOutcome::Started);
    // Room 3 is the third line, two presses down. The fee of 0 differs from the room's 50, which
    // opens the form where the deferral note is chosen.
    attendWithNote(QStringLiteral("1001"), 2, QStringLiteral("0"), kNoteDeferred);
    attendWithNote(QStringLiteral("1001"), 0, QStringLiteral("0"), kNoteDeferred);
    // Each table is opened twice. If opening one added its deferral again, Omar's debt would grow
    // past 50 + 50 = 100.
    for (int again = 0; again < 2; ++again) {
      openAndCloseTable(QStringLiteral("Room 1"));
      openAndCloseTable(QStringLiteral("Room 3"));
    }
    endSession(QStringLiteral("Room 1"));
    endSession(QStringLiteral("Room 3"));
    const Student omar = *Variables().students.get(store::Key("01000000001")).record<Student>();
    QVERIFY(omar.isDelayed());
    QCOMPARE(omar.delayedAmount, "100");
    // Room 2 alone runs now: the picker's only line.
    AttendDialog* dialog = openAttendDialog(QStringLiteral("1001"), 0, QStringLiteral("roomLine 1"));
    QCOMPARE(dialog->findChild<QLabel*>("delayedLine")->text(), QStringLiteral("Omar has 100 EGP Delayed"));
    key(Qt::Key_Escape);
    expectReadyForNextStudent();

    QTest::mouseClick(desk_->find<QToolButton>(QStringLiteral("destination Export Data")), Qt::LeftButton);
    QTRY_VERIFY(desk_->find<QPushButton>(QStringLiteral("showOwing")) &&
                desk_->find<QPushButton>(QStringLiteral("showOwing"))->isVisible());
    desk_->find<QPushButton>(QStringLiteral("showOwing"))->click();
    OwingDialog* owing = nullptr;
    QTRY_VERIFY((owing = visible<OwingDialog>()));
    // The dialog must fit a screen of 1366 by 768.
    QVERIFY(owing->width() <= 1366 && owing->height() <= 768);
    auto* table = owing->findChild<QTableWidget*>("owingTable");
    // Mona's 100, stored before lines were kept, is listed too; hers is the older debt.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Mona"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Omar"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("01100000001"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("100"));
    QCOMPARE(table->item(1, 4)->text(), today());
    // Mona's 100 from prepare and Omar's 100 from the two deferrals.
    QCOMPARE(owing->findChild<QLabel*>("owingSummary")->text(), QStringLiteral("2 students owe 200 EGP"));
    auto* remind = owing->findChild<QPushButton*>("remindParent");
    QCOMPARE(remind->accessibleName(), QStringLiteral("Remind"));
    // The reminder goes to the selected row, so Omar's, the second, is made current first.
    table->setCurrentCell(1, 0);
    remind->click();
    expectBar(QStringLiteral("Reminder to Omar's parent queued"), MessageBar::Kind::Success);
    // After the attendances' own messages, one at a time.
    QTRY_COMPARE_WITH_TIMEOUT(remindersTo("201100000001"), 1, 20000);
    // The row is asked for again because the table may be filled anew after the reminder; column 6
    // then shows the day it was sent.
    QTRY_COMPARE(table->item(table->currentRow(), 6)->text(), today());
    remind->click();
    QTRY_VERIFY(bar()->kind() == MessageBar::Kind::Failure &&
                bar()->text().startsWith(QStringLiteral("Omar's parent was reminded on ") + today()));
    // Nothing more was queued: the outbox has nothing left to send.
    QCOMPARE(Variables::box(kOutboxBox).length(), 0u);
    QCOMPARE(remindersTo("201100000001"), 1);
    owing->findChild<QPushButton*>("downloadOwing")->click();
    QTRY_VERIFY(QFile::exists(work_->path() + "/Owing of " + today() + ".xlsx"));
    owing->findChild<QPushButton*>("closeOwing")->click();
    QTRY_VERIFY(!visible<OwingDialog>());

    QTest::mouseClick(desk_->find<QToolButton>(QStringLiteral("destination Rooms")), Qt::LeftButton);
    QTRY_VERIFY(field()->isVisible());
    // Room 2 is the only line, hence no press of Down. A fee of 100 with this note pays off what
    // was deferred in both other rooms, not just one.
    attendWithNote(QStringLiteral("1001"), 0, QStringLiteral("100"), kNoteOld, QStringLiteral("roomLine 1"));
    openAndCloseTable(QStringLiteral("Room 2"));
    const Student settled = *Variables().students.get(store::Key("01000000001")).record<Student>();
    QVERIFY(!settled.isDelayed());
    QCOMPARE(settled.delayedAmount, "0");
    // The list is worked out from what is stored, so Omar drops off it once his debt is cleared.
    QCOMPARE(owingList().size(), 1u);  // Mona alone
  }

  void privateLesson() {
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("1001"));
    // A student the desk had picked before (attended, given back) is still selected.
    desk_->state().search.selectedStudent.cardId = "1001";
    QTest::mouseClick(desk_->find<QPushButton>("privateAmerican"), Qt::LeftButton);
    QTRY_VERIFY(visible<CardDialog>());
    CardDialog* dialog = visible<CardDialog>();
    QCOMPARE(dialog->windowTitle(), qs(S::current().privateRoom()));
    auto* count = dialog->findChild<QLineEdit*>("privateCount");
    auto* money = dialog->findChild<QLineEdit*>("privateMoney");
    auto* teacherList = dialog->findChild<QComboBox*>("privateTeacher");
    auto* go = dialog->findChild<QPushButton*>("privateGo");
    QCOMPARE(teacherList->currentText(), QStringLiteral("Select Teacher"));
    QTest::keyClicks(count, QStringLiteral("6"));
    QTest::keyClicks(money, QStringLiteral("300"));
    QTest::mouseClick(go, Qt::LeftButton);
    expectBar(qs(S::current().selectTeacher()), MessageBar::Kind::Failure);
    teacherList->setCurrentIndex(teacherList->findText("B"));
    money->setText(QStringLiteral("3oo"));
    QTest::mouseClick(go, Qt::LeftButton);
    expectBar(QStringLiteral("Enter Valid Number"), MessageBar::Kind::Failure);
    // Neither refusal, the missing teacher or the "3oo", may have booked anything.
    QCOMPARE(Variables().total.length(), 0u);
    QCOMPARE(Variables().report.length(), 0u);
    money->setText(QStringLiteral("300"));
    QTest::mouseClick(go, Qt::LeftButton);
    QTRY_VERIFY(!visible<CardDialog>());
    // The 300 counts as the price of the whole lesson: it is not multiplied by the 6 students, and
    // all of it goes into the day's total.
    QCOMPARE(Variables().total.get(store::Key(u8(today()))), Value("300.0"));
    QCOMPARE(ledger().size(), 1u);
    QCOMPARE(ledger()[0].roomName, "Private/American");
    QCOMPARE(ledger()[0].teacher.name, "B");
    QCOMPARE(ledger()[0].studentId, std::string());  // a group's lesson, not the selected 1001's
    // Both fields are kept in the desk's state, so they must be cleared after booking or the next
    // lesson would open with 6 and 300 filled in.
    QVERIFY(desk_->state().attend.money.isEmpty());
    QVERIFY(desk_->state().attend.count.isEmpty());
  }
};

// The generated .moc code needs the full class definition, so its include stays below the class.
ORDAVO_SCREEN_TEST_MAIN(RoomSessionsTest)
#include "room_sessions_test.moc"
