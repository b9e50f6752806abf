/*
 * Drives the Add Student page of a running program with simulated clicks and keys, then checks the
 * result in three places: the records in the store, the page's own widgets and message bar, and
 * the phone numbers a local gateway received. Each test builds its own Desk, whose callback seeds
 * the store before start-up, so tests share no records. Stage texts must be loaded before the
 * first Desk, and the working folder, which a Desk moves, is put back after each test. Store and
 * form are read straight after a click, while messages and closing dialogs are waited for.
 */
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <optional>

#include "../classes/local_gateway.h"
#include "classes/students/registration.h"
#include "generated/stages.h"
#include "screen_fixture.h"
#include "screens/students/all_students.h"
#include "widgets/message_bar.h"
#include "widgets/teacher_card.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;
using ordavo::testing::LocalGateway;

namespace {

// Builds a teacher record for seeding. The counts are stored as given and are not derived from the
// grades, so a test picks its own starting number; `{}` means nobody has been counted yet.
Teacher teacher(const std::string& name, std::vector<std::string> grades, StageCounts counts) {
  Teacher t;
  t.name = name;
  t.subjects = "[Math]";
  t.grades = std::move(grades);
  t.stageCounts = std::move(counts);
  t.sessions = StringList{};
  return t;
}

// Builds a stored student whose parent phone and school differ from what fillStudent() types ("Old
// School" against "Nile School"), so a check can tell a kept value from a typed one.
Student student(const std::string& name, const std::string& phone, const std::string& cardId) {
  Student s;
  s.name = name;
  s.phone = phone;
  s.parrentPhone = "01099999999";
  s.stage = "First Primary";
  s.branch = "2dby";
  s.cardId = cardId;
  s.school = Value(std::string("Old School"));
  return s;
}

// Reads the store afresh on each call and returns a copy, or nullopt when no student is stored
// under that phone. Students are keyed by phone, so a changed phone means a different key.
std::optional<Student> storedStudent(const std::string& phone) {
  const Student* s = Variables().students.get(store::Key(phone)).record<Student>();
  return s ? std::optional<Student>(*s) : std::nullopt;
}

// An unknown teacher gives empty counts, the same as a teacher with none. A comparison with
// non-empty counts therefore also shows that the teacher is stored.
StageCounts storedCounts(const std::string& name) {
  const Teacher* t = Variables().teachers.get(store::Key(name)).record<Teacher>();
  return t ? t->stageCounts : StageCounts{};
}

// The lookup result is dereferenced unchecked, so the argument must be a stage of the catalogue,
// and the locale must already be loaded. Tests call this while seeding, before the program starts,
// which is why initTestCase() loads it.
QString stageText(const char* displayText) { return qs(stageByDisplayText(displayText)->text()); }

// The program on the Add Student page, sending messages to a local gateway
// through settings.txt in the working folder.
class Desk {
 public:
  // The member `desk` is built first, so `prepare` and the whole start-up have run before this
  // body. The body then points the working folder at the temporary one, writes the gateway
  // settings there and opens the page last.
  explicit Desk(const std::function<void(Variables&)>& prepare = {}) : desk(prepare) {
    QDir::setCurrent(desk.workDir());
    QFile settings(desk.workDir() + "/settings.txt");
    settings.open(QIODevice::WriteOnly);
    settings.write(QByteArray::fromStdString(gateway.settingsText()));
    // Closing flushes the text to disk before the click below hands control to the program.
    settings.close();
    QTest::mouseClick(desk.find<QToolButton>("destination Add Student"), Qt::LeftButton);
  }

  // Widgets are looked up by object name at each call, so these helpers still work after the main
  // screen has been rebuilt. No match gives a null pointer.
  QLineEdit* field(const char* name) { return desk.find<QLineEdit>(name); }
  QComboBox* list(const char* name) { return desk.find<QComboBox>(name); }
  QPushButton* button(const char* name) { return desk.find<QPushButton>(name); }
  QString message() { return desk.window().messageBar().text(); }

  // Adds to what the field holds and does not replace it: typing "1008" after "1007" would give
  // "10071008". Clear the field first to replace its text. An empty text sends no keys and leaves
  // the field as it was.
  void type(const char* name, const QString& text) {
    field(name)->setFocus();
    QTest::keyClicks(field(name), text);
  }

