/*
 * Drives the desk's Teachers and Subjects pages through simulated clicks and typing, then checks
 * both what the widgets show and what reached the store. A test hands a Prepare function to Desk
 * to fill the boxes, finds widgets by object name, and opens a Variables of its own to read back
 * what the desk saved. Choices made on cards live in boxes shared by the Subjects page and the
 * add-teacher dialog, so several tests follow them from one to the other. Redraws and closing
 * dialogs finish in the event loop, which is why many checks wait with QTRY macros or look widgets
 * up again.
 */
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include "classes/registry/management.h"
#include "classes/subjects/subjects.h"
#include "classes/teachers/teachers.h"
#include "generated/l10n.h"
#include "screen_fixture.h"
#include "widgets/grade_card.h"
#include "widgets/subject_card.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

using Prepare = std::function<void(ordavo::Variables&)>;
// Lets the function type travel through QVariant, which is how addColumn and QFETCH carry a row's
// values. The macro has to stand at global scope, so the alias is declared outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Prepare)

namespace {

// Reads the Arabic catalogue whatever language is loaded. A teacher's grades are stored as these
// Arabic texts, while a student's stage is stored in English, such as "First Primary".
QString arabic(S::Key key) { return qs(S::catalogueText(Language::Arabic, key)); }

// The phone is the key, so students prepared for one test need different phones. Teachers are
// linked by name only and need not exist in the teachers box.
void putStudent(Variables& v, const std::string& phone, const std::string& stage,
                std::vector<std::string> teachers) {
  Student s;
  s.name = "student " + phone;
  s.phone = phone;
  s.stage = stage;
  s.teachers = teachers;
  v.students.put(store::Key(phone), Value::of(s));
}

// The name is the key. Grades must be the Arabic texts from arabic() to produce count lines; an
// English stage name is stored but gives no line.
void putTeacher(Variables& v, const std::string& name, std::vector<std::string> grades = {}) {
  Teacher t;
  t.name = name;
  t.grades = grades;
  v.teachers.put(store::Key(name), Value::of(t));
}

class Desk : public DeskUnderTest {
 public:
  explicit Desk(const Prepare& prepare = {}) : DeskUnderTest(prepare) {}

  // Changes page the way a user does, by the navigation button whose object name ends in the
  // page's English name.
  void show(const QString& page) {
    QTest::mouseClick(find<QToolButton>(QStringLiteral("destination ") + page), Qt::LeftButton);
  }
  void click(QWidget* w) {
    // On a null widget QVERIFY records the failure and returns from this helper only; the calling
    // test runs on.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
  }
  QWidget* tile(const QString& teacher) { return find<QWidget>(QStringLiteral("teacherTile ") + teacher); }
  // Gives an empty list both for a teacher without a tile and for a tile without count lines, so a
  // test expecting no lines must check the tile first.
  QStringList countLines(const QString& teacher) {
    QStringList out;
    if (QWidget* t = tile(teacher)) {
      for (QLabel* l : t->findChildren<QLabel*>(QStringLiteral("countLine"))) out << l->text();
    }
    return out;
  }
  // The grid's cells in order, read row by row. A redrawn grid lets its old
  // cells go on the next turn of the event loop: they go first.
  QList<QWidget*> cellWidgets(const QString& grid, int perRow) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QWidget*> out;
    auto* g = find<TileGrid>(grid)->widget()->findChild<QGridLayout*>();
    // The index becomes a row and a column: with perRow 3, index 4 is row 1, column 1. The walk
    // ends at the first empty cell, so perRow must match the grid's real width or cells are
    // missed.
    for (int i = 0;; ++i) {
      QLayoutItem* item = g->itemAtPosition(i / perRow, i % perRow);
      if (!item || !item->widget()) return out;
      out << item->widget();
    }
  }
  QStringList cells(const QString& grid, int perRow) {
    QStringList out;
    for (QWidget* w : cellWidgets(grid, perRow)) out << w->objectName();
    return out;
  }
  // The cast drops the add tile, leaving the subject cards in grid order. Call it again after a
  // click, since a redraw may have replaced the cards returned before.
  QList<SubjectCard*> subjectTiles() {
    QList<SubjectCard*> out;
    for (QWidget* w : cellWidgets(QStringLiteral("subjectsGrid"), 7)) {
      if (auto* card = qobject_cast<SubjectCard*>(w)) out << card;
    }
    return out;
  }
  QDialog* openAddTeacher() {
    show(QStringLiteral("Teachers"));
    // Both grids name their last cell "addTile", so the search starts from the teachers grid.
    QTest::mouseClick(find<TileGrid>(QStringLiteral("teachersGrid"))->findChild<QPushButton*>("addTile"),
                      Qt::LeftButton);
    return find<QDialog>(QStringLiteral("addTeacherDialog"));
  }
  // Returns a list because a subject stored twice gives two cards with the same object name.
  // Searching under one parent keeps the page's cards apart from the dialog's. Callers take
  // value(0), which is null on an empty list and so fails in click() instead of crashing.
  QList<SubjectCard*> subjectCards(QWidget* in, const QString& name) {
    return in->findChildren<SubjectCard*>(QStringLiteral("subjectCard ") + name);
  }
};

}  // namespace

