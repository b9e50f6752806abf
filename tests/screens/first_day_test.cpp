// A center's first day, walked through the real screens on a fresh data
// folder (every box empty), offscreen: the first user signs up, a subject, a
// teacher and three students are registered, the first room is made and a
// session runs with attendances and a give-back, a private lesson is
// recorded, marks are entered on the room screen, the session ends, a book
// is sold and taken back, a code batch is sold by its serial, every export
// is written, Save & Clear closes the day, and after a restart the saved
// history reads back. Messages go to a gateway on 127.0.0.1. The steps
// depend on one another, so the day is one test.
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "../classes/local_gateway.h"
#include "classes/accounts/accounts.h"
#include "classes/common/clock.h"
#include "classes/day/ledger.h"
#include "classes/day/ledger_order.h"
#include "classes/day_close/cash_count.h"
#include "classes/rooms/rooms.h"
#include "classes/rooms/session_entries.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screen_fixture.h"
#include "screens/accounts/login_screen.h"
#include "screens/rooms/attend_dialog.h"
#include "screens/rooms/marks_screen.h"
#include "screens/rooms/room_screen.h"
#include "screens/rooms/rooms_page.h"
#include "screens/sales/books_page.h"
#include "screens/sales/online_codes_page.h"
#include "widgets/busy_button.h"
#include "widgets/lazy_tile_grid.h"
#include "widgets/message_bar.h"
#include "widgets/room_card.h"
#include "widgets/sale_card.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::LocalGateway;

namespace {

// Reads the Arabic catalogue directly, whatever language is loaded, for object names and stored
// values that carry Arabic text.
QString arabic(S::Key key) { return qs(S::catalogueText(Language::Arabic, key)); }
// Day first, as in the keys of the totals and the names of the files written during the day.
// todayKey puts the year first, as the saved history does in its keys and file names; the two
// cannot stand in for each other.
QString today() { return QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")); }
QString todayKey() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// A python3 that can import openpyxl (the system's, python3-openpyxl), or
// "" when there is none.
QString pythonWithOpenpyxl() {
  // The static result is worked out on the first call and kept, so python is started for the
  // search once per run and not for each sheet read.
  static const QString found = [] {
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
      QProcess p;
      p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
      // waitForFinished also returns false when the program cannot be started, so a missing
      // interpreter moves on to the next candidate just like one without the module.
      if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return candidate;
    }
    return QString();
  }();
  return found;
}

// A sheet of a workbook as openpyxl reads it: rows of texts, trailing empty
// cells dropped; {"<error>"} when it cannot be read.
QList<QStringList> readSheet(const QString& path, const QString& sheet) {
  // With -c, sys.argv[0] is the option itself, so the path is argument 1 and the sheet name
  // argument 2. Cells are turned into text before printing, so numbers are compared as strings,
  // and an empty cell becomes an empty string.
  static const char* script =
      "import json, sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]\n"
      "print(json.dumps([['' if v is None else str(v) for v in r] for r in ws.iter_rows(values_only=True)]))\n";
  QProcess p;
  p.start(pythonWithOpenpyxl(), {QStringLiteral("-c"), QString::fromLatin1(script), path, sheet});
  // A sheet that does not exist raises in python and ends with a nonzero code, so it comes back as
  // the error row with python's own message beside it.
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    return {{QStringLiteral("<error>"), QString::fromUtf8(p.readAllStandardError())}};
  }
  QList<QStringList> rows;
  for (const QJsonValue& r : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
    QStringList row;
    for (const QJsonValue& c : r.toArray()) row << c.toString();
    while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
    // A row with nothing in it stays as an empty list, so positions and row counts still match the
    // sheet.
    rows << row;
  }
  return rows;
}

// The text of a PDF as pdftotext reads it; "<error>" when it cannot.
QString pdfText(const QString& path) {
  QProcess p;
  // The last argument, a dash, sends the text to standard output instead of a file beside the PDF.
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return QStringLiteral("<error>");
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Today's ledger in the order it was written.
std::vector<HistoryPack> ledger() { return entriesInTimeOrder(Variables().todayhistory); }

QStringList categories(const std::vector<HistoryPack>& entries) {
  QStringList out;
  for (const HistoryPack& h : entries) out << qs(h.category);
  return out;
}

// The text (none) tells a day without any stored total from one whose total is 0.0.
QString totalToday() {
  const Value* t = Variables().total.find(store::Key(u8(today())));
  return t ? qs(t->asText()) : QStringLiteral("(none)");
}

}  // namespace

// Members are destroyed in reverse order of declaration: the app first, then the gateway it sends
// to, and the temporary folder last. cleanupTestCase ends the app even earlier, while the
// environment and working folder are still the ones it ran with.
class FirstDayTest : public QObject {
  Q_OBJECT

  QTemporaryDir docs_;  // the documents folder, which is also the working folder
  // The working folder before the test, put back at the end.
  QString start_;
  std::unique_ptr<LocalGateway> gateway_;
  // Null until startDesk. The restart step empties it and fills it again on the same folder.
  std::unique_ptr<App> app_;

  // Follows app_, so it is usable only while a desk runs, and after the restart it returns the new
  // window. Widget pointers taken before the restart are dead by then.
  AppWindow& window() { return app_->window(); }
  DeskState& state() { return app_->state(); }
  MessageBar& bar() { return window().messageBar(); }
  QWidget* focused() { return QApplication::focusWidget(); }

