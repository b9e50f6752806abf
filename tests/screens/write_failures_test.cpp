// The desk on a data folder whose writes all fail, as on a full disk: every
// main action says why in red, the program stays up, and nothing stored
// before is lost.
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <map>

#include "../store/test_support.h"
#include "generated/l10n.h"
#include "screen_fixture.h"
#include "screens/students/all_students.h"
#include "store/file_double.h"
#include "widgets/grade_card.h"
#include "widgets/message_bar.h"
#include "widgets/teacher_card.h"
#include "widgets/tile_grid.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;
using ordavo::testing::WritesFail;

namespace {

// Builds a record that agrees with student() below: one stage, counted once, because Mona is the
// one seeded student and lists Omar as her teacher.
Teacher teacher(const std::string& name) {
  Teacher t;
  t.name = name;
  t.subjects = "[Math]";
  t.grades = {"First Primary"};
  t.stageCounts = {{"First Primary", 1}};
  t.sessions = StringList{};
  return t;
}

Student student() {
  Student s;
  s.name = "Mona";
  s.phone = "0100";
  s.cardId = "55";
  s.stage = "First Primary";
  s.branch = "2dby";
  s.teachers = {"Omar"};
  return s;
}

// Every box file's bytes.
std::map<QString, QByteArray> boxFiles(const QString& dir) {
  // Keyed by full path with the whole content as value, so a box file added, removed or changed by
  // one byte makes two of these maps unequal. Subfolders are not searched.
  std::map<QString, QByteArray> out;
  QDirIterator it(dir, {QStringLiteral("*.kesto")}, QDir::Files);
  while (it.hasNext()) {
    QFile f(it.next());
    f.open(QIODevice::ReadOnly);
    out[f.fileName()] = f.readAll();
  }
  return out;
}

}  // namespace

class WriteFailuresTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { S::load(kAppLocale); }

  void everyMainActionSaysWhyInRedAndLosesNothing() {
    // The seed is stored before start-up and before WritesFail exists, so these records reach the
    // disk normally.
    DeskUnderTest desk([](Variables& v) {
      v.teachers.put("Omar", Value::of(teacher("Omar")));
      v.students.put("0100", Value::of(student()));
      v.mainSubjects.add(Value("Math"));
    });
    const QString start = QDir::currentPath();
    // Files written to a relative path now land in the temporary folder, where the check for
    // Mr.Omar looks.
    QDir::setCurrent(desk.workDir());
    const QString data = desk.workDir() + QStringLiteral("/velmora");
    // Taken after start-up, so whatever starting the program writes is already counted in.
    const auto before = boxFiles(data);
    MessageBar& bar = desk.window().messageBar();
    auto click = [](QWidget* w) {
      // QVERIFY returns only from this lambda: a null widget marks the test failed, but the test
      // body runs on.
      QVERIFY(w);
      QTest::mouseClick(w, Qt::LeftButton);
    };
    auto show = [&](const char* page) {
      click(desk.find<QToolButton>(QStringLiteral("destination ") + QLatin1String(page)));
    };
    // Each step must end with a red bar saying something.
    auto expectRed = [&bar](const char* step) {
      // Polls, since the bar may appear a little after the click. Hiding it at the end keeps an
      // old message from satisfying the next step.
      QTRY_VERIFY2(bar.isVisible(), step);
      QVERIFY2(bar.kind() == MessageBar::Kind::Failure, step);
      QVERIFY2(!bar.text().isEmpty(), step);
      bar.hide();
    };

    show("Add Student");
    QTest::keyClicks(desk.find<QLineEdit>("studentName"), "Ali");
    QTest::keyClicks(desk.find<QLineEdit>("studentPhone"), "0111");
    auto* stage = desk.find<QComboBox>("stage");
    // Setting a combo box's index from code does not emit activated, so the user's choice is
    // signalled by hand.
    emit stage->activated(stage->findData(QStringLiteral("First Primary")));
    {
      // Writes fail until this object's scope closes; the form above was filled in before that.
      WritesFail full;

      // Choosing a teacher for the new student.
      click(desk.find<QPushButton>("selectTeacher"));
      // The dialog is looked up after the click has returned, so it must open without blocking in
      // an event loop of its own.
      auto* dialog = desk.find<QDialog>("teacherDialog");
      QVERIFY(dialog);
      auto* tile = dialog->findChild<TeacherCard*>();
      QVERIFY(tile);
      click(tile);
      expectRed("select teacher");
      QVERIFY(!tile->selected());
      dialog->reject();

      // Registering.
      click(desk.find<QPushButton>("activate"));
      expectRed("register");

      // Adding a teacher, and choosing its stage.
      show("Teachers");
      // Searched within its grid, because the subjects grid has a button named addTile too.
      click(desk.find<TileGrid>("teachersGrid")->findChild<QPushButton*>("addTile"));
      dialog = desk.find<QDialog>("addTeacherDialog");
      QVERIFY(dialog);
      // value(0) gives null on an empty list, which click then reports.
      click(dialog->findChildren<GradeCard*>().value(0));
      expectRed("choose a stage");
      QTest::keyClicks(dialog->findChild<QLineEdit*>("teacherName"), "Sara");
      click(dialog->findChild<QPushButton*>("addTeacher"));
      expectRed("add teacher");
      dialog->reject();

      // Writing a teacher's attendance list, and deleting the teacher.
      click(desk.find<QWidget>("teacherTile Omar")->findChild<QPushButton*>("extractTable"));
      // Read without waiting, and before expectRed hides the bar.
      QVERIFY2(bar.text().contains(QStringLiteral("too large")), qPrintable(bar.text()));
      expectRed("attendance list");
      click(desk.find<QWidget>("teacherTile Omar")->findChild<QPushButton*>("deleteTeacher"));
      expectRed("delete teacher");

      // Adding a subject.
      show("Subjects");
      click(desk.find<TileGrid>("subjectsGrid")->findChild<QPushButton*>("addTile"));
      dialog = desk.find<QDialog>("addSubjectDialog");
      QVERIFY(dialog);
      QTest::keyClicks(dialog->findChild<QLineEdit*>("subjectName"), "Physics");
      click(dialog->findChild<QPushButton*>("addSubject"));
      expectRed("add subject");
      dialog->reject();

      // Deleting a student.
      desk.window().openAllStudents();
      auto* all = qobject_cast<AllStudents*>(desk.window().overlay());
      QVERIFY(all);
      QTRY_COMPARE(all->pos(), QPoint(0, 0));
      auto* table = all->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
      // The delete button is an area inside the cell, not a widget, so the click goes to the
      // viewport at the coordinates visualRect gives.
      const QRect cell = table->visualRect(table->model()->index(0, AllStudents::ActionsColumn));
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, AllStudents::deleteButtonRect(cell).center());
      expectRed("delete student");
      QCOMPARE(table->model()->rowCount(), 1);
    }

    QCOMPARE(Variables().students.length(), std::size_t(1));
    QVERIFY(Variables().teachers.containsKey(store::Key("Omar")));
    QVERIFY(!Variables().teachers.containsKey(store::Key("Sara")));
    QCOMPARE(Variables().teachersSelected.length(), std::size_t(0));
    // Catches what the counts cannot, such as a partly written record left at the end of a box.
    QVERIFY(boxFiles(data) == before);
    QVERIFY(!QDir(desk.workDir() + QStringLiteral("/Mr.Omar")).exists());

    // With room on the disk again, the same desk goes on working, once All
    // Students no longer covers it.
    QTest::mouseClick(desk.window().overlay()->findChild<QToolButton*>(QStringLiteral("allStudentsBack")),
                      Qt::LeftButton);
    QTRY_VERIFY(!desk.window().overlay());
    // Found by name in the whole window, so the test need not go back from Subjects to Teachers.
    QTest::mouseClick(desk.find<QWidget>("teacherTile Omar")->findChild<QPushButton*>("deleteTeacher"),
                      Qt::LeftButton);
    QVERIFY(!Variables().teachers.containsKey(store::Key("Omar")));
    // Leaves the temporary folder before desk is destroyed and the folder removed with it.
    QDir::setCurrent(start);
  }

  // A box whose sync fails, and fails again when it is written again from the
  // journal: the desk saves nothing more and says so in red at the next
  // action, and what it stored before stays in the journal.
  void aSyncThatFailsTwiceStopsTheDeskInRed() {
    // The double outlives the desk, so nothing the desk does at its end
    // reaches a double already gone.
    store::FileSystemDouble disk;
    DeskUnderTest desk([](Variables& v) { v.mainSubjects.add(Value("Math")); });
    MessageBar& bar = desk.window().messageBar();
    store::file::Use use(disk);
    Variables().mainSubjects.add(Value("Physics"));
    disk.fail({store::Call::Sync, EIO, "/mainsubjects.kesto", 1, 2});
    QVERIFY_THROWS_EXCEPTION(store::StoreError, Variables::dataStore().checkpoint());

    QTest::mouseClick(desk.find<QToolButton>(QStringLiteral("destination Subjects")), Qt::LeftButton);
    QTest::mouseClick(desk.find<TileGrid>("subjectsGrid")->findChild<QPushButton*>("addTile"), Qt::LeftButton);
    auto* dialog = desk.find<QDialog>("addSubjectDialog");
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("subjectName"), "Chemistry");
    QTest::mouseClick(dialog->findChild<QPushButton*>("addSubject"), Qt::LeftButton);
    QTRY_VERIFY(bar.isVisible());
    QCOMPARE(bar.kind(), MessageBar::Kind::Failure);
    QVERIFY2(bar.text().contains(QStringLiteral("Nothing more is saved")), qPrintable(bar.text()));
    dialog->reject();
    QCOMPARE(Variables().mainSubjects.length(), std::size_t(2));
    QVERIFY(QFileInfo(desk.workDir() + QStringLiteral("/velmora/journal.kestoj")).size() > 0);
  }
};

ORDAVO_SCREEN_TEST_MAIN(WriteFailuresTest)
#include "write_failures_test.moc"
