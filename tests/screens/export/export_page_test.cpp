// The Export Data page on the offscreen platform: every card fits a desk
// screen, the lists carry the values the exports take, files are written and
// the desk told where, Save & Clear signs out, and work in progress cannot be
// started twice.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QToolButton>
#include <memory>

#include "../classes/local_gateway.h"
#include "classes/accounts/accounts.h"
#include "classes/day/ledger.h"
#include "classes/day_close/cash_count.h"
#include "classes/day_close/day_close.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "screen_fixture.h"
#include "screens/accounts/login_screen.h"
#include "screens/rooms/rooms_page.h"
#include "store/backup/backup.h"
#include "widgets/busy_button.h"
#include "widgets/message_bar.h"
#include "widgets/palette.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

// Card "7" gives phone "0107" and parent phone "0117". The tests store each student under a key
// equal to that phone, so the card and the key must change together. The only teacher is Mr. A,
// which a test that filters by teacher relies on.
Student student(const std::string& card, const std::string& name, const std::string& stage) {
  Student s;
  s.name = name;
  s.phone = "010" + card;
  s.parrentPhone = "011" + card;
  s.stage = stage;
  s.cardId = card;
  s.branch = "2dby";
  s.teachers = {"Mr. A"};
  return s;
}

// A teacher with a name and an explicitly empty session list; every other field keeps its default.
Teacher teacher(const std::string& name) {
  Teacher t;
  t.name = name;
  t.sessions = StringList{};
  return t;
}