  // The widget of that name that shows (one replaced by a redraw lingers
  // hidden a moment).
  template <class T = QWidget>
  T* shown(const QString& name) {
    for (T* w : window().findChildren<T*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // Finds by type where the object name does not matter. Null means none is visible, and the steps
  // below use that as the sign that a picker, dialog or screen has closed.
  template <class T>
  T* shownOfType() {
    for (T* w : window().findChildren<T*>()) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // Looked up again at each use, because a redraw may have replaced the card found earlier.
  RoomCard* card(const QString& room) { return shown<RoomCard>(QStringLiteral("roomCard ") + room); }
  QPushButton* addTile() { return shown<QPushButton>(QStringLiteral("addTile")); }
  void showPage(const QString& label) {
    QTest::mouseClick(window().findChild<QToolButton*>(QStringLiteral("destination ") + label), Qt::LeftButton);
  }
  // Does not empty the field first: the text is typed in at the cursor. A field that may already
  // hold something needs selectAll and keyClicks instead.
  void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
  }
  // What the green or red bar says now and has waiting.
  QString barSays() {
    // Goes into failure messages, so that a failed step shows what the desk was told, the queued
    // messages included.
    QStringList out;
    if (bar().isVisible()) out << bar().text();
    for (const auto& [text, kind] : bar().waiting()) out << text;
    return out.join(QStringLiteral(" | "));
  }
  // Looks at the message now on show and not at the queue, so a wait on this lasts until the
  // message gets its turn.
  bool barShows(const QString& text, MessageBar::Kind kind) {
    return bar().isVisible() && bar().text() == text && bar().kind() == kind;
  }

  // The dialog of that name once it shows and holds the keys, as it does
  // for the desk before anything is typed or clicked in it.
  QDialog* dialogShown(const QString& name) {
    // Two waits in a row, first for the dialog to be visible and then for its window to have the
    // focus. Null means one of them ran out.
    QDialog* d = nullptr;
    if (!QTest::qWaitFor([&] { return (d = shown<QDialog>(name)) != nullptr; })) return nullptr;
    // A widget has no window handle until its native window exists, so that is tested before the
    // comparison; otherwise two null pointers could count as a match.
    return QTest::qWaitFor([d] { return d->windowHandle() && QGuiApplication::focusWindow() == d->windowHandle(); })
               ? d
               : nullptr;
  }

  // Waits until the dialog of that name is closed; the keys then go back to
  // the main window, as a window manager gives them back (the offscreen
  // platform leaves no window active).
  bool dialogGone(const QString& name) {
    if (!QTest::qWaitFor([&] { return shown<QDialog>(name) == nullptr; })) return false;
    window().activateWindow();
    return QTest::qWaitForWindowActive(window().windowHandle());
  }

  // Runs once for the fresh folder and once after app_ was reset. Both starts use docs_, so the
  // second one reads back what the first stored.
  void startDesk() {
    QString error;
    app_ = App::start(docs_.path(), &error);
    QVERIFY2(app_, qPrintable(error));
    window().resize(1366, 768);
    window().show();
    // Without an active window there is no focus widget, and the steps that type into focused()
    // would have nowhere to send their keys.
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
  }

  // Card id (or phone), Enter, Enter on the first running room: the attend
  // dialog for that room, the fee field holding the keys.
  AttendDialog* openAttendDialog(const QString& typed) {
    auto* field = window().findChild<QLineEdit*>(QStringLiteral("studentSearch"));
    field->setFocus();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    // On failure the QTRY macros leave with a bare return, which does not compile in a function
    // that returns a pointer, so each sits in a lambda of its own.
    [&] { QTRY_VERIFY2(shownOfType<RoomPicker>(), qPrintable("no room list for " + typed)); }();
    // The Enter below goes to whatever holds the focus, so the first room line must have it by
    // then.
    [&] { QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QStringLiteral("roomLine 0")); }();
    QTest::keyClick(focused(), Qt::Key_Return);
    AttendDialog* dialog = nullptr;
    [&] { QTRY_VERIFY2((dialog = shownOfType<AttendDialog>()), qPrintable("no attend dialog for " + typed)); }();
    // Callers confirm with Enter on focused(), which has to be the fee field of this dialog.
    [&] { QTRY_VERIFY(focused() && focused()->objectName() == "attendFee"); }();
    return dialog;
  }

  // Registers a student of Third Prep with the day's teacher, from the Add
  // Student page.
  void registerStudent(const QString& name, const QString& phone, const QString& parent, const QString& cardId) {
    const QString step = "register " + name;
    auto field = [this](const char* n) { return window().findChild<QLineEdit*>(QString::fromLatin1(n)); };
    typeInto(field("studentName"), name);
    typeInto(field("studentPhone"), phone);
    typeInto(field("parentPhone"), parent);
    typeInto(field("parentJob"), QStringLiteral("Engineer"));
    // The form may keep the school from the student before. Typing again would join the two into
    // one longer name, so it is typed only when the field is empty.
    if (field("school")->text().isEmpty()) typeInto(field("school"), QStringLiteral("Nile School"));
    // The card id field keeps the last one: a fresh scan replaces it.
    field("cardId")->setFocus();
    field("cardId")->selectAll();
    QTest::keyClicks(field("cardId"), cardId);
    auto* stage = window().findChild<QComboBox*>(QStringLiteral("stage"));
    stage->setFocus();
    // Home puts the list on index 0, so pressing Down as many times as the wanted index arrives at
    // the stage. The comparison of currentData below confirms it.
    QTest::keyClick(stage, Qt::Key_Home);
    const int wanted = stage->findData(QStringLiteral("Third Prep"));
    // findData gives -1 for a stage that is not in the list. Index 0 is refused too, since the
    // loop would then press nothing and prove no choice.
    QVERIFY2(wanted > 0, qPrintable(step));
    for (int i = 0; i < wanted; ++i) QTest::keyClick(stage, Qt::Key_Down);
    QCOMPARE(stage->currentData().toString(), QStringLiteral("Third Prep"));

    QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("selectTeacher")), Qt::LeftButton);
    QDialog* teachers = dialogShown(QStringLiteral("teacherDialog"));
    QVERIFY2(teachers, qPrintable(step + ": no teacher choice"));
    QAbstractButton* hany = nullptr;
    // The tiles are told apart by the text they show, so this depends on the teacher's name
    // exactly as it was typed when the teacher was added.
    for (QAbstractButton* tile : teachers->findChildren<QAbstractButton*>()) {
      if (tile->text() == QLatin1String("Mr. Hany")) hany = tile;
    }
    QVERIFY2(hany, qPrintable(step + ": the teacher of Third Prep is not offered"));
    QTest::mouseClick(hany, Qt::LeftButton);
    // Picking the tile is not relied on to close the dialog; its own button does that, and
    // activate is pressed only once the keys are back in the main window.
    QTest::mouseClick(teachers->findChild<QToolButton*>(QStringLiteral("closeTeacherDialog")), Qt::LeftButton);
    QVERIFY2(dialogGone(QStringLiteral("teacherDialog")), qPrintable(step));

    QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("activate")), Qt::LeftButton);
    QTRY_VERIFY2(barShows(name + QStringLiteral(" Added"), MessageBar::Kind::Success),
                 qPrintable(step + ": the bar says " + barSays()));
    // Students are stored under their phone, not under the card id, which is checked as a field of
    // the record.
    const Student* s = Variables().students.get(store::Key(u8(phone))).record<Student>();
    QVERIFY2(s, qPrintable(step + ": not stored"));
    QCOMPARE(qs(s->cardId), cardId);
    // The list must hold this one teacher and no more, so a choice left over from the previous
    // student would show up here.
    QCOMPARE(std::vector<std::string>(s->teachers), std::vector<std::string>{"Mr. Hany"});
    // The next registration types into the same field without clearing it, so a name left behind
    // would run into the next one.
    QVERIFY2(field("studentName")->text().isEmpty(), qPrintable(step + ": the form was not emptied"));
  }

  // Presses a download button of the Export Data page and waits for the
  // green bar; returns the path it names.
  QString download(const char* button, const QString& step) {
    auto* b = window().findChild<BusyButton*>(QString::fromLatin1(button));
    if (!b) return "<no button " + QString::fromLatin1(button) + ">";
    // Hides whatever an earlier step left in the bar, so that the message waited for below belongs
    // to this download.
    bar().hide();
    QTest::mouseClick(b, Qt::LeftButton);
    // Both conditions are needed: a button that is not busy may simply not have started, and a
    // visible bar alone does not show that the button has finished.
    if (!QTest::qWaitFor([&] { return !b->busy() && bar().isVisible(); }, 30000)) return step + ": nothing said";
    // The reason comes back in place of the path. Callers look for the prefix Saved, so a failed
    // download fails their check and prints its cause.
    if (bar().kind() != MessageBar::Kind::Success) return step + ": " + bar().text();
    return bar().text();
  }

 private slots:
  void initTestCase() {
    S::load(kAppLocale);
    QVERIFY(docs_.isValid());
    // Has to be read before the next line changes it.
    start_ = QDir::currentPath();
    QDir::setCurrent(docs_.path());
    // Configuration looked up through this variable lands in the temporary folder and not in the
    // home of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", (docs_.path() + "/config").toUtf8());
    // The sign-up step types this same value into the adminPassword field, so the two must be
    // changed together.
    qputenv(kMasterPasswordEnv, "master secret");
    // The gateway must exist before settings.txt is written, because the file's contents come from
    // it.
    gateway_ = std::make_unique<LocalGateway>();
    QVERIFY(gateway_->listening());
    QFile settings(docs_.path() + "/settings.txt");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray::fromStdString(gateway_->settingsText()));
    // Closing flushes the file, so the desk started later finds the whole text on disk.
    settings.close();
    QFile admins(docs_.path() + "/admins.txt");
    QVERIFY(admins.open(QIODevice::WriteOnly));
    // The two numbers, parted by a slash, are those the closing report is expected to reach at the
    // end of the day.
    admins.write("NorthTessarEncoding01001234567/01112345678");
    admins.close();
  }
  void cleanupTestCase() {
    // Ends the app while docs_ is still the working folder and the password variable is still set.
    app_.reset();
    qunsetenv(kMasterPasswordEnv);
    QDir::setCurrent(start_);
  }

  // Two running figures tie the steps together. The day's total goes from none to 300, 360, 380
  // and back to 360. The messages go from 6 to 10, 12, 14 and 16. A step that earns or sends
  // something moves the expected numbers of the steps after it. A failed check ends the test
  // there, since later steps build on the earlier ones.
  void aFirstDay() {
    // Skips before the desk starts, since the workbook checks further down cannot do without it.
    if (pythonWithOpenpyxl().isEmpty()) QSKIP("python3-openpyxl is needed to read the workbooks back");

    // ------------------------------------------------------------ sign-up
    startDesk();
    QVERIFY2(qobject_cast<LoginScreen*>(window().currentScreen()), "sign-up: a fresh folder opens on the login screen");
    // Starting the desk is enough to create the box files; nothing has been entered yet.
    for (const char* box : {"students", "teachers", "rooms", "books", "onlinecodes", "todayhistory", "allhistory"}) {
      QVERIFY2(QFile::exists(docs_.path() + "/velmora/" + box + ".kesto"), box);
    }
    QCOMPARE(Variables().students.length(), 0u);
    // Finds the field through window() at each call, so the same lambda still works on the new
    // window after the restart.
    auto login = [this](const char* n) { return window().findChild<QLineEdit*>(QString::fromLatin1(n)); };
    typeInto(login("newUsername"), QStringLiteral("desk"));
    typeInto(login("newPassword"), QStringLiteral("desk pw"));
    typeInto(login("adminPassword"), QStringLiteral("master secret"));
    QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("registerButton")), Qt::LeftButton);
    QTRY_VERIFY2(barShows(QStringLiteral("Done"), MessageBar::Kind::Success), qPrintable("sign-up: " + barSays()));
    typeInto(login("signInUsername"), QStringLiteral("desk"));
    typeInto(login("signInPassword"), QStringLiteral("desk pw"));
    QTest::keyClick(login("signInPassword"), Qt::Key_Return);
    QTRY_VERIFY2(qobject_cast<DataScreen*>(window().currentScreen()), qPrintable("sign-in: " + barSays()));
    // Signing in is also stored, and Save & Clear has to turn this value to false again.
    QCOMPARE(Variables().settings.get(store::Key(kSignedIn)), Value(true));

    // ------------------------------------------------------------ subject
    showPage(QStringLiteral("Subjects"));
    QTRY_VERIFY(addTile());
    QTest::mouseClick(addTile(), Qt::LeftButton);
    QDialog* dialog = nullptr;
    // The one dialog pointer is reused for the dialogs of the day. Each assignment is checked here
    // before the pointer is used.
    QVERIFY2((dialog = dialogShown(QStringLiteral("addSubjectDialog"))), "subject: no dialog");
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("subjectName")), QStringLiteral("Math"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addSubject")), Qt::LeftButton);
    QVERIFY2(dialogGone(QStringLiteral("addSubjectDialog")), "subject: the dialog stays open");
    QTRY_VERIFY2(shown(QStringLiteral("subjectCard Math")), "subject: no tile for Math");

    // ------------------------------------------------------------ teacher
    showPage(QStringLiteral("Teachers"));
    QTRY_VERIFY(addTile());
    QTest::mouseClick(addTile(), Qt::LeftButton);
    QVERIFY2((dialog = dialogShown(QStringLiteral("addTeacherDialog"))), "teacher: no dialog");
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("teacherName")), QStringLiteral("Mr. Hany"));
    // Grade cards are named by the Arabic stage, and the teacher's grades are stored in that text
    // too. The students' stage and the teacher's stage counts use Third Prep instead.
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("gradeCard ") + arabic(S::Key::Thirdprep)),
                      Qt::LeftButton);
    // The card comes from the subject registered in the step before, so that step has to run
    // first.
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("subjectCard Math")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addTeacher")), Qt::LeftButton);
    QVERIFY2(dialogGone(QStringLiteral("addTeacherDialog")), qPrintable("teacher: " + barSays()));
    QTRY_VERIFY2(shown(QStringLiteral("teacherTile Mr. Hany")), "teacher: no tile");
    {
      const Teacher* t = Variables().teachers.get(store::Key("Mr. Hany")).record<Teacher>();
      QVERIFY2(t, "teacher: not stored");
      QCOMPARE(std::vector<std::string>(t->grades), std::vector<std::string>{u8(arabic(S::Key::Thirdprep))});
    }

    // ------------------------------------------------------ three students
    showPage(QStringLiteral("Add Student"));
    // The order matters later: it decides which phones the first messages go to, and the card ids
    // 1001 to 1003 are how the sessions and sales find these students.
    registerStudent(QStringLiteral("Omar Khaled"), QStringLiteral("01000000001"), QStringLiteral("01100000001"),
                    QStringLiteral("1001"));
    registerStudent(QStringLiteral("Mona Adel"), QStringLiteral("01000000002"), QStringLiteral("01100000002"),
                    QStringLiteral("1002"));
    registerStudent(QStringLiteral("Sami Fathy"), QStringLiteral("01000000003"), QStringLiteral("01100000003"),
                    QStringLiteral("1003"));
    QCOMPARE(Variables().students.length(), 3u);
    {
      const Teacher* t = Variables().teachers.get(store::Key("Mr. Hany")).record<Teacher>();
      // A new teacher counts every stage from 0.
      QString counts;
      // Only counts other than 0 are written out, so the expected text also proves that no other
      // stage was counted.
      for (const auto& [stage, n] : t->stageCounts) {
        if (n) counts += qs(stage) + "=" + QString::number(n) + " ";
      }
      QCOMPARE(counts, QStringLiteral("Third Prep=3 "));
    }
    // Each welcomes the parent, then the student.
    QTRY_COMPARE(gateway_->targets().size(), 6u);
    // The number sent is the stored one with a 2 in front: 01100000001 goes out as 201100000001.
    // The 011 number is the parent's, so the parent comes before the student.
    QCOMPARE(gateway_->phones()[0], "201100000001");
    QCOMPARE(gateway_->phones()[1], "201000000001");

    // ------------------------------------------------------ the first room
    showPage(QStringLiteral("Rooms"));
    QTRY_VERIFY2(addTile(), "first room: no Add Room tile on an empty rooms box");
    QTest::mouseClick(addTile(), Qt::LeftButton);
    // The tile makes the room at once, without a dialog, and names it Room 1 in an empty box.
    QTRY_VERIFY2(card(QStringLiteral("Room 1")), "first room: no card for Room 1");
    QVERIFY(storedRoom("Room 1"));
    QVERIFY(!storedRoom("Room 1")->started);

    // ------------------------------------------------------------ session
    QTest::mouseClick(card(QStringLiteral("Room 1"))->findChild<QPushButton*>(QStringLiteral("startSession")),
                      Qt::LeftButton);
    QVERIFY2((dialog = dialogShown(QStringLiteral("startSessionDialog"))), "session: no start dialog");
    {
      auto* teacher = dialog->findChild<QComboBox*>(QStringLiteral("sessionTeacher"));
      teacher->setCurrentIndex(teacher->findData(QStringLiteral("Mr. Hany")));
      // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
      // the test emits it to let the dialog react. The stage below is handled the same way.
      emit teacher->activated(teacher->currentIndex());
      auto* stage = dialog->findChild<QComboBox*>(QStringLiteral("sessionStage"));
      stage->setCurrentIndex(stage->findData(QStringLiteral("Third Prep")));
      emit stage->activated(stage->currentIndex());
      auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("sessionFee"));
      // Selecting first makes the typed amount replace anything already in the field instead of
      // being added to it.
      fee->selectAll();
      QTest::keyClicks(fee, QStringLiteral("100"));
      auto* share = dialog->findChild<QLineEdit*>(QStringLiteral("sessionShare"));
      share->selectAll();
      // The center keeps 30 of each 100 paid. With two students left at the end, that gives 200 in
      // fees, 60 for the center and 140 for the teacher.
      QTest::keyClicks(share, QStringLiteral("30"));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("startSessionButton")), Qt::LeftButton);
    }
    QVERIFY2(dialogGone(QStringLiteral("startSessionDialog")), qPrintable("session: " + barSays()));
    QVERIFY2(storedRoom("Room 1")->started, "session: the room is not running");
    // The card is redrawn after the start, so both the card and its new button are looked up until
    // they appear.
    QTRY_VERIFY2(card(QStringLiteral("Room 1")) &&
                     card(QStringLiteral("Room 1"))->findChild<QPushButton*>(QStringLiteral("endSession")),
                 "session: the card shows no End Session");

    // Three attend, from the keyboard: card id, Enter, Enter, Enter.
    for (const char* cardId : {"1001", "1002", "1003"}) {
      AttendDialog* attend = openAttendDialog(QString::fromLatin1(cardId));
      QVERIFY(attend);
      // The fee is filled in from the session, so Enter alone confirms it.
      QCOMPARE(attend->fee(), QStringLiteral("100"));
      QTest::keyClick(focused(), Qt::Key_Return);
      QTRY_VERIFY2(!shownOfType<AttendDialog>(), cardId);
      // The next card id is typed into this field without clearing it, so it must be empty before
      // the loop goes on.
      QTRY_VERIFY2(window().findChild<QLineEdit*>(QStringLiteral("studentSearch"))->text().isEmpty(), cardId);
    }
    QCOMPARE(storedRoom("Room 1")->attendance.size(), 3u);
    QTRY_COMPARE(card(QStringLiteral("Room 1"))->findChild<QLabel*>(QStringLiteral("roomStudents"))->text(),
                 qs(S::current().studentsCount()) + ": 3");
    // Sami's line is red: Enter gives his attendance back.
    {
      auto* field = window().findChild<QLineEdit*>(QStringLiteral("studentSearch"));
      field->setFocus();
      // The same keys as for attending, but this student is already in the room. openAttendDialog
      // cannot be used here, because it waits for a dialog that must not open.
      QTest::keyClicks(field, QStringLiteral("1003"));
      QTest::keyClick(field, Qt::Key_Return);
      QTRY_VERIFY2(shownOfType<RoomPicker>(), "give-back: no room list");
      QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QStringLiteral("roomLine 0"));
      QTest::keyClick(focused(), Qt::Key_Return);
      QTRY_VERIFY2(!shownOfType<RoomPicker>(), "give-back: the room list stays");
      QVERIFY2(!shownOfType<AttendDialog>(), "give-back: the attend dialog opened instead");
    }
    QCOMPARE(storedRoom("Room 1")->attendance.size(), 2u);
    QVERIFY2(!attendanceEntry(*storedRoom("Room 1"), "1003"), "give-back: Sami still attends");
    // Giving back adds an entry of its own and leaves the attendance entry in the ledger.
    QCOMPARE(categories(ledger()), (QStringList{"Attend To Room", "Attend To Room", "Attend To Room",
                                                "Return Attend From Room"}));
    // The entry carries the center's share of 30, not the fee of 100.
    QCOMPARE(ledger().back().price, "30");
    QCOMPARE(totalToday(), QStringLiteral("(none)"));  // lessons count when their session ends

    // ------------------------------------------------------ private lesson
    QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("privateAmerican")), Qt::LeftButton);
    QVERIFY2((dialog = dialogShown(QStringLiteral("privateLessonDialog"))), "private lesson: no dialog");
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("privateCount")), QStringLiteral("4"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("privateMoney")), QStringLiteral("300"));
    {
      auto* teacher = dialog->findChild<QComboBox*>(QStringLiteral("privateTeacher"));
      teacher->setCurrentIndex(teacher->findData(QStringLiteral("Mr. Hany")));
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("privateGo")), Qt::LeftButton);
    QVERIFY2(dialogGone(QStringLiteral("privateLessonDialog")), qPrintable("private lesson: " + barSays()));
    // A private lesson counts in the day's total at once and in full, unlike the session still
    // running in Room 1.
    QCOMPARE(totalToday(), QStringLiteral("300.0"));
    // In the ledger it has the same category as an attendance, so the room name is what tells it
    // apart.
    QCOMPARE(ledger().back().roomName, "Private/American");

    // ------------------------------------------------- room screen, marks
    QTest::mouseClick(card(QStringLiteral("Room 1"))->findChild<QPushButton*>(QStringLiteral("openTable")),
                      Qt::LeftButton);
    RoomScreen* room = nullptr;
    QTRY_VERIFY2((room = shownOfType<RoomScreen>()), "room screen: not opened");
    const S cat = S::current();
    auto label = [](QWidget* in, const char* n) { return in->findChild<QLabel*>(QString::fromLatin1(n))->text(); };
    // Two students remain after the give-back: 2 x 100 = 200 in fees, 2 x 30 = 60 for the center,
    // and 200 - 60 = 140 for the teacher.
    QCOMPARE(label(room, "feeTotal"), qs(cat.total()) + " : 200.0 EGP");
    QCOMPARE(label(room, "mrTotal"), qs(cat.mr()) + " : 140.0 EGP");
    QCOMPARE(label(room, "centerTotal"), qs(cat.center()) + " : 60.0 EGP");
    QCOMPARE(label(room, "attendanceCount"), qs(cat.total()) + ": 2");
    QTest::mouseClick(room->findChild<QPushButton*>(QStringLiteral("openMarks")), Qt::LeftButton);
    MarksScreen* marks = nullptr;
    QTRY_VERIFY2((marks = shownOfType<MarksScreen>()), "marks: not opened");
    // Typed before any mark, because it is the second half of each stored mark, as in 17/20.
    typeInto(marks->findChild<QLineEdit*>(QStringLiteral("fullMark")), QStringLiteral("20"));
    // Every welcome, attendance and give-back reached a parent once; a
    // private lesson messages nobody.
    QTRY_COMPARE(gateway_->targets().size(), 10u);
    const std::size_t sentBefore = gateway_->targets().size();
    for (const auto& [cardId, mark] : {std::pair{"1001", "17"}, std::pair{"1002", "19"}}) {
      auto* find = marks->findChild<QLineEdit*>(QStringLiteral("marksSearch"));
      typeInto(find, QString::fromLatin1(cardId));
      QTest::keyClick(find, Qt::Key_Return);
      // Enter on a card id moves the keys to that student's mark field. The mark is typed only
      // after that, or it would land in the search field.
      QTRY_VERIFY2(focused() && focused()->objectName() == QStringLiteral("mark ") + cardId,
                   qPrintable(QStringLiteral("marks: %1 typed, the keys are in %2").arg(cardId, focused() ? focused()->objectName() : "nothing")));
      QTest::keyClicks(focused(), QString::fromLatin1(mark));
      QTest::keyClick(focused(), Qt::Key_Return);
      // The keys going back to the search field show that the mark was taken and the next card id
      // can be typed.
      QTRY_VERIFY2(find->hasFocus(), cardId);
    }
    QCOMPARE(entryText(*attendanceEntry(*storedRoom("Room 1"), "1001"), "mark").value(), "17/20");
    QCOMPARE(entryText(*attendanceEntry(*storedRoom("Room 1"), "1002"), "mark").value(), "19/20");
    QTRY_COMPARE(gateway_->targets().size(), sentBefore + 2);
    // sentBefore is the position of the first message after those counted, so this is the mark of
    // card 1001, and the check below shows that it went to the parent.
    QVERIFY2(QString::fromStdString(gateway_->messages()[sentBefore]).endsWith(QStringLiteral("(17/20)")),
             gateway_->messages()[sentBefore].c_str());
    QCOMPARE(gateway_->phones()[sentBefore], "201100000001");
    // Back leads from the marks to the room screen, and the next Back from there to the rooms
    // page, so the two have to be pressed in this order.
    marks->findChild<QAbstractButton*>(QStringLiteral("marksScreenBack"))->click();
    QTRY_VERIFY(room->isVisible());
    {
      auto* table = room->findChild<QTableWidget*>(QStringLiteral("roomTable"));
      QStringList shownMarks;
      // Column 3 holds the mark. The rows are expected in the order in which the students
      // attended.
      for (int r = 0; r < table->rowCount(); ++r) shownMarks << table->item(r, 3)->text();
      QCOMPARE(shownMarks, (QStringList{"17/20", "19/20"}));
    }
    room->findChild<QAbstractButton*>(QStringLiteral("roomScreenBack"))->click();
    QTRY_VERIFY2(!shownOfType<RoomScreen>(), "room screen: Back left it open");

    // --------------------------------------------------------- End Session
    QTRY_VERIFY(card(QStringLiteral("Room 1")));
    QTest::mouseClick(card(QStringLiteral("Room 1"))->findChild<QPushButton*>(QStringLiteral("endSession")),
                      Qt::LeftButton);
    // The same title names both workbooks, with Mr or Center in front, and stands in the bar's
    // message.
    const QString title = QStringLiteral("Room 1 Mr. Hany Third Prep ") + today();
    QTRY_VERIFY2(barShows(title + QStringLiteral(".xlsx Saved"), MessageBar::Kind::Success),
                 qPrintable("end session: " + barSays()));
    QVERIFY2(QFile::exists(docs_.path() + "/Mr " + title + ".xlsx"), "end session: no teacher's workbook");
    QVERIFY2(QFile::exists(docs_.path() + "/Center " + title + ".xlsx"), "end session: no center's workbook");
    QVERIFY(!storedRoom("Room 1")->started);
    // The session adds the center's share only now: 300 from the private lesson + 2 x 30 = 360.
    QCOMPARE(totalToday(), QStringLiteral("360.0"));
    QCOMPARE(Variables().statement.length(), 1u);
    QTRY_VERIFY2(card(QStringLiteral("Room 1")) &&
                     card(QStringLiteral("Room 1"))->findChild<QPushButton*>(QStringLiteral("startSession")),
                 qPrintable("end session: the room is not free on its card; main screen " +
                            QString::fromLatin1(window().currentScreen()->isVisible() ? "shown" : "hidden")));
    {
      // The teacher's workbook lists the two who stayed, with their marks.
      const QList<QStringList> rows = readSheet(docs_.path() + "/Mr " + title + ".xlsx", QStringLiteral("Sheet1"));
      // The rows are joined into one text, so the check does not depend on which cells hold the
      // names, and a failure prints the whole sheet.
      QString all;
      for (const QStringList& r : rows) all += r.join(QLatin1Char('|')) + QLatin1Char('\n');
      QVERIFY2(all.contains(QStringLiteral("Omar Khaled")) && all.contains(QStringLiteral("Mona Adel")) &&
                   !all.contains(QStringLiteral("Sami Fathy")) && all.contains(QStringLiteral("17/20")),
               qPrintable("end session workbook:\n" + all));
    }

    // ---------------------------------------------- a book sold, taken back
    showPage(QStringLiteral("Books"));
    auto* books = window().findChild<BooksPage*>(QStringLiteral("page Books"));
    QTRY_VERIFY(books->grid()->addTile()->isVisible());
    QTest::mouseClick(books->grid()->addTile(), Qt::LeftButton);
    QVERIFY2((dialog = dialogShown(QStringLiteral("addBookDialog"))), "book: no add dialog");
    {
      auto f = [dialog](const char* n) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(n)); };
      QTest::keyClicks(f("bookTitle"), QStringLiteral("Algebra"));
      QTest::keyClicks(f("bookPrice"), QStringLiteral("120"));
      QTest::keyClicks(f("bookQuantity"), QStringLiteral("10"));
      // Replaces any value the field already shows, so that exactly 20 is stored.
      f("centerPercentage")->selectAll();
      QTest::keyClicks(f("centerPercentage"), QStringLiteral("20"));
      auto* teacher = dialog->findChild<QComboBox*>(QStringLiteral("teacherList"));
      teacher->setCurrentIndex(teacher->findText(QStringLiteral("Mr. Hany")));
      emit teacher->activated(teacher->currentIndex());
      auto* stage = dialog->findChild<QComboBox*>(QStringLiteral("stageList"));
      // The stage data of this list is the Arabic text, whereas the session dialog's list is
      // searched for Third Prep.
      stage->setCurrentIndex(stage->findData(arabic(S::Key::Thirdprep)));
      emit stage->activated(stage->currentIndex());
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addBook")), Qt::LeftButton);
    }
    QVERIFY2(dialogGone(QStringLiteral("addBookDialog")), qPrintable("book: " + barSays()));
    QCOMPARE(Variables().books.length(), 1u);
    auto remaining = [](SaleCard* c) { return c->findChild<QLabel*>(QStringLiteral("remaining"))->text(); };
    auto sold = [](SaleCard* c) { return c->findChild<QLabel*>(QStringLiteral("sold"))->text(); };
    const QString remainingCaption = arabic(S::Key::remaining) + QStringLiteral(" : ");
    // The card is fetched again through cardAt at each check and no pointer to it is kept, so the
    // labels come from the card now in the grid.
    QTRY_VERIFY(books->cardAt(0));
    QCOMPARE(remaining(books->cardAt(0)), remainingCaption + "10");
    QTest::mouseClick(books->cardAt(0)->sellButton(), Qt::LeftButton);
    QVERIFY2((dialog = dialogShown(QStringLiteral("sellDialog"))), "book sale: no dialog");
    QTRY_VERIFY(focused() && focused()->objectName() == QLatin1String("buyerSearch"));
    QTest::keyClicks(focused(), QStringLiteral("1002"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY2(dialogGone(QStringLiteral("sellDialog")), qPrintable("book sale: " + barSays()));
    // The quantity first shows as typed, 10, but once a sale has changed it, it is written with a
    // decimal: 9.0, and 10.0 after the return.
    QCOMPARE(remaining(books->cardAt(0)), remainingCaption + "9.0");
    QCOMPARE(sold(books->cardAt(0)), QStringLiteral("1.0"));
    // One sale adds the 20 entered as centerPercentage, 360 + 20 = 380. It is neither the price of
    // 120 nor 20 percent of it.
    QCOMPARE(totalToday(), QStringLiteral("380.0"));
    QTest::mouseClick(books->cardAt(0)->returnButton(), Qt::LeftButton);
    QVERIFY2((dialog = dialogShown(QStringLiteral("returnDialog"))), "book return: no dialog");
    {
      auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
      search->setFocus();
      // The field may open with text in it, so that is selected and typed over.
      search->selectAll();
      QTest::keyClicks(search, QStringLiteral("1002"));
      QTest::keyClick(search, Qt::Key_Return);
    }
    QVERIFY2(dialogGone(QStringLiteral("returnDialog")), qPrintable("book return: " + barSays()));
    QCOMPARE(remaining(books->cardAt(0)), remainingCaption + "10.0");
    QCOMPARE(sold(books->cardAt(0)), QStringLiteral("0.0"));
    // The return takes off exactly what the sale added, so the day is back at 360.
    QCOMPARE(totalToday(), QStringLiteral("360.0"));

    // ------------------------------------------ a code batch sold by serial
    showPage(QStringLiteral("Online Codes"));
    auto* codes = window().findChild<OnlineCodesPage*>(QStringLiteral("page Online Codes"));
    QTRY_VERIFY(codes->grid()->addTile()->isVisible());
    QTest::mouseClick(codes->grid()->addTile(), Qt::LeftButton);
    QVERIFY2((dialog = dialogShown(QStringLiteral("addCodeDialog"))), "codes: no add dialog");
    {
      auto f = [dialog](const char* n) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(n)); };
      QTest::keyClicks(f("codeTitle"), QStringLiteral("Physics"));
      QTest::keyClicks(f("codePrice"), QStringLiteral("50"));
      QTest::keyClicks(f("codeQuantity"), QStringLiteral("5"));
      auto* stage = dialog->findChild<QComboBox*>(QStringLiteral("stageList"));
      QVERIFY2(stage, "codes: no stage list");
      // findText gives -1 when the list shows the stage under another text. qMax then picks entry
      // 1, so the batch gets an entry other than the first in either case.
      stage->setCurrentIndex(qMax(1, stage->findText(QStringLiteral("Third Prep"))));
      emit stage->activated(stage->currentIndex());
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addCode")), Qt::LeftButton);
    }
    QVERIFY2(dialogGone(QStringLiteral("addCodeDialog")), qPrintable("codes: " + barSays()));
    QCOMPARE(Variables().onlinecodes.length(), 1u);
    // Copies the record, so the serial stays at hand after the sale changes the stored one. The
    // serial is made by the desk and has to be read from the box.
    const OnlineCode batch = *Variables().onlinecodes.values().at(0).record<OnlineCode>();
    QVERIFY2(!batch.serial.empty(), "codes: the batch has no serial");
    QTRY_VERIFY(codes->cardAt(0));
    QVERIFY2(codes->cardAt(0)->findChild<QLabel*>(QStringLiteral("lastLines"))->text().contains(qs(batch.serial)),
             "codes: the tile does not show the serial");
    {
      auto* serial = window().findChild<QLineEdit*>(QStringLiteral("serialField"));
      // Typing the serial opens the sale dialog without touching the tile, so this tries another
      // way in than the book sale did.
      typeInto(serial, qs(batch.serial));
      QTest::keyClick(serial, Qt::Key_Return);
    }
    QVERIFY2((dialog = dialogShown(QStringLiteral("saleBySerialDialog"))),
                 qPrintable("sale by serial: no dialog; " + barSays()));
    {
      auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
      QTRY_COMPARE(focused(), search);
      QTest::keyClicks(search, QStringLiteral("1001"));
      QTest::keyClick(search, Qt::Key_Return);
    }
    QVERIFY2(dialogGone(QStringLiteral("saleBySerialDialog")), qPrintable("sale by serial: " + barSays()));
    {
      // Read from the box again, because batch is still the copy made before the sale.
      const OnlineCode after = *Variables().onlinecodes.values().at(0).record<OnlineCode>();
      QCOMPARE(after.sold, "1.0");
      QCOMPARE(after.buyers.size(), 1u);
      QCOMPARE(after.buyers[0].second.cardId, "1001");
    }
    QCOMPARE(totalToday(), QStringLiteral("360.0"));  // codes never move the earnings
    // The book's sale and return each told Mona's parent; a sale by serial
    // sends nothing.
    QTRY_COMPARE(gateway_->targets().size(), 14u);
    QCOMPARE(gateway_->phones()[12], "201100000002");
    QCOMPARE(gateway_->phones()[13], "201100000002");
    // The fifth entry is the private lesson. Entering marks and ending the session leave no entry
    // here, so the day has 8, the number looked for again in the saved history.
    QCOMPARE(categories(ledger()),
             (QStringList{"Attend To Room", "Attend To Room", "Attend To Room", "Return Attend From Room",
                          "Attend To Room", "Sell Book", "Return Book", "Sell Code"}));

    // --------------------------------------------------------- every export
    showPage(QStringLiteral("Export Data"));
    QTRY_COMPARE(window().findChild<QLabel*>(QStringLiteral("todaysEarnings"))->text(),
                 QStringLiteral("Today`s Earnings : 360.0 EGP"));
    QStringList written;
    // Four buttons write five files, as the summary is checked both as a workbook and as a PDF.
    for (const char* button : {"studentsDownload", "booksDownload", "codesDownload", "downloadSummary"}) {
      const QString said = download(button, QString::fromLatin1(button));
      QVERIFY2(said.startsWith(QLatin1String("Saved ")), qPrintable(said));
      written << said;
    }
    const QString day = today();
    const QStringList files = {"Students of All Teachers in All Stages until " + day + ".xlsx",
                               "History of " + day + ".xlsx", "report of " + day + ".pdf"};
    for (const QString& f : files) {
      QVERIFY2(QFile::exists(docs_.path() + "/" + f), qPrintable("export: no " + f + " (" + written.join("; ") + ")"));
    }
    // Only the start of these two names is checked, so they are looked up by pattern.
    for (const QString& prefix : {QStringLiteral("Books of "), QStringLiteral("Codes of ")}) {
      QVERIFY2(!QDir(docs_.path()).entryList({prefix + "*.xlsx"}).isEmpty(),
               qPrintable("export: no " + prefix + "workbook (" + written.join("; ") + ")"));
    }
    {
      // The day's summary lists every entry, in the order they happened.
      const QList<QStringList> attendance = readSheet(docs_.path() + "/History of " + day + ".xlsx",
                                                      QStringLiteral("Attendance"));
      QStringList kinds;
      // Column 0 is the category and column 5 the card id; mid(1) skips the header row. The
      // private lesson has no card, so value(5) is empty and its text ends in a space.
      for (const QStringList& r : attendance.mid(1)) kinds << r.value(0) + " " + r.value(5);
      QCOMPARE(kinds, (QStringList{"Attend To Room 1001", "Attend To Room 1002", "Attend To Room 1003",
                                   "Return Attend From Room 1003", "Attend To Room "}));
      const QList<QStringList> bookRows = readSheet(docs_.path() + "/History of " + day + ".xlsx", QStringLiteral("Books"));
      // The header, the sale and the return.
      QCOMPARE(bookRows.size(), 3);
      QCOMPARE(bookRows[1].value(1), QStringLiteral("Algebra"));
      const QString pdf = pdfText(docs_.path() + "/report of " + day + ".pdf");
      QVERIFY2(pdf != QLatin1String("<error>") && pdf.contains(QStringLiteral("Mr. Hany")),
               qPrintable("report: " + pdf.left(400)));
    }
    // Today's date has nothing saved yet; a student's history neither.
    emit window().findChild<QCalendarWidget*>(QStringLiteral("calendar"))->clicked(QDate::currentDate());
    // This button reads the saved days, and today is not among them until Save & Clear, so a red
    // message is the right answer here. The same button succeeds after the restart.
    QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("downloadDate")), Qt::LeftButton);
    QTRY_VERIFY2(barShows(QStringLiteral("Nothing was saved on ") + todayKey(), MessageBar::Kind::Failure),
                 qPrintable("history of today before closing: " + barSays()));

    // --------------------------------------------------------- Save & Clear
    const std::size_t beforeClose = gateway_->targets().size();
    // Still 14, so the exports and the refused download sent no message.
    QCOMPARE(beforeClose, 14u);
    QTest::mouseClick(window().findChild<BusyButton*>(QStringLiteral("saveAndClear")), Qt::LeftButton);
    // The drawer, counted blind, holds what the day earned.
    QTRY_VERIFY(window().findChild<QLineEdit*>(QStringLiteral("cashCounted")));
    auto* counted = window().findChild<QLineEdit*>(QStringLiteral("cashCounted"));
    QTRY_VERIFY(counted->isVisible());
    // Types the ledger's own figure, so the count agrees with the earnings and the difference
    // checked below must be 0.0.
    QTest::keyClicks(counted, qs(Ledger().todaysEarnings()));
    QTest::keyClick(counted, Qt::Key_Return);
    // Enter on the count does not close the day yet; it has to be confirmed on a second button.
    QTRY_VERIFY(window().findChild<QWidget*>(QStringLiteral("confirmCashCount"))->isVisible());
    QTest::keyClick(window().findChild<QWidget*>(QStringLiteral("confirmCashCount")), Qt::Key_Return);
    // Closing signs the desk out, so the login screen is the sign that it has finished. It gets 30
    // seconds, more than the default wait.
    QTRY_VERIFY2_WITH_TIMEOUT(qobject_cast<LoginScreen*>(window().currentScreen()),
                              qPrintable("save & clear: " + barSays()), 30000);
    QCOMPARE(Variables().todayhistory.length(), 0u);
    QCOMPARE(Variables().settings.get(store::Key(kSignedIn)), Value(false));
    QVERIFY2(Variables().allhistory.containsKey(store::Key(u8(todayKey()))), "save & clear: the day is not saved");
    // The 8 entries of the day have left todayhistory, which is empty now, and stand under today's
    // date with the year first.
    QCOMPARE(Variables().allhistory.get(store::Key(u8(todayKey()))).asList().size(), 8u);
    QCOMPARE(lastCashCount()->difference, std::string("0.0"));
    // The report goes to both administrators.
    QTRY_COMPARE(gateway_->targets().size(), beforeClose + 2);
    QCOMPARE(gateway_->phones()[beforeClose], "201001234567");
    QCOMPARE(gateway_->phones()[beforeClose + 1], "201112345678");

    // ------------------------------------------------ restart, saved history
    app_.reset();
    startDesk();
    QVERIFY2(qobject_cast<LoginScreen*>(window().currentScreen()), "restart: the desk is not signed out");
    typeInto(login("signInUsername"), QStringLiteral("desk"));
    typeInto(login("signInPassword"), QStringLiteral("desk pw"));
    QTest::keyClick(login("signInPassword"), Qt::Key_Return);
    QTRY_VERIFY2(qobject_cast<DataScreen*>(window().currentScreen()), qPrintable("restart sign-in: " + barSays()));
    QCOMPARE(Variables().students.length(), 3u);
    QCOMPARE(Variables().todayhistory.length(), 0u);
    showPage(QStringLiteral("Export Data"));
    // Closing empties the day's entries but not its total, so the page still shows 360.0 after the
    // restart.
    QCOMPARE(window().findChild<QLabel*>(QStringLiteral("todaysEarnings"))->text(),
             QStringLiteral("Today`s Earnings : 360.0 EGP"));
    emit window().findChild<QCalendarWidget*>(QStringLiteral("calendar"))->clicked(QDate::currentDate());
    {
      const QString said = download("downloadDate", QStringLiteral("history of the day"));
      QVERIFY2(said.startsWith(QLatin1String("Saved ")), qPrintable(said));
      // A saved day's file has the year first in its name, so it does not overwrite the summary
      // written before closing, which has the day first.
      const QString saved = docs_.path() + "/History of " + todayKey() + ".xlsx";
      QVERIFY2(QFile::exists(saved), qPrintable(said));
      QStringList kinds;
      for (const QString& sheet : {QStringLiteral("Books"), QStringLiteral("Codes"), QStringLiteral("Attendance")}) {
        for (const QStringList& r : readSheet(saved, sheet).mid(1)) kinds << r.value(0) + " " + r.value(5);
      }
      // The sheets are read one after another, so the entries are grouped by sheet and keep their
      // order in time only within each. Together they are the same 8 entries.
      QCOMPARE(kinds, (QStringList{"Sell Book 1002", "Return Book 1002", "Sell Code 1001", "Attend To Room 1001",
                                   "Attend To Room 1002", "Attend To Room 1003", "Return Attend From Room 1003",
                                   "Attend To Room "}));
    }
    {
      // Mona's history: her attendance and the book she bought and gave back.
      auto* search = window().findChild<QLineEdit*>(QStringLiteral("historySearch"));
      typeInto(search, QStringLiteral("Mona"));
      // Part of the name is enough for the search. There must be a single result, because the next
      // line picks number 0.
      QTRY_COMPARE(state().search.searchResults.size(), 1u);
      emit window().findChild<StudentResultList*>(QStringLiteral("historyResults"))->picked(0);
      const QString said = download("downloadHistory", QStringLiteral("history of Mona"));
      QVERIFY2(said.startsWith(QLatin1String("Saved ")), qPrintable(said));
      const QString saved = docs_.path() + "/History of Mona Adel.xlsx";
      QStringList kinds;
      for (const QString& sheet : {QStringLiteral("Books"), QStringLiteral("Codes"), QStringLiteral("Attendance")}) {
        for (const QStringList& r : readSheet(saved, sheet).mid(1)) kinds << r.value(0);
      }
      // No code sale appears, because the code went to card 1001, and neither does the attendance
      // of the other students.
      QCOMPARE(kinds, (QStringList{"Sell Book", "Return Book", "Attend To Room"}));
    }
  }
};

// Q_OBJECT is used on a class defined in this .cpp, so the generated .moc file has to be included
// at the end, after the class.
ORDAVO_SCREEN_TEST_MAIN(FirstDayTest)
#include "first_day_test.moc"