  // Picks an item by its value with the keyboard, as the desk would.
  void choose(const char* name, const QString& value) {
    // Home goes to the first item, then one Down per index step. For a stage of Third Secondry the
    // branches are "3elmy 3lom", "3elmy riadah", "2dby", so "3elmy riadah" has index 1 and takes
    // one Down. The list passes through the items in between, and a stage choice thus starts from
    // "Select Stage" even when the same stage is picked again.
    QComboBox* combo = list(name);
    const int index = combo->findData(value);
    // A failed check returns from this helper alone; the calling test runs on with the failure
    // recorded.
    QVERIFY2(index >= 0, qPrintable(value));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list(name), Qt::Key_Down);
    QCOMPARE(list(name)->currentData().toString(), value);
  }

  // Empties every field with its clear button.
  void clearStudent() {
    for (const char* name : {"studentName", "studentPhone", "parentPhone", "parentJob", "school"}) {
      QTest::mouseClick(desk.find<QToolButton>(QStringLiteral("clear ") + name), Qt::LeftButton);
    }
    // The card id is emptied from the keyboard: select all, then Backspace. Skipping this would
    // join the next id to the old one, as "5657". The stage is left as it is.
    field("cardId")->setFocus();
    QTest::keyClick(field("cardId"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field("cardId"), Qt::Key_Backspace);
  }

  // Types everything but the stage and branch, which the caller chooses. Parent phone, job and
  // school are fixed, so the parent's welcome is expected at 201000000001. An empty `cardId` keeps
  // the id already in the field.
  void fillStudent(const QString& name, const QString& phone, const QString& cardId) {
    type("studentName", name);
    type("studentPhone", phone);
    type("parentPhone", "01000000001");
    type("parentJob", "Engineer");
    type("school", "Nile School");
    type("cardId", cardId);
  }

  // Opens "Select Teacher" and clicks the named teachers' tiles.
  QStringList pickTeachers(const QStringList& names) {
    // Returns the teachers the dialog offered, not the ones picked, in the order their tiles are
    // found. A name that is not offered is skipped without an error. A click toggles a tile, so
    // naming a teacher who is already selected takes that teacher out again.
    QTest::mouseClick(button("selectTeacher"), Qt::LeftButton);
    auto* dialog = desk.find<QDialog>("teacherDialog");
    // QVERIFY cannot be used in a function that returns a value, so trouble is reported as an
    // extra entry that makes the caller's comparison fail. It also keeps "no dialog" apart from
    // "dialog with no teachers", which is an empty list.
    if (!dialog) return {"<no dialog>"};
    QStringList offered;
    for (TeacherCard* tile : dialog->findChildren<TeacherCard*>()) {
      offered << tile->text();
      if (names.contains(tile->text())) QTest::mouseClick(tile, Qt::LeftButton);
    }
    QTest::mouseClick(dialog->findChild<QToolButton*>("closeTeacherDialog"), Qt::LeftButton);
    // The dialog may outlive the click for a moment, so the event loop runs until the lookup finds
    // none. Otherwise the next call could find the old dialog.
    if (!QTest::qWaitFor([&] { return !desk.find<QDialog>("teacherDialog"); })) offered << "<still open>";
    return offered;
  }

  // Null when the question is not open; tests use that to show that nothing was asked.
  QDialog* alreadyExists() { return desk.find<QDialog>("alreadyExistsDialog"); }

  // Declared before `desk`, so it is built first, in time for its settings text, and destroyed
  // last, after the program that sends to it.
  LocalGateway gateway;
  DeskUnderTest desk;
};

}  // namespace