class TeachersPagesTest : public QObject {
  Q_OBJECT
 private slots:
  // ---------------------------------------------------------------- grids
  void gridsEndWithTheirAddTile_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QStringList>("cells");
    // Typed as Prepare because a row's value must have exactly its column's type; a bare lambda
    // has a type of its own. The other rows wrap their lambdas for the same reason.
    const Prepare none = [](Variables&) {};
    QTest::newRow("no teachers") << "Teachers" << "teachersGrid" << 3 << none << QStringList{"addTile"};
    QTest::newRow("teachers in box order")
        << "Teachers" << "teachersGrid" << 3
        << Prepare([](Variables& v) {
             // Put out of order on purpose: the tiles are expected sorted by name, with the Arabic
             // one after the Latin ones.
             for (const char* name : {"Zaki", "Ali", "مها", "Bassem"}) putTeacher(v, name);
           })
        << QStringList{"teacherTile Ali", "teacherTile Bassem", "teacherTile Zaki", "teacherTile مها",
                       "addTile"};
    QTest::newRow("no subjects") << "Subjects" << "subjectsGrid" << 7 << none << QStringList{"addTile"};
    QTest::newRow("subjects in the order added")
        << "Subjects" << "subjectsGrid" << 7
        << Prepare([](Variables& v) {
             // Seven subjects fill the first row exactly, so the add tile at index 7 must wrap to
             // row 1, column 0.
             for (const char* name : {"Physics", "Arabic", "Math", "a", "b", "c", "d"}) v.mainSubjects.add(Value(name));
           })
        << QStringList{"subjectCard Physics", "subjectCard Arabic", "subjectCard Math", "subjectCard a",
                       "subjectCard b",       "subjectCard c",      "subjectCard d",    "addTile"};
  }
  void gridsEndWithTheirAddTile() {
    QFETCH(QString, page);
    QFETCH(QString, grid);
    QFETCH(int, perRow);
    QFETCH(Prepare, prepare);
    QFETCH(QStringList, cells);
    Desk desk(prepare);
    desk.show(page);
    QCOMPARE(desk.cells(grid, perRow), cells);
    // Catches cells lying beyond a gap, where the walk in cells() would already have stopped.
    QCOMPARE(desk.find<TileGrid>(grid)->cellCount(), cells.size());
  }

  // The two add tiles are built differently: the teachers' one has its text on the button itself,
  // the subjects' one in a child label. Neither page has to be opened for its grid to be found.
  void addTilesCarryTheirTexts() {
    Desk desk;
    auto* addTeacher = desk.find<TileGrid>("teachersGrid")->findChild<QPushButton*>("addTile");
    QCOMPARE(addTeacher->text(), arabic(S::Key::addTeacher));
    QCOMPARE(addTeacher->accessibleName(), arabic(S::Key::addTeacher));
    auto* addSubject = desk.find<TileGrid>("subjectsGrid")->findChild<QPushButton*>("addTile");
    QCOMPARE(addSubject->findChild<QLabel*>("addTileText")->text(), QStringLiteral("Add Subject"));
    QCOMPARE(addSubject->accessibleName(), QStringLiteral("Add Subject"));
  }

  // --------------------------------------------------------- count lines
  void countLines_data() {
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QStringList>("lines");
    // Student 4 is in the stage but not with Ali, and student 5 is with Ali but in a stage he does
    // not teach. Both are left out, so the count is 3 and Second Primary gets no line.
    QTest::newRow("three first primary students") << Prepare([](Variables& v) {
      putTeacher(v, "Ali", {u8(arabic(S::Key::FirstPrimary))});
      for (const char* phone : {"1", "2", "3"}) putStudent(v, phone, "First Primary", {"Omar", "Ali"});
      putStudent(v, "4", "First Primary", {"Omar"});
      putStudent(v, "5", "Second Primary", {"Ali"});
    }) << QStringList{"First Primary: 3"};
    // The grades are stored out of school order and the lines come out in it. The English "Second
    // Primary" matches no stage and is dropped, while a stage without students still shows 0.
    QTest::newRow("stages in school order, display texts ignored") << Prepare([](Variables& v) {
      putTeacher(v, "Ali", {u8(arabic(S::Key::ThirdSecondry)), "Second Primary", u8(arabic(S::Key::Secondprep))});
      putStudent(v, "1", "Third Secondry", {"Ali"});
    }) << QStringList{"Second Prep: 0", "Third Secondry: 1"};
    QTest::newRow("no grades") << Prepare([](Variables& v) { putTeacher(v, "Ali"); }) << QStringList{};
  }
  void countLines() {
    QFETCH(Prepare, prepare);
    QFETCH(QStringList, lines);
    Desk desk(prepare);
    desk.show(QStringLiteral("Teachers"));
    QVERIFY(desk.tile("Ali"));
    QCOMPARE(desk.countLines("Ali"), lines);
  }

  // -------------------------------------------------------- add teacher
  void addingATeacherStoresTheChosenStagesAndSubjects() {
    Desk desk([](Variables& v) {
      v.mainSubjects.add(Value("Math"));
      v.mainSubjects.add(Value("Arabic"));
      putStudent(v, "1", "First Prep", {"Sara"});
      putStudent(v, "2", "First Prep", {"Sara"});
    });
    QDialog* dialog = desk.openAddTeacher();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChildren<GradeCard*>().size(), 12);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("teacherName"), "Sara");
    // Clicked third before first; the grades are compared below as first, then third, so the order
    // of clicks must not decide the stored order.
    for (S::Key stage : {S::Key::Thirdprep, S::Key::Firstprep}) {
      desk.click(dialog->findChild<GradeCard*>(QStringLiteral("gradeCard ") + arabic(stage)));
    }
    desk.click(desk.subjectCards(dialog, "Arabic").value(0));
    desk.click(dialog->findChild<QPushButton*>("addTeacher"));

    // The dialog goes away through the event loop, so its absence is waited for rather than
    // checked at once.
    QTRY_VERIFY(!desk.find<QDialog>("addTeacherDialog"));
    Variables v;
    const Teacher* sara = v.teachers.get(store::Key("Sara")).record<Teacher>();
    QVERIFY(sara);
    QCOMPARE(std::vector<std::string>(sara->grades),
             (std::vector<std::string>{u8(arabic(S::Key::Firstprep)), u8(arabic(S::Key::Thirdprep))}));
    QCOMPARE(sara->subjects, std::string("[Arabic]"));
    // The ticked stages and subjects are kept in these two boxes until the teacher is saved;
    // saving must empty them, or they would carry over to the next teacher.
    QCOMPARE(v.grades.length(), 0u);
    QCOMPARE(v.subjects.length(), 0u);
    QVERIFY(desk.state().dialogs.teachername.isEmpty());
    // Both students named Sara before she was stored. The count comes from the students' own
    // lists, so it is 2 at once.
    QCOMPARE(desk.countLines("Sara"), (QStringList{"First Prep: 2", "Third Prep: 0"}));

    // The next dialog starts with nothing chosen and an empty name.
    dialog = desk.openAddTeacher();
    QVERIFY(dialog->findChild<QLineEdit*>("teacherName")->text().isEmpty());
    for (GradeCard* card : dialog->findChildren<GradeCard*>()) QVERIFY(!card->selected());
  }

  // Closing without saving keeps the draft: the typed name and the ticked stage come back in the
  // next dialog, and no teacher is stored.
  void choicesAndNameOutliveTheDialog() {
    Desk desk;
    QDialog* dialog = desk.openAddTeacher();
    QTest::keyClicks(dialog->findChild<QLineEdit*>("teacherName"), "Hany");
    const QString stage = QStringLiteral("gradeCard ") + arabic(S::Key::FifthPrimary);
    desk.click(dialog->findChild<GradeCard*>(stage));
    desk.click(dialog->findChild<QToolButton*>("closeDialog"));
    QTRY_VERIFY(!desk.find<QDialog>("addTeacherDialog"));
    QVERIFY(!Variables().teachers.containsKey(store::Key("Hany")));

    // The first dialog is gone by now, so the pointer must be taken anew before it is used.
    dialog = desk.openAddTeacher();
    QCOMPARE(dialog->findChild<QLineEdit*>("teacherName")->text(), QStringLiteral("Hany"));
    QVERIFY(dialog->findChild<GradeCard*>(stage)->selected());
    desk.click(dialog->findChild<QToolButton*>("clear teacherName"));
    QVERIFY(desk.state().dialogs.teachername.isEmpty());
  }

  void subjectsChosenOnTheSubjectsPageGoToTheNextTeacher() {
    Desk desk([](Variables& v) {
      for (const char* name : {"Math", "Arabic", "Science"}) v.mainSubjects.add(Value(name));
    });
    desk.show(QStringLiteral("Subjects"));
    QWidget* page = desk.find<QWidget>("page Subjects");
    // Science is clicked before Math, yet the teacher is stored with "[Math, Science]": the order
    // of clicks does not show in the result.
    desk.click(desk.subjectCards(page, "Science").value(0));
    desk.click(desk.subjectCards(page, "Math").value(0));

    QDialog* dialog = desk.openAddTeacher();
    QVERIFY(desk.subjectCards(dialog, "Math").value(0)->selected());
    QVERIFY(desk.subjectCards(dialog, "Science").value(0)->selected());
    QVERIFY(!desk.subjectCards(dialog, "Arabic").value(0)->selected());
    QTest::keyClicks(dialog->findChild<QLineEdit*>("teacherName"), "Omar");
    desk.click(dialog->findChild<QPushButton*>("addTeacher"));
    QTRY_VERIFY(Variables().teachers.containsKey(store::Key("Omar")));
    QCOMPARE(Variables().teachers.get(store::Key("Omar")).record<Teacher>()->subjects,
             std::string("[Math, Science]"));

    // Back on the Subjects page nothing is chosen any more.
    desk.show(QStringLiteral("Subjects"));
    // Without this count the loop below would pass on an empty grid.
    QCOMPARE(desk.subjectTiles().size(), 3);
    for (SubjectCard* card : desk.subjectTiles()) QVERIFY(!card->selected());
  }

  // ------------------------------------------------------ delete teacher
  void deletingATeacherLeavesTheStudentsAlone() {
    Desk desk([](Variables& v) {
      putTeacher(v, "Ali", {u8(arabic(S::Key::FirstPrimary))});
      putTeacher(v, "Mona");
      putStudent(v, "1", "First Primary", {"Ali", "Mona"});
    });
    desk.show(QStringLiteral("Teachers"));
    QPushButton* remove = desk.tile("Ali")->findChild<QPushButton*>("deleteTeacher");
    QCOMPARE(remove->accessibleName(), QStringLiteral("Delete"));
    desk.click(remove);
    QTRY_VERIFY(!desk.tile("Ali"));
    QVERIFY(!Variables().teachers.containsKey(store::Key("Ali")));
    QCOMPARE(desk.cells("teachersGrid", 3), (QStringList{"teacherTile Mona", "addTile"}));
    const Student* s = Variables().students.get(store::Key("1")).record<Student>();
    QCOMPARE(std::vector<std::string>(s->teachers), (std::vector<std::string>{"Ali", "Mona"}));

    // Added again under the same name, the teacher counts the student again.
    QDialog* dialog = desk.openAddTeacher();
    QTest::keyClicks(dialog->findChild<QLineEdit*>("teacherName"), "Ali");
    desk.click(dialog->findChild<GradeCard*>(QStringLiteral("gradeCard ") + arabic(S::Key::FirstPrimary)));
    desk.click(dialog->findChild<QPushButton*>("addTeacher"));
    // Student 1 still lists Ali, so the new record of that name counts 1 without any change to the
    // student.
    QTRY_COMPARE(desk.countLines("Ali"), QStringList{"First Primary: 1"});
  }

  // --------------------------------------------------------- subjects
  void aSubjectIsAddedOnceAndItsRepeatRefused() {
    Desk desk;
    desk.show(QStringLiteral("Subjects"));
    auto add = [&desk](const QString& name) {
      desk.click(desk.find<TileGrid>("subjectsGrid")->findChild<QPushButton*>("addTile"));
      QDialog* dialog = desk.find<QDialog>("addSubjectDialog");
      QVERIFY(dialog);
      QTest::keyClicks(dialog->findChild<QLineEdit*>("subjectName"), name);
      desk.click(dialog->findChild<QPushButton*>("addSubject"));
    };
    add("Math");
    // The first dialog must be gone before the second add, whose lookup by name could otherwise
    // find the closing one.
    QTRY_VERIFY(!desk.find<QDialog>("addSubjectDialog"));
    QVERIFY(desk.state().dialogs.subjectname.isEmpty());
    add("Math");
    QCOMPARE(desk.window().messageBar().text(), QStringLiteral("The subject Math already exists"));
    QCOMPARE(desk.window().messageBar().kind(), MessageBar::Kind::Failure);
    QVERIFY(desk.find<QDialog>("addSubjectDialog"));  // open, for another name
    QCOMPARE(desk.find<QDialog>("addSubjectDialog")->findChild<QLineEdit*>("subjectName")->text(),
             QStringLiteral("Math"));
    QCOMPARE(subjectNames(), std::vector<std::string>{"Math"});
  }

  // A folder that holds one subject twice shows two tiles chosen together.
  void aRepeatedStoredSubjectShowsTwoTilesChosenTogether() {
    Desk desk([](Variables& v) {
      v.mainSubjects.add(Value("Math"));
      v.mainSubjects.add(Value("Math"));
    });
    desk.show(QStringLiteral("Subjects"));
    QCOMPARE(desk.cells("subjectsGrid", 7), (QStringList{"subjectCard Math", "subjectCard Math", "addTile"}));
    // Reads the grid again at each use, because a click can redraw it and leave earlier card
    // pointers dangling.
    auto tiles = [&desk] { return desk.subjectTiles(); };
    desk.click(tiles()[1]);
    QVERIFY(tiles()[0]->selected());
    QVERIFY(tiles()[1]->selected());
    // A choice is held by subject name, so two tiles share one entry and a click on either one
    // turns both on or off.
    QCOMPARE(Variables().subjects.keys().size(), 1u);
    desk.click(tiles()[0]);
    QVERIFY(!tiles()[0]->selected());
    QVERIFY(!tiles()[1]->selected());
  }

  void aTeacherNameThatIsTakenOrEmptyIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken") << "Ali" << "The teacher Ali already exists";
    // The spaces around the name are ignored in the comparison and left out of the message; a name
    // of spaces only counts as empty.
    QTest::newRow("taken, with spaces") << " Ali " << "The teacher Ali already exists";
    QTest::newRow("empty") << "" << "Please enter the teacher's name";
    QTest::newRow("spaces") << "   " << "Please enter the teacher's name";
  }
  void aTeacherNameThatIsTakenOrEmptyIsRefused() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    Desk desk([](Variables& v) { putTeacher(v, "Ali", {u8(arabic(S::Key::FirstPrimary))}); });
    // The whole record is kept for comparison, so a refusal that still overwrote Ali with an empty
    // grade list would be noticed.
    const Value before = Variables().teachers.get(store::Key("Ali"));
    QDialog* dialog = desk.openAddTeacher();
    QTest::keyClicks(dialog->findChild<QLineEdit*>("teacherName"), name);
    desk.click(dialog->findChild<QPushButton*>("addTeacher"));
    QCOMPARE(desk.window().messageBar().text(), message);
    QCOMPARE(desk.window().messageBar().kind(), MessageBar::Kind::Failure);
    QCOMPARE(Variables().teachers.length(), std::size_t(1));
    QVERIFY(Variables().teachers.get(store::Key("Ali")) == before);
  }

  // ---------------------------------------------------- attendance list
  void attendanceList_data() {
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<bool>("written");
    QTest::newRow("plain name") << "Ali" << true;
    QTest::newRow("Arabic name") << "أحمد سامي" << true;
    QTest::newRow("leads outside") << "../evil" << false;
  }
  void attendanceList() {
    QFETCH(QString, teacher);
    QFETCH(bool, written);
    QTemporaryDir outside;
    // The list is written relative to the current folder. Working one level below the temporary
    // folder lets the test see anything that lands beside "work" as well as in it.
    const QString work = outside.filePath("work");
    QVERIFY(QDir().mkpath(work));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    // A failed check returns early, so the old folder is restored by a guard. Declared after the
    // temporary folder, it runs before that folder is removed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });

    Desk desk([&](Variables& v) {
      putTeacher(v, u8(teacher));
      putStudent(v, "1", "First Primary", {u8(teacher)});
    });
    desk.show(QStringLiteral("Teachers"));
    QPushButton* extract = desk.tile(teacher)->findChild<QPushButton*>("extractTable");
    QCOMPARE(extract->accessibleName(), QStringLiteral("تنزيل الكشف"));
    desk.click(extract);

    MessageBar& bar = desk.window().messageBar();
    QTRY_VERIFY(bar.isVisible());
    // For Ali this is "Mr.Ali/كشف الحضور.xlsx", a folder per teacher. A slash in the name would
    // add a folder level, and such a name is refused.
    const QString file = QStringLiteral("Mr.") + teacher + QStringLiteral("/كشف الحضور.xlsx");
    if (written) {
      QCOMPARE(bar.kind(), MessageBar::Kind::Success);
      QCOMPARE(bar.text(), file);
      QVERIFY(QFileInfo(QDir(work).filePath(file)).isFile());
    } else {
      QCOMPARE(bar.kind(), MessageBar::Kind::Failure);
      QCOMPARE(bar.text(), QStringLiteral("Could not write the attendance list of ") + teacher +
                               ". (the name holds a path separator)");
      // Hidden entries are listed too, so a leftover temporary file would also fail the check.
      QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
               QStringList{"work"});
      QVERIFY(QDir(work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
  }
};

ORDAVO_SCREEN_TEST_MAIN(TeachersPagesTest)
#include "teachers_pages_test.moc"