// Replaces the file's whole content and writes the bytes as given, with no newline translation.
// QVERIFY leaves only this helper when the file cannot be opened: the test is marked failed, but
// its caller runs on.
void writeText(const QString& path, const std::string& text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

// A file that cannot be opened reads as "(missing)", so it is told apart from an empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The desk on the Export Data page, working in its own folder.
class Desk : public DeskUnderTest {
 public:
  // The base class starts the desk and takes `prepare` first, so stored data is in place before
  // the page is opened. The current folder belongs to the whole process, so the old one is
  // remembered before it is changed. Files a test writes into the folder come after this
  // constructor.
  explicit Desk(const std::function<void(Variables&)>& prepare = {}) : DeskUnderTest(prepare) {
    start_ = QDir::currentPath();
    QDir::setCurrent(workDir());
    QTest::mouseClick(find<QToolButton>(QStringLiteral("destination Export Data")), Qt::LeftButton);
  }
  // Runs before the base class is torn down, so the process has already left the desk's folder by
  // then.
  ~Desk() { QDir::setCurrent(start_); }

  // Returns null when no such widget exists. The callers use the result directly, so the warning
  // is what names the missing widget in the log before a crash.
  template <class T = QWidget>
  T* get(const char* name) {
    T* w = find<T>(QString::fromLatin1(name));
    if (!w) qWarning("no widget %s", name);
    return w;
  }
  MessageBar& bar() { return window().messageBar(); }
  // The message on show comes first, then the queued ones in their order. A hidden bar adds no
  // text of its own, but whatever is queued is still listed.
  QStringList barTexts() {
    QStringList out;
    if (bar().isVisible()) out << bar().text();
    for (const auto& [text, kind] : bar().waiting()) out << text;
    return out;
  }
  bool file(const QString& name) { return QFile::exists(workDir() + "/" + name); }
  // The cash count Save & Clear asks for first, once it shows.
  QDialog* countDialog() {
    // A dialog that exists but is hidden counts as none, so the same call serves to wait for the
    // dialog to open and for it to go.
    auto* d = find<QDialog>(QStringLiteral("cashCountDialog"));
    return d && d->isVisible() ? d : nullptr;
  }
  // Closes the day without a count, as the desk does with "Skip".
  void skipCount() {
    // The wait runs the event loop until the dialog is up, as the button cannot be clicked before
    // that. The helper returns right after the click, without waiting for the day to close, so
    // callers can still check the busy state.
    QTRY_VERIFY(countDialog());
    QTest::mouseClick(get("skipCashCount"), Qt::LeftButton);
  }

 private:
  QString start_;
};

// A poppler tool's output; empty when it is missing or fails.
QString tool(const QString& name, const QStringList& args) {
  QProcess p;
  p.start(name, args);
  // A program that cannot be started makes the wait return false as well, so a missing tool needs
  // no test of its own. A timeout, a crash and a non-zero exit all give the same empty text.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path) {
  const QString info = tool(QStringLiteral("pdfinfo"), {path});
  // "Pages:" is six characters long, hence `at + 6`. From "Pages:   3" and the lines after it, the
  // rest of that line is cut out, trimmed and read as 3. Without the label, as when the tool
  // failed and gave empty text, the result is -1.
  const qsizetype at = info.indexOf(QStringLiteral("Pages:"));
  return at < 0 ? -1 : info.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

// Presses a control the way assistive technology does.
void press(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  QVERIFY(a && a->actionInterface());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Finds the entry by the value it carries, not by the text it shows, and the match is exact.
// Setting the index from code does not emit `activated`, which Qt keeps for a user's choice, so it
// is emitted by hand for the page to react as to a real pick.
void choose(QComboBox* list, const QString& value) {
  const int i = list->findData(value);
  QVERIFY2(i >= 0, qPrintable(value));
  list->setCurrentIndex(i);
  emit list->activated(i);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and each test builds its own Desk.
// Results are often read back through a new Variables(), which sees the same stored data as the
// running desk, so they show what was stored and not just what is displayed.
class ExportPageTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the first test, so the text catalogue is loaded before a page is built or a
  // test compares against it.
  void initTestCase() { S::load(kAppLocale); }

  void everyCardFitsADeskScreenAndEveryControlHasAName() {
    Desk desk;
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
      desk.window().resize(size);
      // A resize may take effect later, and the layouts follow through events. Reading positions
      // before both have settled would measure the old size.
      QTRY_COMPARE(desk.window().size(), size);
      QApplication::processEvents();
      const QRect shown = desk.window().rect();
      QWidget* page = desk.find<QWidget>(QStringLiteral("page Export Data"));
      for (const char* card : {"settingsCard", "allStudentsCard", "booksCard", "codesCard", "summaryCard",
                               "summaryOfDateCard", "historyOfStudentCard", "outboxCard"}) {
        QWidget* w = desk.get(card);
        QVERIFY(w && w->isVisible());
        // The card's corner is mapped into the window's own coordinates, the same ones `shown`
        // uses, so `contains` means that no edge of the card lies outside the window.
        const QRect r(w->mapTo(&desk.window(), QPoint(0, 0)), w->size());
        QVERIFY2(shown.contains(r), qPrintable(QStringLiteral("%1 at %2x%3").arg(card).arg(size.width()).arg(size.height())));
      }
      for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w)) {
          if (w->parent() && qobject_cast<QComboBox*>(w->parent())) continue;  // a list's own editor
          QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
          QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
      }
    }
    // Values shown are readable too.
    QCOMPARE(QAccessible::queryAccessibleInterface(desk.get("todaysEarnings"))->text(QAccessible::Name),
             QStringLiteral("Today`s Earnings : 0 EGP"));
  }

  void theListsCarryTheValuesTheExportsTake() {
    Desk desk([](Variables& v) {
      // Stored with Mr. B first, so the order Mr. A, Mr. B expected below cannot come from the
      // order of insertion.
      v.teachers.put("Mr. B", Value::of(teacher("Mr. B")));
      v.teachers.put("Mr. A", Value::of(teacher("Mr. A")));
    });
    auto* stage = desk.get<QComboBox>("studentsStage");
    // "All" and the twelve stages make 13 entries, so index 2 is the second stage.
    QCOMPARE(stage->count(), 13);
    QCOMPARE(stage->itemData(0).toString(), QStringLiteral("All"));
    QCOMPARE(stage->itemText(2), qs(S::catalogueText(Language::Arabic, S::Key::SecondPrimary)));
    QCOMPARE(stage->itemData(2).toString(), QStringLiteral("Second Primary"));
    auto* books = desk.get<QComboBox>("booksStage");
    // The two stage lists differ in what they carry: the students list shows Arabic but carries
    // the English text, while this one carries the Arabic text itself. A value taken from one does
    // not fit the other.
    QCOMPARE(books->itemData(2).toString(), qs(S::catalogueText(Language::Arabic, S::Key::SecondPrimary)));
    auto* teachers = desk.get<QComboBox>("codesTeacher");
    QStringList texts, values;
    for (int i = 0; i < teachers->count(); ++i) {
      texts << teachers->itemText(i);
      values << teachers->itemData(i).toString();
    }
    QCOMPARE(texts, (QStringList{"All", "Select a teacher", "Mr. A", "Mr. B"}));
    // The "Select a teacher" entry carries an empty value, which keeps it apart from "All", a real
    // choice with a value of its own.
    QCOMPARE(values, (QStringList{"All", "", "Mr. A", "Mr. B"}));
    // A choice stays when the page is shown again.
    choose(teachers, QStringLiteral("Mr. B"));
    QCOMPARE(desk.state().exportData.codesTeacher, QStringLiteral("Mr. B"));
    // Going to another page and back makes this page show again, which is when its lists could
    // lose the choice.
    desk.main().selectPage(3);
    desk.main().selectPage(6);
    QCOMPARE(desk.get<QComboBox>("codesTeacher")->currentText(), QStringLiteral("Mr. B"));
    // The stage move offers the twelve English texts and starts with none.
    auto* from = desk.get<QComboBox>("moveFromStage");
    QCOMPARE(from->count(), 12);
    // An index of -1 means nothing is chosen. theStageMoveMovesOnlyThatStage relies on this start
    // when it expects the first press to be refused.
    QCOMPARE(from->currentIndex(), -1);
    QCOMPARE(from->itemText(8), QStringLiteral("Third Prep"));
  }

  void anExportIsWrittenOnceAndTheDeskToldWhere() {
    Desk desk([](Variables& v) {
      v.teachers.put("Mr. A", Value::of(teacher("Mr. A")));
      // This student matches both filters chosen below, the stage and, through student(), the
      // teacher Mr. A.
      v.students.put("0101", Value::of(student("1", "Omar", "Second Primary")));
    });
    choose(desk.get<QComboBox>("studentsStage"), QStringLiteral("Second Primary"));
    choose(desk.get<QComboBox>("studentsTeacher"), QStringLiteral("Mr. A"));
    auto* download = desk.get<BusyButton>("studentsDownload");
    // The flags are set by the time the click returns, and the checks below must follow it
    // directly. A wait in between would run the event loop and could let the export finish before
    // it is seen at work.
    QTest::mouseClick(download, Qt::LeftButton);
    // While it works, the button shows progress and takes no second press.
    QVERIFY(download->busy());
    QVERIFY(!download->isEnabled());
    QVERIFY(desk.state().exportData.exportingStudents);
    QTRY_VERIFY(!download->busy());
    // The name is put together from the chosen teacher, the chosen stage's English value and
    // today's date as dd-MM-yyyy.
    const QString name =
        "Students of Mr. A in Second Primary until " + QDate::currentDate().toString("dd-MM-yyyy") + ".xlsx";
    QVERIFY(desk.file(name));
    QCOMPARE(desk.bar().kind(), MessageBar::Kind::Success);
    QVERIFY2(desk.bar().text().contains(name), qPrintable(desk.bar().text()));
  }

  void aHistoryThatFindsNothingSaysSoInRed() {
    Desk desk;
    auto* calendar = desk.get<QCalendarWidget>("calendar");
    QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate(2030, 12, 31));
    // Emitting the signal calls the page's handler at once, without having to find the day's cell
    // in the calendar.
    emit calendar->clicked(QDate(2024, 2, 9));
    QCOMPARE(desk.get<QLabel>("pickedDay")->text(), QStringLiteral("2024-02-09"));
    QTest::mouseClick(desk.get("downloadDate"), Qt::LeftButton);
    // Checked without a wait: an empty day is answered within the click itself, and no file is
    // left behind.
    QCOMPARE(desk.bar().kind(), MessageBar::Kind::Failure);
    QCOMPARE(desk.bar().text(), QStringLiteral("Nothing was saved on 2024-02-09"));
    QVERIFY(!desk.file("History of 2024-02-09.xlsx"));
  }

  void aDayPickedInTheCalendarChangesOnlyItsOwnCard() {
    Desk desk([](Variables& v) {
      v.teachers.put("Mr. A", Value::of(teacher("Mr. A")));
      // Both names begin with "Om", so the search below gives two rows and the second can be the
      // chosen one.
      v.students.put("0101", Value::of(student("1", "Omar", "Third Prep")));
      v.students.put("0102", Value::of(student("2", "Omnia", "Third Prep")));
    });
    // The student search holds two results, the second chosen with the keys,
    // and a teacher is chosen in a filter.
    auto* search = desk.get<QLineEdit>("historySearch");
    search->setFocus();
    QTest::keyClicks(search, "Om");
    auto* results = desk.get<StudentResultList>("historyResults");
    QCOMPARE(results->model()->rowCount(), 2);
    results->setCurrentIndex(results->model()->index(1, 0));
    choose(desk.get<QComboBox>("booksTeacher"), QStringLiteral("Mr. A"));
    // A list emptied and filled again would lose what the desk was on.
    std::vector<std::unique_ptr<QSignalSpy>> rebuilt;
    // The spies are attached after the search and the choices are made, so they count only what
    // the calendar clicks cause. They are held by pointer because a QSignalSpy is a QObject and
    // cannot be copied or moved into a vector.
    rebuilt.push_back(std::make_unique<QSignalSpy>(results->model(), &QAbstractItemModel::modelReset));
    for (const char* name : {"studentsStage", "studentsTeacher", "booksStage", "booksTeacher", "codesStage",
                             "codesTeacher", "moveFromStage", "moveToStage"}) {
      rebuilt.push_back(
          std::make_unique<QSignalSpy>(desk.get<QComboBox>(name)->model(), &QAbstractItemModel::rowsRemoved));
    }

    auto* calendar = desk.get<QCalendarWidget>("calendar");
    // Two days, so that replacing a day already picked is covered as well as the first pick.
    for (const QDate day : {QDate(2024, 2, 9), QDate(2024, 3, 1)}) {
      emit calendar->clicked(day);
      QCOMPARE(desk.get<QLabel>("pickedDay")->text(), day.toString("yyyy-MM-dd"));
      QCOMPARE(desk.state().exportData.selectedDay, day);
    }
    // A list that was rebuilt and then had its choice restored would pass the checks below; the
    // signal counts catch that case.
    for (const auto& spy : rebuilt) QCOMPARE(spy->count(), 0);
    QCOMPARE(results->currentIndex().row(), 1);
    QCOMPARE(desk.get<QComboBox>("booksTeacher")->currentText(), QStringLiteral("Mr. A"));
    // The picked day is still the one shown when the page comes back.
    desk.main().selectPage(3);
    desk.main().selectPage(6);
    QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 1));
    QCOMPARE(desk.get<QLabel>("pickedDay")->text(), QStringLiteral("2024-03-01"));
  }

  void theHistoryOfAStudentIsWrittenAndTheSearchMadeReady() {
    Desk desk([](Variables& v) {
      // The entry's `studentId` "7" equals this student's card, which ties the two together. The
      // one entry serves both exports below, that of its date and that of the student.
      v.students.put("0107", Value::of(student("7", "Omar", "Third Prep")));
      HistoryPack h;
      h.category = "Sell Book";
      h.studentId = "7";
      h.bookTitle = "Algebra";
      h.price = "20";
      v.allhistory.put("2024-02-09", Value(store::List{Value::of(h)}));
    });
    // The date's history, from the calendar.
    emit desk.get<QCalendarWidget>("calendar")->clicked(QDate(2024, 2, 9));
    QTest::mouseClick(desk.get("downloadDate"), Qt::LeftButton);
    QTRY_VERIFY(desk.file("History of 2024-02-09.xlsx"));

    auto* search = desk.get<QLineEdit>("historySearch");
    search->setFocus();
    QTest::keyClicks(search, "Om");
    QCOMPARE(desk.state().search.text, QStringLiteral("Om"));
    QCOMPARE(desk.state().search.searchResults.size(), std::size_t{1});
    auto* results = desk.get<StudentResultList>("historyResults");
    emit results->picked(0);
    QCOMPARE(desk.get<QLabel>("historySelected")->text(), "Omar " + qs(S::current().selected()));
    QTest::mouseClick(desk.get("downloadHistory"), Qt::LeftButton);
    // The search is empty as soon as the click returns, while the focus and the file arrive only
    // once events have run, hence the waits for those two.
    QCOMPARE(search->text(), QString());
    QTRY_VERIFY(search->hasFocus());
    QTRY_VERIFY(desk.file("History of Omar.xlsx"));
    QTRY_COMPARE(desk.bar().kind(), MessageBar::Kind::Success);
  }

  void theAdminPasswordChangesOnlyWithTheCurrentOne() {
    // With no admin password stored yet, this one counts as the current password. The environment
    // belongs to the whole process, so it is unset again at the end of the test.
    qputenv(kMasterPasswordEnv, "master secret");
    Desk desk;
    auto* field = desk.get<QLineEdit>("newAdminPassword");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    for (const char* answer : {"wrong", "master secret"}) {
      field->setText("boss pw");
      QTest::mouseClick(desk.get("saveAdminPassword"), Qt::LeftButton);
      QDialog* ask = nullptr;
      // The lookup sits inside the condition because QTRY_VERIFY evaluates it again and again: the
      // dialog may not exist at the first try, and `ask` must end up pointing at the visible one.
      QTRY_VERIFY((ask = desk.window().findChild<QDialog*>("adminPasswordDialog")) && ask->isVisible());
      auto* current = ask->findChild<QLineEdit*>("currentAdminPassword");
      QCOMPARE(current->echoMode(), QLineEdit::Password);
      QTest::keyClicks(current, answer);
      QTest::keyClick(current, Qt::Key_Return);
      QTRY_VERIFY(!ask->isVisible());
      if (std::string(answer) == "wrong") {
        QCOMPARE(desk.bar().text(), QStringLiteral("Wrong admin password"));
        QCOMPARE(desk.bar().kind(), MessageBar::Kind::Failure);
        // The wrong answer is the first round, so nothing has been stored yet and a stored key
        // would mean that the refusal came too late.
        QVERIFY(!Variables().settings.containsKey(kAdminPassword));
      }
    }
    QCOMPARE(desk.bar().text(), QStringLiteral("Done"));
    QCOMPARE(desk.bar().kind(), MessageBar::Kind::Brand);
    QCOMPARE(field->text(), QString());
    // The stored text is not the password itself, so it is checked through passwordMatches() and a
    // plain comparison must fail.
    const std::string stored = Variables().settings.get(kAdminPassword).asText();
    QVERIFY(passwordMatches(stored, "boss pw"));
    QVERIFY(stored != "boss pw");
    // Escape closes the dialog without storing anything.
    field->setText("other");
    QTest::mouseClick(desk.get("saveAdminPassword"), Qt::LeftButton);
    QDialog* ask = nullptr;
    QTRY_VERIFY((ask = desk.window().findChild<QDialog*>("adminPasswordDialog")) && ask->isVisible());
    QTest::keyClick(ask->findChild<QLineEdit*>("currentAdminPassword"), Qt::Key_Escape);
    QTRY_VERIFY(!desk.window().findChild<QDialog*>("adminPasswordDialog"));
    // The field held a different new password when Escape was pressed, yet the earlier one still
    // matches.
    QVERIFY(passwordMatches(Variables().settings.get(kAdminPassword).asText(), "boss pw"));
    qunsetenv(kMasterPasswordEnv);
  }

  void theStageMoveMovesOnlyThatStage() {
    Desk desk([](Variables& v) {
      v.students.put("0101", Value::of(student("1", "A", "Third Prep")));
      // The second student is in a stage that is not chosen and must come out unchanged.
      v.students.put("0102", Value::of(student("2", "B", "Second Prep")));
    });
    QTest::mouseClick(desk.get("saveStageMove"), Qt::LeftButton);
    QCOMPARE(desk.bar().kind(), MessageBar::Kind::Failure);  // nothing chosen
    choose(desk.get<QComboBox>("moveFromStage"), QStringLiteral("Third Prep"));
    // The stage is spelled as the list carries it, because choose() needs an exact match; the same
    // text ends up in the student's record.
    choose(desk.get<QComboBox>("moveToStage"), QStringLiteral("First Secondry"));
    // Pressed the way assistive technology does.
    press(desk.get("saveStageMove"));
    QTRY_COMPARE(desk.bar().text(), QStringLiteral("Done"));
    QCOMPARE(Variables().students.get("0101").record<Student>()->stage, std::string("First Secondry"));
    QCOMPARE(Variables().students.get("0102").record<Student>()->stage, std::string("Second Prep"));
  }

  void saveAndClearSavesTheDayReportsAndSignsOut() {
    testing::LocalGateway gateway;
    // Totals are kept under dd-MM-yyyy, while the saved history and the cash counts use
    // yyyy-MM-dd. A key in the wrong format finds nothing.
    Desk desk([](Variables& v) { v.total.put(QDate::currentDate().toString("dd-MM-yyyy").toStdString(), Value("40.0")); });
    writeText(desk.workDir() + "/settings.txt", gateway.settingsText());
    // The slash separates two phones that both get the report. The gateway sees them with a 2 in
    // front: 0100 becomes 20100 and 0111 becomes 20111.
    writeText(desk.workDir() + "/admins.txt", "NorthTessarEncoding0100/0111");
    Ledger().sellBook(student("1", "A", "Third Prep"), [] {
      Book b;
      b.name = "Algebra/Mr. A/Third Prep";
      b.price = "60";
      // The 20 is added to the day's total as an amount, not as a percentage of the price: 40.0 +
      // 20 gives the 60.0 expected below, where 20% of 60 would give 52.
      b.centerPercentage = "20";
      return b;
    }());
    // A sale does not refresh the label on its own. It still shows the old total until the page is
    // selected again, even though it is already the current page.
    QCOMPARE(desk.get<QLabel>("todaysEarnings")->text(), QStringLiteral("Today`s Earnings : 40.0 EGP"));
    desk.main().selectPage(6);
    QCOMPARE(desk.get<QLabel>("todaysEarnings")->text(), QStringLiteral("Today`s Earnings : 60.0 EGP"));
    auto* button = desk.get<BusyButton>("saveAndClear");
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QStringLiteral("Save & Clear"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(!button->busy(), "the drawer is counted first");
    desk.skipCount();
    // `busy` and `savingDay` begin with the answer to the count dialog, not with the press of the
    // button, and last until the login screen is reached.
    QVERIFY(button->busy());
    QVERIFY(desk.state().exportData.savingDay);
    QTRY_VERIFY(qobject_cast<LoginScreen*>(desk.window().currentScreen()));
    QVERIFY(!desk.state().exportData.savingDay);
    QCOMPARE(Variables().settings.get(kSignedIn), Value(false));
    QCOMPARE(gateway.phones(), (std::vector<std::string>{"20100", "20111"}));
    // Closing moves the day: today's history is emptied and its entries are kept in `allhistory`
    // under today's date.
    QCOMPARE(Variables().todayhistory.length(), std::size_t{0});
    QVERIFY(Variables().allhistory.containsKey(QDate::currentDate().toString("yyyy-MM-dd").toStdString()));
    QVERIFY(desk.file("report of " + QDate::currentDate().toString("dd-MM-yyyy") + ".pdf"));
    // The messages follow one another on the login screen.
    QCOMPARE(desk.barTexts(), (QStringList{"Sending Report to 0100 ....", "Sending Report to 0111 ....", "Finished "}));
    // The closed day's backup, made on a thread of its own, replaces the
    // morning's: its saved history holds the day.
    const QDir data(desk.workDir() + "/velmora");
    const QDir backup(desk.workDir() + "/velmora-backups/" + QDate::currentDate().toString("yyyy-MM-dd"));
    // Reading throws as long as there is no backup to read. Turning that into a value lets
    // QTRY_COMPARE go on trying until the backup thread is done.
    const auto backedUp = [&backup]() -> QByteArray {
      try {
        return QByteArray::fromStdString(store::backupBoxBytes(backup.path().toStdString(), "allhistory.kesto"));
      } catch (const std::exception&) {
        return "(missing)";
      }
    };
    QTRY_COMPARE(backedUp(), readAll(data.filePath("allhistory.kesto")));
  }

  void saveAndClearThatCannotStartKeepsTheDeskSignedIn() {
    Desk desk;
    // Leaves one entry in today's history, so that a day cleared by mistake would show in the
    // count below.
    Ledger().attendPrivateLesson(teacher("Mr. A"), "");
    // No admins.txt or settings.txt in the working folder.
    QTest::mouseClick(desk.get("saveAndClear"), Qt::LeftButton);
    desk.skipCount();
    QTRY_VERIFY(!desk.state().exportData.savingDay);
    QVERIFY(qobject_cast<DataScreen*>(desk.window().currentScreen()));
    QCOMPARE(desk.bar().kind(), MessageBar::Kind::Failure);
    QVERIFY2(desk.bar().text().contains("admins.txt"), qPrintable(desk.bar().text()));
    QCOMPARE(Variables().todayhistory.length(), std::size_t{1});
    QVERIFY(desk.get<BusyButton>("saveAndClear")->isEnabled());
    // Skip was pressed, but the close did not go through, so not even a "not counted" record is
    // kept for today.
    QVERIFY(cashCountsOf(QDate::currentDate().toString("yyyy-MM-dd").toStdString()).empty());
  }

  // The drawer counted blind, by keyboard: a count that is no number is
  // refused in red; a count short by 20 shows the expected figure and the
  // difference only once typed, and closes the day with -20 on the PDF's
  // last page.
  void saveAndClearCountsTheDrawerBlindFirst() {
    testing::LocalGateway gateway;
    const QString today = QDate::currentDate().toString("dd-MM-yyyy");
    Desk desk([&today](Variables& v) { v.total.put(today.toStdString(), Value("60.0")); });
    writeText(desk.workDir() + "/settings.txt", gateway.settingsText());
    writeText(desk.workDir() + "/admins.txt", "NorthTessarEncoding0100");
    // Puts a "Return Book" entry into the day for the PDF. With a centre share of 0 the total
    // stays at 60.0, so a count of 40 comes out as 40.0 - 60.0 = -20.0.
    Ledger().returnBook(student("7", "Sara", "Third Prep"), [] {
      Book b;
      b.name = "Algebra/Mr. A/Third Prep";
      b.price = "60";
      b.centerPercentage = "0";
      return b;
    }());
    desk.main().selectPage(6);
    desk.get("saveAndClear")->setFocus();
    QTest::keyClick(desk.get("saveAndClear"), Qt::Key_Space);
    QTRY_VERIFY(desk.countDialog());
    // A QPointer turns null when the dialog is deleted, so the later checks can tell a closed
    // dialog without touching freed memory.
    const QPointer<QDialog> dialog = desk.countDialog();
    auto* field = desk.get<QLineEdit>("cashCounted");
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), QStringLiteral("Cash counted"));
    // Blind: today's earnings show nowhere while the count is typed.
    auto shows = [&desk](const QString& text) {
      // Looks through the whole window, the dialog included, but counts only visible labels: a
      // hidden label may hold the figure without giving it away.
      for (QLabel* l : desk.window().findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains(text)) return true;
      return false;
    };
    QVERIFY(!shows(QStringLiteral("60.0")));
    QVERIFY(!desk.get("todaysEarnings")->isVisible());

    QTest::keyClicks(field, "forty");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(desk.get<QLabel>("cashCountRefused")->text(), QStringLiteral("Enter Valid Number"));
    QVERIFY(desk.get<QLabel>("cashCountRefused")->isVisible());
    QVERIFY(desk.get("cashCountRefused")->styleSheet().contains(kRed.name()));
    QVERIFY(field->styleSheet().contains(kRed.name()));
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!shows(QStringLiteral("60.0")));
    QVERIFY(!desk.state().exportData.savingDay);

    // Selecting everything first makes the typing replace the refused word; otherwise the field
    // would read "forty40".
    field->selectAll();
    QTest::keyClicks(field, "40");
    QTest::keyClick(field, Qt::Key_Return);
    // The wait also ends when the dialog is gone, so a day closed too early fails at once with the
    // message below instead of running into a timeout.
    QTRY_VERIFY(!dialog || desk.get("cashExpected")->isVisible());
    // The Enter that typed the count did not also close the day.
    QVERIFY2(dialog && dialog->isVisible(), "the count's Enter closed the day");
    QVERIFY(!desk.get<QLabel>("cashCountRefused")->isVisible() || desk.get<QLabel>("cashCountRefused")->text().isEmpty());
    QCOMPARE(desk.get<QLabel>("cashExpected")->text(), QStringLiteral("Expected (today's earnings): 60.0 EGP"));
    QCOMPARE(desk.get<QLabel>("cashCountedShown")->text(), QStringLiteral("Counted: 40.0 EGP"));
    // The difference is counted minus expected, so a shortage is negative; the words beside it
    // give the same amount without the sign.
    QVERIFY(desk.get<QLabel>("cashDifference")->text().contains(QStringLiteral("-20.0 EGP")));
    QVERIFY(desk.get<QLabel>("cashDifference")->text().contains(QStringLiteral("Short by 20.0 EGP")));
    QVERIFY(!desk.state().exportData.savingDay);
    // The focus moves to the confirm button after the count is accepted, so a second, separate
    // Enter is what closes the day.
    QTRY_COMPARE(QApplication::focusWidget(), desk.get("confirmCashCount"));
    QTest::keyClick(desk.get("confirmCashCount"), Qt::Key_Return);

    QTRY_VERIFY(qobject_cast<LoginScreen*>(desk.window().currentScreen()));
    const std::vector<CashCount> counts = cashCountsOf(QDate::currentDate().toString("yyyy-MM-dd").toStdString());
    QCOMPARE(counts.size(), std::size_t{1});
    QCOMPARE(counts[0].difference, std::string("-20.0"));
    const QString pdf = desk.workDir() + "/report of " + today + ".pdf";
    // Skipping ends the test here, with all checks on the dialog and the stored count already
    // made. Only the look into the PDF needs the tool.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext not available");
    const QString pages = QString::number(pdfPages(pdf));
    // The last page number is given as both first and last page, so the text found below must
    // stand on that page and not somewhere earlier in the report.
    const QString last = tool(QStringLiteral("pdftotext"), {"-layout", "-f", pages, "-l", pages, pdf, "-"});
    QVERIFY2(last.contains(QStringLiteral("Cash count")), qPrintable(last));
    QVERIFY2(last.contains(QStringLiteral("-20.0")), qPrintable(last));
    QVERIFY2(last.contains(QStringLiteral("Short by 20.0 EGP")), qPrintable(last));
    QVERIFY2(last.contains(QStringLiteral("Return Book")), qPrintable(last));
    // The page as a picture, to look at (ORDAVO_KEEP_PAGE names a folder to keep it in).
    const QString keep = qEnvironmentVariable("ORDAVO_KEEP_PAGE", desk.workDir());
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
      // With `-singlefile` the tool adds no page number to the name, so the picture is exactly
      // cash-count-page.png whatever the length of the report.
      tool(QStringLiteral("pdftoppm"), {"-png", "-r", "70", "-f", pages, "-l", pages, "-singlefile", pdf,
                                        keep + "/cash-count-page"});
      QVERIFY(QFile::exists(keep + "/cash-count-page.png"));
    }
  }

  // "Skip" closes without a count, kept as not counted; Escape closes
  // nothing; the page shows the last close's difference.
  void skipRecordsNotCountedAndThePageShowsTheLastClose() {
    testing::LocalGateway gateway;
    Desk desk([](Variables& v) {
      // An earlier close with 40.0 counted against 60.0 expected. It is marked as counted, which
      // sets it apart from the skipped close made further down.
      CashCount c{true, "40.0", "60.0", "-20.0", "desk", "2025-03-05 18:00:00"};
      v.cashcount.put(store::Key("2025-03-05/1"), cashCountValue(c));
    });
    QCOMPARE(desk.get<QLabel>("lastCashCount")->text(), QStringLiteral("Last close: Short by 20.0 EGP"));
    // With that line the summary card still fits a desk screen.
    desk.window().resize(1366, 768);
    QTRY_COMPARE(desk.window().size(), QSize(1366, 768));
    QApplication::processEvents();
    for (const char* name : {"summaryCard", "saveAndClear", "lastCashCount"}) {
      QWidget* w = desk.get(name);
      QVERIFY2(w->isVisible() && desk.window().rect().contains(QRect(w->mapTo(&desk.window(), QPoint(0, 0)), w->size())),
               name);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(desk.get("lastCashCount"))->text(QAccessible::Name),
             QStringLiteral("Last close: Short by 20.0 EGP"));
    writeText(desk.workDir() + "/settings.txt", gateway.settingsText());
    writeText(desk.workDir() + "/admins.txt", "NorthTessarEncoding0100");

    press(desk.get("saveAndClear"));
    QTRY_VERIFY(desk.countDialog());
    QTest::keyClick(desk.get("cashCounted"), Qt::Key_Escape);
    QTRY_VERIFY(!desk.countDialog());
    // Escape leaves the day open and brings the earnings back, which are hidden while the count is
    // asked for. The second press below shows that the dialog can be opened again afterwards.
    QVERIFY(!desk.state().exportData.savingDay);
    QVERIFY(desk.get("todaysEarnings")->isVisible());

    press(desk.get("saveAndClear"));
    QTRY_VERIFY(desk.countDialog());
    press(desk.get("skipCashCount"));
    QTRY_VERIFY(qobject_cast<LoginScreen*>(desk.window().currentScreen()));
    const std::vector<CashCount> counts = cashCountsOf(QDate::currentDate().toString("yyyy-MM-dd").toStdString());
    QCOMPARE(counts.size(), std::size_t{1});
    // A skipped count is still one record for the day, with `counted` false, rather than no record
    // at all.
    QVERIFY(!counts[0].counted);
    // The record stored at the start has `counted` true, so false here shows that today's close is
    // now taken as the last one.
    QCOMPARE(lastCashCount()->counted, false);
  }

  void whatsappRunShowsProgressUntilItEnds() {
    Desk desk;
    auto* button = desk.get<BusyButton>("sendWhatsapp");
    QTest::mouseClick(button, Qt::LeftButton);
    // Must directly follow the click, before events can run and end the run. The test checks only
    // that the button is held and then released, not how the sending turned out.
    QVERIFY(button->busy());
    QTRY_VERIFY(!button->busy());
    QVERIFY(button->isEnabled());
  }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after the class, as the last line does; without it the program does not link.
ORDAVO_SCREEN_TEST_MAIN(ExportPageTest)
#include "export_page_test.moc"