// Qt runs the private slots as tests, and one with a `_data` partner once per row. The object
// itself keeps just the folder the process started in.
class AddStudentPageTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Must be read before the first Desk moves the working folder into a temporary one.
    start_ = QDir::currentPath();
    S::load(kAppLocale);  // stage texts are needed before the program starts
  }
  // Runs after each test and each data row, failed ones included. The test's Desk is gone by then,
  // and with it the temporary folder that was the working folder.
  void cleanup() { QDir::setCurrent(start_); }

  void registersWithTwoTeachersAndWelcomesParentThenStudent() {
    Desk d([](Variables& v) {
      v.teachers.put("Omar", Value::of(teacher("Omar", {"Third Secondry"}, {{"Third Secondry", 2}})));
      // Sara's grade is stored as the catalogue's text and Omar's as the display text; the dialog
      // must match both forms. Sara starts with no counts at all.
      v.teachers.put("Sara", Value::of(teacher("Sara", {u8(stageText("Third Secondry"))}, {})));
      v.teachers.put("Hany", Value::of(teacher("Hany", {"First Primary"}, {})));
    });
    // The space in the card id is deliberate: the record must hold "1234" while the field keeps
    // "12 34".
    d.fillStudent("Mona Adel", "01012345678", "12 34");
    d.choose("stage", "Third Secondry");
    d.choose("branch", "3elmy riadah");
    QCOMPARE(d.pickTeachers({"Omar", "Sara"}), (QStringList{"Omar", "Sara"}));  // Hany teaches another stage
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);

    const std::optional<Student> s = storedStudent("01012345678");
    QVERIFY(s);
    QCOMPARE(s->name, std::string("Mona Adel"));
    QCOMPARE(s->parrentPhone, std::string("01000000001"));
    QCOMPARE(s->parrentJob, std::string("Engineer"));
    QCOMPARE(s->stage, std::string("Third Secondry"));
    QCOMPARE(s->branch, std::string("3elmy riadah"));
    QCOMPARE(s->cardId, std::string("1234"));
    QCOMPARE(s->school.asText(), std::string("Nile School"));
    QCOMPARE(std::vector<std::string>(s->teachers), (std::vector<std::string>{"Omar", "Sara"}));
    // Each chosen teacher gains one under the student's stage: Omar goes from 2 to 3, and Sara
    // gets a new entry of 1, keyed by the display text although her grade was stored as the
    // catalogue text.
    QCOMPARE(storedCounts("Omar"), (StageCounts{{"Third Secondry", 3}}));
    QCOMPARE(storedCounts("Sara"), (StageCounts{{"Third Secondry", 1}}));
    // The picked teachers are kept in the store, not in the page. They must be emptied after a
    // save, or the next student would start with them.
    QCOMPARE(Variables().teachersSelected.length(), std::size_t(0));
    QCOMPARE(d.message(), QStringLiteral("Mona Adel Added"));

    // The form is ready for the next student of the same school and card batch.
    for (const char* cleared : {"studentName", "studentPhone", "parentPhone", "parentJob"}) {
      QVERIFY2(d.field(cleared)->text().isEmpty(), cleared);
    }
    QCOMPARE(d.field("school")->text(), QStringLiteral("Nile School"));
    QCOMPARE(d.field("cardId")->text(), QStringLiteral("12 34"));
    QCOMPARE(d.list("stage")->currentText(), QStringLiteral("Select Stage"));
    // With the stage back at its prompt there are no branches to offer.
    QVERIFY(d.list("branch")->isHidden());

    // Messages leave after the click has returned, so both are waited for before their order is
    // compared. The parent comes first, and each number gains a leading 2: 01012345678 becomes
    // 201012345678.
    QTRY_COMPARE(d.gateway.phones().size(), std::size_t(2));
    QCOMPARE(d.gateway.phones(), (std::vector<std::string>{"201000000001", "201012345678"}));
  }

  void alreadyExistsAsksFirst_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("Save With This Data") << true;
    QTest::newRow("Cancel") << false;
  }
  void alreadyExistsAsksFirst() {
    QFETCH(bool, save);
    // The typed phone 0100 is already Mona's, while card 56 is nobody's, so the phone alone brings
    // up the question.
    Desk d([](Variables& v) {
      v.students.put("0100", Value::of(student("Mona", "0100", "55")));
      v.teachers.put("Omar", Value::of(teacher("Omar", {"First Primary"}, {{"First Primary", 1}})));
    });
    d.fillStudent("Mona Adel", "0100", "56");
    d.choose("stage", "First Primary");
    d.pickTeachers({"Omar"});
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);

    QDialog* dialog = d.alreadyExists();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>("alreadyExistsTitle")->text(),
             QStringLiteral("Mona Adel Already Exists"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(save ? "saveWithThisData" : "cancelAlreadyExists"),
                      Qt::LeftButton);
    QTRY_VERIFY(!d.alreadyExists());

    if (save) {
      // Saving overwrites the record under the same phone and counts the student for the chosen
      // teacher, 1 to 2; the stored Mona had no teachers.
      QCOMPARE(storedStudent("0100")->name, std::string("Mona Adel"));
      QCOMPARE(storedStudent("0100")->cardId, std::string("56"));
      QCOMPARE(storedCounts("Omar"), (StageCounts{{"First Primary", 2}}));
      QCOMPARE(Variables().teachersSelected.length(), std::size_t(0));
      QCOMPARE(d.message(), QStringLiteral("Mona Adel Added"));
      QVERIFY(d.field("studentName")->text().isEmpty());
    } else {
      // Cancelling leaves record and count untouched and keeps the form and the picked teacher, so
      // the desk can correct the entry and go on.
      QCOMPARE(storedStudent("0100")->name, std::string("Mona"));
      QCOMPARE(storedCounts("Omar"), (StageCounts{{"First Primary", 1}}));
      QCOMPARE(Variables().teachersSelected.length(), std::size_t(1));
      QCOMPARE(d.field("studentName")->text(), QStringLiteral("Mona Adel"));
      QCOMPARE(d.field("studentPhone")->text(), QStringLiteral("0100"));
      QCOMPARE(d.list("stage")->currentData().toString(), QStringLiteral("First Primary"));
    }

    // Neither answer sends a welcome: the next registration's two messages
    // are the first to reach the gateway.
    d.clearStudent();
    // The previous texts were cleared first because typing adds to a field. The new phone 0133 is
    // not stored, so this goes through unasked and must reach the gateway as 20133.
    d.fillStudent("Ali", "0133", "57");
    d.choose("stage", "First Primary");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    QVERIFY(!d.alreadyExists());
    QTRY_COMPARE(d.gateway.phones().size(), std::size_t(2));
    QCOMPARE(d.gateway.phones(), (std::vector<std::string>{"201000000001", "20133"}));
  }

  // Card "01 11" becomes "0111", which is Ali's phone though not his card. With such a card the
  // save goes ahead without the question, even though phone 0100 is already stored: Mona's record
  // is overwritten, Ali's stays as it was, and the two welcomes are sent.
  void cardIdOfAStoredStudentSavesWithoutAsking() {
    Desk d([](Variables& v) {
      v.students.put("0100", Value::of(student("Mona", "0100", "55")));
      v.students.put("0111", Value::of(student("Ali", "0111", "66")));
    });
    d.fillStudent("Mona Adel", "0100", "01 11");
    d.choose("stage", "First Primary");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);

    QVERIFY(!d.alreadyExists());
    QCOMPARE(d.message(), QStringLiteral("Mona Adel Added"));
    QCOMPARE(storedStudent("0100")->cardId, std::string("0111"));
    QCOMPARE(storedStudent("0100")->branch, std::string("2dby"));  // primary: the default branch
    QCOMPARE(storedStudent("0111")->name, std::string("Ali"));
    QTRY_COMPARE(d.gateway.phones().size(), std::size_t(2));
  }

  // A refusal stores nothing and leaves the typed texts in place, so the desk has only the stage
  // to add.
  void refusesWithoutAStage() {
    Desk d;
    d.fillStudent("Mona Adel", "0100", "55");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    QCOMPARE(d.message(), QStringLiteral("Please select stage"));
    QVERIFY(!storedStudent("0100"));
    QCOMPARE(d.field("studentName")->text(), QStringLiteral("Mona Adel"));
  }

  // The card id stays after "Activate": the next student, registered
  // without a fresh scan, is refused in red instead of getting the card too.
  void aCardThatIsAnotherStudentsIsRefused() {
    Desk d;
    d.fillStudent("Mona Adel", "0100", "1007");
    d.choose("stage", "First Primary");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    QCOMPARE(d.message(), QStringLiteral("Mona Adel Added"));
    // Waits out the first welcome pair, so that the total of 4 at the end can be read as 2 for
    // Mona Adel and 2 for Ali.
    QTRY_COMPARE(d.gateway.phones().size(), std::size_t(2));

    // Activation emptied these three fields, so they can be typed into directly. The school is
    // still there and the card id too, as checked below.
    d.type("studentName", "Ali");
    d.type("studentPhone", "0111");
    d.type("parentPhone", "01000000002");
    d.choose("stage", "First Primary");
    QCOMPARE(d.field("cardId")->text(), QStringLiteral("1007"));
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    QCOMPARE(d.message(), QStringLiteral("The card 1007 belongs to Mona Adel"));
    QCOMPARE(d.desk.window().messageBar().kind(), MessageBar::Kind::Failure);
    QVERIFY(!storedStudent("0111"));
    QCOMPARE(Variables().students.length(), std::size_t(1));
    QCOMPARE(d.field("studentName")->text(), QStringLiteral("Ali"));  // the desk scans and tries again

    // Clearing comes first, since typing alone would leave "10071008" in the field.
    d.field("cardId")->clear();
    d.type("cardId", "1008");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    QCOMPARE(d.message(), QStringLiteral("Ali Added"));
    QCOMPARE(storedStudent("0111")->cardId, std::string("1008"));
    QTRY_COMPARE(d.gateway.phones().size(), std::size_t(4));  // no welcome went for the refusal
  }

  // Gives each stage the branches expected in list order. An empty list means that the branch list
  // is hidden and holds no items.
  void branchListFollowsTheStage_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QStringList>("branches");
    QTest::newRow("Second Secondry") << "Second Secondry" << QStringList{"3elmy", "2dby"};
    QTest::newRow("Third Secondry") << "Third Secondry"
                                    << QStringList{"3elmy 3lom", "3elmy riadah", "2dby"};
    QTest::newRow("First Secondry") << "First Secondry" << QStringList{};
    QTest::newRow("Second Prep") << "Second Prep" << QStringList{};
    QTest::newRow("First Primary") << "First Primary" << QStringList{};
    QTest::newRow("Select Stage") << "select" << QStringList{};
  }
  void branchListFollowsTheStage() {
    QFETCH(QString, stage);
    QFETCH(QStringList, branches);
    Desk d;
    // Starts from a stage with branches and a branch other than the default, so leftover items or
    // a branch that was not reset would show up. The Third Secondry row tests this too, because
    // choosing a stage passes through "Select Stage" first.
    d.choose("stage", "Third Secondry");
    d.choose("branch", "3elmy 3lom");
    d.choose("stage", stage);

    QComboBox* branch = d.list("branch");
    QCOMPARE(branch->isVisible(), !branches.isEmpty());
    QStringList shown;
    // The items are compared even when the list is hidden: it must be empty, not merely out of
    // sight.
    for (int i = 0; i < branch->count(); ++i) shown << branch->itemText(i);
    QCOMPARE(shown, branches);
    QCOMPARE(d.desk.state().registration.stdBranch, QStringLiteral("2dby"));  // a new stage resets it
  }

  void stageListShowsCatalogueTextsCarryingDisplayTexts() {
    Desk d;
    QComboBox* stage = d.list("stage");
    // The prompt plus twelve stages. The prompt at index 0 carries the value "select", so stage i
    // sits at index i + 1.
    QCOMPARE(stage->count(), 13);
    QCOMPARE(stage->itemText(0), QStringLiteral("Select Stage"));
    QCOMPARE(stage->itemData(0).toString(), QStringLiteral("select"));
    for (int i = 0; i < int(kStages.size()); ++i) {
      // The desk sees the catalogue text, while the item's data is the display text, the form that
      // ends up in the student record.
      QCOMPARE(stage->itemText(i + 1), qs(kStages[i].text()));
      QCOMPARE(stage->itemData(i + 1).toString(), qs(kStages[i].displayText));
    }
  }

  void teacherDialogOffersOnlyTheStagesTeachers() {
    Desk d([](Variables& v) {
      v.teachers.put("Omar", Value::of(teacher("Omar", {"First Primary"}, {})));
    });
    // An empty result means the dialog opened and closed without a tile; a dialog that failed to
    // open would return "<no dialog>".
    QCOMPARE(d.pickTeachers({}), QStringList{});  // no stage chosen yet
    d.choose("stage", "Second Prep");
    QCOMPARE(d.pickTeachers({}), QStringList{});
    d.choose("stage", "First Primary");
    QCOMPARE(d.pickTeachers({"Omar"}), QStringList{"Omar"});
    QCOMPARE(Variables().teachersSelected.length(), std::size_t(1));
    d.pickTeachers({"Omar"});  // a second click takes the teacher back
    QCOMPARE(Variables().teachersSelected.length(), std::size_t(0));
  }

  void formOutlivesPageSwitchesAndIsFilledByAllStudents() {
    Desk d;
    d.fillStudent("Mona Adel", "0100", "55");
    d.choose("stage", "Second Secondry");
    d.choose("branch", "3elmy");
    // Emptied on purpose, to check that an empty field also survives and does not get an old text
    // back.
    QTest::mouseClick(d.desk.find<QToolButton>("clear parentJob"), Qt::LeftButton);

    // Leaves the page and returns to it, so the form is shown again from what was kept.
    auto showForm = [&] {
      QTest::mouseClick(d.desk.find<QToolButton>("destination Rooms"), Qt::LeftButton);
      QTest::mouseClick(d.desk.find<QToolButton>("destination Add Student"), Qt::LeftButton);
    };
    showForm();
    d.desk.window().openMain();  // a new main screen, as after signing in again
    // The old main screen can linger beside the new one, and a lookup by name could then return
    // its field. Waiting for exactly one match makes the checks below read the new page.
    QTRY_COMPARE(d.desk.window().findChildren<QLineEdit*>("studentName").size(), 1);
    QTRY_COMPARE(d.desk.main().currentPage(), 4);
    QCOMPARE(d.field("studentName")->text(), QStringLiteral("Mona Adel"));
    QCOMPARE(d.field("studentPhone")->text(), QStringLiteral("0100"));
    QCOMPARE(d.field("parentPhone")->text(), QStringLiteral("01000000001"));
    QCOMPARE(d.field("parentJob")->text(), QString());
    QCOMPARE(d.field("school")->text(), QStringLiteral("Nile School"));
    QCOMPARE(d.field("cardId")->text(), QStringLiteral("55"));
    QCOMPARE(d.list("stage")->currentData().toString(), QStringLiteral("Second Secondry"));
    QCOMPARE(d.list("branch")->currentText(), QStringLiteral("3elmy"));

    // All Students fills the form with a stored student's texts.
    QTest::mouseClick(d.button("showAll"), Qt::LeftButton);
    QVERIFY(d.desk.window().overlay());
    // Writes into the shared registration state directly; selecting page 4, Add Student, then
    // shows it. School and card id are not among the arguments, so both must stay as they were.
    d.desk.state().registration.controllers("Ali", "0111", "0122", "Doctor", "Third Secondry",
                                            "3elmy 3lom");
    d.desk.main().selectPage(4);
    QCOMPARE(d.field("studentName")->text(), QStringLiteral("Ali"));
    QCOMPARE(d.field("studentPhone")->text(), QStringLiteral("0111"));
    QCOMPARE(d.field("parentPhone")->text(), QStringLiteral("0122"));
    QCOMPARE(d.field("parentJob")->text(), QStringLiteral("Doctor"));
    QCOMPARE(d.field("school")->text(), QStringLiteral("Nile School"));
    QCOMPARE(d.field("cardId")->text(), QStringLiteral("55"));
    QCOMPARE(d.list("stage")->currentData().toString(), QStringLiteral("Third Secondry"));
    QCOMPARE(d.list("branch")->currentText(), QStringLiteral("3elmy 3lom"));
  }

  // ------------------------------------------------ correcting a stored student

  // Edit in All Students, then the form: the stored student is corrected
  // whole, never rebuilt from what else the form held.
  void anEditKeepsTheRecordWholeAndMovesItToTheNewPhone() {
    // Assign date and delayed amount have no field in the form. If saving an edit built a new
    // record from the form, they would be lost.
    Desk d([](Variables& v) {
      v.teachers.put("Omar", Value::of(teacher("Omar", {"First Primary", "Second Primary"}, {{"First Primary", 3}})));
      v.teachers.put("Sara", Value::of(teacher("Sara", {"First Primary", "Second Primary"}, {{"First Primary", 1}})));
      Student s = student("Mona", "0100", "5512");
      s.teachers = {"Omar"};
      s.assignDate = "01-02-2024";
      s.delayed = true;
      s.delayedAmount = "35.0";
      v.students.put("0100", Value::of(s));
    });
    // A registration was half made: another card id, school and teacher.
    d.type("cardId", "9999");
    d.type("school", "Other School");
    d.choose("stage", "First Primary");
    d.pickTeachers({"Sara"});

    d.desk.window().openAllStudents();
    auto* all = qobject_cast<AllStudents*>(d.desk.window().overlay());
    QVERIFY(all);
    // The click below is aimed by position, so the overlay must first stand at the window's
    // origin.
    QTRY_COMPARE(all->pos(), QPoint(0, 0));
    auto* table = all->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    // The edit button is aimed at through its rectangle inside the actions cell. visualRect() is
    // in viewport coordinates, so the click goes to the viewport. Row 0 is Mona, the one stored
    // student.
    const QRect cell = table->visualRect(table->model()->index(0, AllStudents::ActionsColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, AllStudents::editButtonRect(cell).center());
    QTRY_VERIFY(!d.desk.window().overlay());
    QCOMPARE(d.desk.main().currentPage(), 4);
    // The edit replaces the half-made registration on the page: card 9999 and the other school
    // give way to Mona's own, and the picked Sara gives way to Omar, the teacher in Mona's record.
    QCOMPARE(d.field("cardId")->text(), QStringLiteral("5512"));
    QCOMPARE(d.field("school")->text(), QStringLiteral("Old School"));
    QCOMPARE(d.desk.find<QLabel>("editLabel")->text(), QStringLiteral("Editing Mona"));
    QVERIFY(d.desk.find<QWidget>("editBanner")->isVisible());
    QCOMPARE(selectedTeachers().size(), std::size_t(1));
    QCOMPARE(selectedTeachers()[0].name, std::string("Omar"));

    d.field("studentName")->clear();
    d.type("studentName", "Mona Adel");
    d.field("studentPhone")->clear();
    d.type("studentPhone", "0122");
    // Changing the stage must not drop Omar from the selection; picking Sara then adds to it,
    // which gives the two teachers expected below.
    d.choose("stage", "Second Primary");
    d.pickTeachers({"Sara"});
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);

    QVERIFY(!d.alreadyExists());
    QCOMPARE(d.message(), QStringLiteral("Mona Adel Added"));
    // The record moves to the new key: nothing is left under 0100 and the number of students stays
    // 1.
    QVERIFY(!storedStudent("0100"));
    const std::optional<Student> s = storedStudent("0122");
    QVERIFY(s);
    QCOMPARE(Variables().students.length(), std::size_t(1));
    QCOMPARE(s->name, std::string("Mona Adel"));
    QCOMPARE(s->stage, std::string("Second Primary"));
    QCOMPARE(s->cardId, std::string("5512"));
    QCOMPARE(s->school.asText(), std::string("Old School"));
    QCOMPARE(std::vector<std::string>(s->teachers), (std::vector<std::string>{"Omar", "Sara"}));
    QCOMPARE(s->assignDate, std::string("01-02-2024"));
    QCOMPARE(s->delayed, std::optional<bool>(true));
    QCOMPARE(s->delayedAmount, std::optional<std::string>("35.0"));
    QCOMPARE(storedCounts("Omar"), (StageCounts{{"First Primary", 3}}));  // not counted again
    // Sara is new to this student, so she gains one under the new stage, and her earlier First
    // Primary entry stays at 1.
    QCOMPARE(storedCounts("Sara"), (StageCounts{{"First Primary", 1}, {"Second Primary", 1}}));
    // The form is back to the registration it left.
    QVERIFY(!d.desk.state().registration.correcting);
    QVERIFY(d.desk.find<QWidget>("editBanner")->isHidden());
    // Card id and school of the half-made registration come back, but the teacher selection ends
    // empty; Sara, picked before the edit, is not restored.
    QCOMPARE(d.field("cardId")->text(), QStringLiteral("9999"));
    QCOMPARE(d.field("school")->text(), QStringLiteral("Other School"));
    QCOMPARE(Variables().teachersSelected.length(), std::size_t(0));
    // A correction sends no welcome.
    QTest::qWait(100);
    QVERIFY(d.gateway.phones().empty());
  }

  void anEditToAnotherStudentsPhoneIsRefused() {
    Desk d([](Variables& v) {
      v.students.put("0100", Value::of(student("Mona", "0100", "55")));
      v.students.put("0111", Value::of(student("Ali", "0111", "66")));
    });
    // Starts the edit on the shared state without going through All Students; selecting the page
    // then shows it.
    startCorrection(d.desk.state().registration, *storedStudent("0100"));
    d.desk.main().selectPage(4);
    d.field("studentPhone")->clear();
    d.type("studentPhone", "0111");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    QCOMPARE(d.message(), QStringLiteral("The phone 0111 belongs to Ali"));
    QCOMPARE(d.desk.window().messageBar().kind(), MessageBar::Kind::Failure);
    QCOMPARE(storedStudent("0100")->name, std::string("Mona"));
    QCOMPARE(storedStudent("0111")->name, std::string("Ali"));
    QVERIFY(d.desk.state().registration.correcting);  // the desk can fix the phone
  }

  void leavingAnEditUnsavedLeavesNothingBehind_data() {
    // The two ways out of an edit: its own button, or emptying the fields by hand. Both must end
    // in the same state.
    QTest::addColumn<bool>("byButton");
    QTest::newRow("New Student") << true;
    QTest::newRow("fields cleared") << false;
  }
  void leavingAnEditUnsavedLeavesNothingBehind() {
    QFETCH(bool, byButton);
    Desk d([](Variables& v) {
      v.teachers.put("Omar", Value::of(teacher("Omar", {"First Primary"}, {{"First Primary", 3}})));
      Student s = student("Mona", "0100", "55");
      s.teachers = {"Omar"};
      v.students.put("0100", Value::of(s));
    });
    // Typed before the edit, so this is the card id that must come back afterwards, in place of
    // Mona's 55.
    d.type("cardId", "777");
    startCorrection(d.desk.state().registration, *storedStudent("0100"));
    d.desk.main().selectPage(4);
    // Omar is selected because Mona's record lists him. Leaving the edit has to undo this, or the
    // next student would be saved with him.
    QCOMPARE(Variables().teachersSelected.length(), std::size_t(1));
    if (byButton) {
      QTest::mouseClick(d.button("leaveEdit"), Qt::LeftButton);
    } else {
      // Emptying these four ends the edit; school and card id need not be touched.
      for (const char* name : {"studentName", "studentPhone", "parentPhone", "parentJob"}) {
        QTest::mouseClick(d.desk.find<QToolButton>(QStringLiteral("clear ") + name), Qt::LeftButton);
      }
    }
    QVERIFY(!d.desk.state().registration.correcting);
    QVERIFY(d.desk.find<QWidget>("editBanner")->isHidden());
    QCOMPARE(Variables().teachersSelected.length(), std::size_t(0));
    QCOMPARE(d.field("cardId")->text(), QStringLiteral("777"));
    QVERIFY(d.field("studentName")->text().isEmpty());
    QCOMPARE(d.list("stage")->currentData().toString(), QStringLiteral("select"));

    // The next registration is a new student with nothing of Mona's.
    d.fillStudent("Ali", "0133", "");
    d.choose("stage", "First Primary");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    QCOMPARE(storedStudent("0133")->cardId, std::string("777"));
    QVERIFY(storedStudent("0133")->teachers.empty());
    QCOMPARE(storedStudent("0100")->name, std::string("Mona"));
    // Neither the abandoned edit nor the new student without teachers may change the count.
    QCOMPARE(storedCounts("Omar"), (StageCounts{{"First Primary", 3}}));
  }

  void anEmptyNameOrPhoneIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("message");
    // The message expected depends on the field at fault. Text made of spaces counts as empty, so
    // the rows with spaces expect the same message as the empty ones.
    QTest::newRow("no name") << "" << "0100" << "Please enter the student's name";
    QTest::newRow("spaces for a name") << "   " << "0100" << "Please enter the student's name";
    QTest::newRow("no phone") << "Mona" << "" << "Please enter the student's phone";
    QTest::newRow("spaces for a phone") << "Mona" << "  " << "Please enter the student's phone";
  }
  void anEmptyNameOrPhoneIsRefused() {
    QFETCH(QString, name);
    QFETCH(QString, phone);
    Desk d;
    d.type("studentName", name);
    d.type("studentPhone", phone);
    // A stage is chosen so that the missing stage cannot be the reason for the refusal.
    d.choose("stage", "First Primary");
    QTest::mouseClick(d.button("activate"), Qt::LeftButton);
    // Compares with the current row's "message" column.
    QTEST(d.message(), "message");
    QCOMPARE(Variables().students.length(), std::size_t(0));
    QTest::qWait(100);
    QVERIFY(d.gateway.phones().empty());
  }

  // A field's clear button, pressed as accessibility presses it, empties
  // that field alone and leaves the keys in the field the desk is typing
  // in; it shows no tooltip.
  void clearButtonEmptiesItsFieldAndLeavesTheKeys() {
    Desk d;
    d.type("studentName", "Mona");
    d.type("parentJob", "Engineer");
    // Puts the focus back on the name, since typing the job had moved it.
    d.field("studentName")->setFocus();
    auto* clear = d.desk.find<QToolButton>("clear parentJob");
    // click() triggers the button without a mouse event, so it brings no focus change of its own.
    // A focus that moves anyway comes from the page's clearing code.
    clear->click();
    QVERIFY(d.field("parentJob")->text().isEmpty());
    // The shared state must be emptied with the field, or the old job would return when the form
    // is next shown.
    QCOMPARE(d.desk.state().registration.stdParrentJob, QString());
    QCOMPARE(d.field("studentName")->text(), QStringLiteral("Mona"));
    QCOMPARE(d.desk.window().focusWidget(), d.field("studentName"));
    QVERIFY(clear->toolTip().isEmpty());
  }

  void controlsHaveAccessibleNames() {
    Desk d;
    for (const char* name : {"studentName", "studentPhone", "parentPhone", "parentJob", "school"}) {
      // The name is passed as the failure message, to tell which field of the loop failed.
      QVERIFY2(!d.field(name)->accessibleName().isEmpty(), name);
      QVERIFY2(!d.desk.find<QToolButton>(QStringLiteral("clear ") + name)->accessibleName().isEmpty(),
               name);
    }
    // The card id field has no label: the catalogue's id text is its hint and name.
    QCOMPARE(d.field("cardId")->accessibleName(), qs(S::current().id()));
    QCOMPARE(d.field("cardId")->placeholderText(), qs(S::current().id()));
    QCOMPARE(d.list("stage")->accessibleName(), QStringLiteral("Stage"));
    QCOMPARE(d.list("branch")->accessibleName(), QStringLiteral("Branch"));
    for (const char* name : {"selectTeacher", "activate", "showAll"}) {
      QCOMPARE(d.button(name)->accessibleName(), d.button(name)->text());
    }
  }

 private:
  QString start_;
};

// Expands to main(), which runs the tests offscreen and returns their result as the exit code. The
// .moc include must follow the class, because a Q_OBJECT class defined in a .cpp file gets its
// generated code that way.
ORDAVO_SCREEN_TEST_MAIN(AddStudentPageTest)
#include "add_student_page_test.moc"
