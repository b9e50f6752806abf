// The desk driven and read through the accessibility interface only, as a
// screen reader or an outside test driver sees it.
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <utility>

#include "generated/l10n.h"
#include "generated/stages.h"
#include "screen_fixture.h"
#include "screens/rooms/rooms_page.h"
#include "screens/students/all_students.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

QAccessibleInterface* access(QObject* o) {
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
  if (!i) qFatal("no accessible interface for %s", qPrintable(o->objectName()));
  return i;
}

QString name(QAccessibleInterface* i) { return i->text(QAccessible::Name); }
QString value(QAccessibleInterface* i) { return i->text(QAccessible::Value); }

// What the Linux bridge passes on besides the name: the description and the
// whole text of the text interface ("-" when there is none).
QString description(QAccessibleInterface* i) { return i->text(QAccessible::Description); }
QString wholeText(QAccessibleInterface* i) {
  QAccessibleTextInterface* t = i->textInterface();
  return t ? t->text(0, t->characterCount()) : QStringLiteral("-");
}

// The names of the items of a list that report themselves as showing, and
// of those that report themselves as chosen.
QStringList itemsShowing(QAccessibleInterface* list, bool chosen = false) {
  QStringList out;
  for (int n = 0; n < list->childCount(); ++n) {
    const QAccessible::State s = list->child(n)->state();
    if (chosen ? bool(s.selected) : !s.invisible) out << name(list->child(n));
  }
  return out;
}

// Runs an action by name; false when the interface does not offer it.
bool act(QAccessibleInterface* i, const QString& action) {
  QAccessibleActionInterface* a = i ? i->actionInterface() : nullptr;
  if (!a || !a->actionNames().contains(action)) return false;
  a->doAction(action);
  return true;
}

bool press(QAccessibleInterface* i) { return act(i, QAccessibleActionInterface::pressAction()); }

// The child of `parent` whose name is `text`.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, const QString& text) {
  for (int n = 0; n < parent->childCount(); ++n) {
    QAccessibleInterface* c = parent->child(n);
    if (c && name(c) == text) return c;
  }
  return nullptr;
}

Student student(const std::string& name, const std::string& phone, const std::string& card) {
  Student s;
  s.name = name;
  s.phone = phone;
  s.cardId = card;
  s.parrentPhone = "0155";
  s.stage = "First Primary";
  s.branch = "2dby";
  s.parrentJob = "Engineer";
  s.assignDate = "01-09-2026";
  s.teachers = {"Mr. Omar"};
  return s;
}

// Two students of the same name, one without a card id.
void twoOmars(Variables& v) {
  for (const Student& s : {student("Omar Khaled", "0101", "1007"), student("Omar Khaled", "0102", "")}) {
    v.students.put(store::Key(s.phone), Value::of(s));
  }
  Teacher t;
  t.name = "Mr. Omar";
  t.grades = {"First Primary"};
  v.teachers.put(store::Key(t.name), Value::of(t));
}

// Every interface under `root` that shows, depth first.
void shown(QAccessibleInterface* root, QList<QAccessibleInterface*>& out) {
  for (int n = 0; n < root->childCount(); ++n) {
    QAccessibleInterface* c = root->child(n);
    if (!c || c->state().invisible) continue;
    out << c;
    shown(c, out);
  }
}

// What a control that cannot be read or operated looks like: "role 'name'
// (what is missing)"; nothing when all is well.
QStringList faults(QWidget* top) {
  QList<QAccessibleInterface*> all;
  shown(access(top), all);
  QStringList out;
  for (QAccessibleInterface* i : all) {
    const QAccessible::Role role = i->role();
    const bool control = role == QAccessible::Button || role == QAccessible::CheckBox ||
                         role == QAccessible::RadioButton || role == QAccessible::ComboBox ||
                         role == QAccessible::EditableText || role == QAccessible::PageTab;
    if (!control) continue;
    const QString what = QStringLiteral("role %1 '%2' in %3")
                             .arg(int(role))
                             .arg(name(i), i->object() ? i->object()->objectName() : QStringLiteral("?"));
    if (name(i).trimmed().isEmpty()) out << what + QStringLiteral(" (no name)");
    if (role != QAccessible::EditableText && (!i->actionInterface() || i->actionInterface()->actionNames().isEmpty())) {
      out << what + QStringLiteral(" (no action)");
    }
  }
  return out;
}

// Reads an interface and its children the way a screen reader does when it
// hears of a change: names, descriptions, texts, states, actions.
void readAround(QAccessibleInterface* i, int depth) {
  if (!i || !i->isValid()) return;
  (void)i->text(QAccessible::Name);
  (void)i->text(QAccessible::Description);
  (void)i->state();
  (void)i->rect();
  if (QAccessibleActionInterface* a = i->actionInterface()) (void)a->actionNames();
  if (QAccessibleTextInterface* t = i->textInterface()) (void)t->text(0, t->characterCount());
  if (depth == 0) return;
  for (int n = 0; n < i->childCount(); ++n) readAround(i->child(n), depth - 1);
}

// Listens as the Linux bridge does and reads as a screen reader does: every
// accessibility event names an interface by its id; the reader asks for it
// by that id once the program is back in its event loop, and reads around
// it and its parent.
QList<QAccessible::Id> heard;
int eventsRead = 0;
void readLater() {
  const QList<QAccessible::Id> ids = std::exchange(heard, {});
  for (QAccessible::Id id : ids) {
    if (QAccessibleInterface* i = QAccessible::accessibleInterface(id)) {
      readAround(i, 2);
      readAround(i->parent(), 2);
    }
  }
}
void listen(QAccessibleEvent* event) {
  ++eventsRead;
  if (event->type() == QAccessible::ObjectDestroyed) return;
  QAccessibleInterface* i = event->accessibleInterface();
  if (!i) return;
  if (heard.isEmpty()) QMetaObject::invokeMethod(qApp, readLater, Qt::QueuedConnection);
  heard << QAccessible::uniqueId(i);
}

AllStudents* openAllStudents(DeskUnderTest& desk) {
  desk.window().openAllStudents();
  return qobject_cast<AllStudents*>(desk.window().overlay());
}

QDialog* visibleDialog(DeskUnderTest& desk, const QString& objectName) {
  for (QDialog* d : desk.window().findChildren<QDialog*>(objectName)) {
    if (d->isVisible()) return d;
  }
  return nullptr;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { S::load(kAppLocale); }

  // A rail destination opens its page whichever of its actions is used.
  void railDestinationsOpenTheirPages_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("press") << QAccessibleActionInterface::pressAction();
    QTest::newRow("toggle") << QAccessibleActionInterface::toggleAction();
  }
  void railDestinationsOpenTheirPages() {
    QFETCH(QString, action);
    DeskUnderTest desk;
    for (int page : {4, 1, 2, 0, 5, 6, 3}) {
      auto* destination = desk.find<QToolButton>(QStringLiteral("destination ") + DataScreen::pageLabels()[page]);
      QAccessibleInterface* i = access(destination);
      QCOMPARE(name(i), DataScreen::pageLabels()[page]);
      QAccessibleActionInterface* actions = i->actionInterface();
      QVERIFY(actions);
      // A checkable destination offers "toggle"; a press works all the same.
      if (action == QAccessibleActionInterface::toggleAction()) QVERIFY(actions->actionNames().contains(action));
      actions->doAction(action);
      QTRY_COMPARE(desk.main().currentPage(), page);
      QVERIFY(destination->isChecked());
    }
  }

  // The stage list is named "Stage", reads the chosen stage as its value,
  // and a stage is chosen by pressing its item; so is a branch.
  void stageAndBranchListsReadAsTheirLabels() {
    DeskUnderTest desk;
    desk.main().selectPage(4);
    QAccessibleInterface* stage = access(desk.find<QComboBox>(QStringLiteral("stage")));
    QCOMPARE(stage->role(), QAccessible::ComboBox);
    QCOMPARE(name(stage), QStringLiteral("Stage"));
    QCOMPARE(value(stage), QStringLiteral("Select Stage"));
    QCOMPARE(description(stage), QStringLiteral("Select Stage"));
    QCOMPARE(wholeText(stage), QStringLiteral("Select Stage"));
    QCOMPARE(stage->childCount(), 13);
    QCOMPARE(itemsShowing(stage), QStringList{"Select Stage"});
    QCOMPARE(itemsShowing(stage, true), QStringList{"Select Stage"});

    const QString third = qs(stageByDisplayText("Third Secondry")->text());
    QVERIFY(press(childNamed(stage, third)));
    QTRY_COMPARE(desk.state().registration.stdStage, QStringLiteral("Third Secondry"));
    QCOMPARE(value(stage), third);

    auto* branchList = desk.find<QComboBox>(QStringLiteral("branch"));
    QTRY_VERIFY(branchList->isVisible());
    QAccessibleInterface* branch = access(branchList);
    QCOMPARE(name(branch), QStringLiteral("Branch"));
    QCOMPARE(value(branch), QStringLiteral("2dby"));
    QVERIFY(press(childNamed(branch, QStringLiteral("3elmy riadah"))));
    QTRY_COMPARE(desk.state().registration.stdBranch, QStringLiteral("3elmy riadah"));
    QCOMPARE(value(branch), QStringLiteral("3elmy riadah"));
    QCOMPARE(wholeText(branch), QStringLiteral("3elmy riadah"));
    QCOMPARE(wholeText(stage), third);
    QCOMPARE(itemsShowing(stage), QStringList{third});

    // On another page the lists do not show, nor do their chosen items;
    // they still read their choices.
    desk.main().selectPage(0);
    QTRY_VERIFY(!branchList->isVisible());
    for (QAccessibleInterface* list : {stage, branch}) {
      QVERIFY(list->state().invisible);
      QCOMPARE(itemsShowing(list), QStringList());
      QCOMPARE(itemsShowing(list, true).size(), 1);
      for (int n = 0; n < list->childCount(); ++n) QVERIFY(list->child(n)->rect().isEmpty());
    }
    QCOMPARE(wholeText(branch), QStringLiteral("3elmy riadah"));
  }

  // Pressing a name in All Students opens the student dialog, whose labels
  // are named by their captions and read their values; the teachers dialog
  // reads the teachers.
  void dialogsReadTheirValues() {
    DeskUnderTest desk(twoOmars);
    AllStudents* screen = openAllStudents(desk);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    QAccessibleTableInterface* cells = access(table)->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 2);
    QCOMPARE(cells->columnDescription(AllStudents::NameColumn), QStringLiteral("Name"));

    const int withCard = table->model()->index(0, AllStudents::IdColumn).data().toString() == "1007" ? 0 : 1;
    QAccessibleInterface* nameCell = cells->cellAt(withCard, AllStudents::NameColumn);
    QCOMPARE(name(nameCell), QStringLiteral("Omar Khaled"));
    QVERIFY(press(nameCell));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleDialog(desk, QStringLiteral("studentDialog"))));
    const std::pair<const char*, std::pair<QString, QString>> lines[] = {
        {"studentDialogName", {"Name", "Omar Khaled"}},
        {"studentDialogId", {"ID", "1007"}},
        {"studentDialogPhone", {"Phone", "0101"}},
        {"studentDialogParentPhone", {"Parent Phone", "0155"}}};
    for (const auto& [object, expected] : lines) {
      QAccessibleInterface* label = access(dialog->findChild<QLabel*>(QString::fromLatin1(object)));
      QCOMPARE(name(label), expected.first);
      QCOMPARE(value(label), expected.second);
      QCOMPARE(description(label), expected.second);
      QCOMPARE(wholeText(label), expected.second);
    }
    // A caption above a value reads as itself, with nothing more.
    QAccessibleInterface* caption = access(dialog->findChild<QLabel*>(QStringLiteral("studentDialogLabelPhone")));
    QCOMPARE(name(caption), QStringLiteral("Phone"));
    QCOMPARE(value(caption), QString());
    QCOMPARE(description(caption), QString());
    QCOMPARE(wholeText(caption), QStringLiteral("Phone"));
    QVERIFY(press(access(dialog->findChild<QToolButton*>(QStringLiteral("studentDialogClose")))));
    QTRY_VERIFY(!visibleDialog(desk, QStringLiteral("studentDialog")));

    QVERIFY(press(cells->cellAt(0, AllStudents::TeachersColumn)));
    QTRY_VERIFY((dialog = visibleDialog(desk, QStringLiteral("teachersDialog"))));
    QAccessibleInterface* text = access(dialog->findChild<QLabel*>(QStringLiteral("teachersDialogText")));
    QCOMPARE(name(text), QStringLiteral("Teachers"));
    QCOMPARE(value(text).remove(QChar(0x2068)).remove(QChar(0x2069)), QStringLiteral("Mr. Omar"));
    QCOMPARE(description(text), value(text));
    QCOMPARE(wholeText(text), value(text));
  }

  // A row's Delete and Edit are buttons of their own inside the row's last
  // cell, each with a press that does what a click does.
  void rowButtonsHaveTheirOwnActions() {
    DeskUnderTest desk(twoOmars);
    AllStudents* screen = openAllStudents(desk);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    QAccessibleTableInterface* cells = access(table)->tableInterface();
    QAccessibleInterface* actions = cells->cellAt(0, AllStudents::ActionsColumn);
    QCOMPARE(actions->childCount(), 3);
    QAccessibleInterface* del = actions->child(0);
    QAccessibleInterface* edit = actions->child(1);
    QAccessibleInterface* card = actions->child(2);
    QCOMPARE(name(del), QStringLiteral("Delete"));
    QCOMPARE(name(edit), QStringLiteral("Edit"));
    QCOMPARE(name(card), QStringLiteral("Print card"));
    QCOMPARE(del->role(), QAccessible::Button);
    QCOMPARE(del->parent(), actions);
    QCOMPARE(actions->indexOfChild(edit), 1);
    // Each lies where it is drawn, inside the row's cell.
    QVERIFY(actions->rect().contains(del->rect()));
    QVERIFY(actions->rect().contains(edit->rect()));
    QVERIFY(actions->rect().contains(card->rect()));
    QVERIFY(!del->rect().intersects(edit->rect()));
    QVERIFY(!edit->rect().intersects(card->rect()));
    // "Print card" opens the card's dialog for the row's student.
    QVERIFY(press(card));
    QDialog* printing = nullptr;
    QTRY_VERIFY((printing = screen->findChild<QDialog*>(QStringLiteral("printCardsDialog"))));
    printing->reject();
    QTRY_VERIFY(!screen->findChild<QDialog*>(QStringLiteral("printCardsDialog")));

    const QString deleted = table->model()->index(0, AllStudents::PhoneColumn).data().toString();
    QVERIFY(press(del));
    QTRY_COMPARE(table->model()->rowCount(), 1);
    QVERIFY(!Variables().students.containsKey(store::Key(u8(deleted))));

    const QString kept = table->model()->index(0, AllStudents::PhoneColumn).data().toString();
    cells = access(table)->tableInterface();
    QVERIFY(press(cells->cellAt(0, AllStudents::ActionsColumn)->child(1)));
    QTRY_VERIFY(!desk.window().overlay());
    QCOMPARE(desk.state().registration.stdPhone, kept);
    QCOMPARE(desk.main().currentPage(), 4);
  }

  // Each result shows the card id, or the phone when there is none, under
  // the name; the result reads it too, and a press picks the student.
  void roomResultsTellStudentsOfTheSameNameApart() {
    DeskUnderTest desk(twoOmars);
    auto* field = desk.find<QLineEdit>(QStringLiteral("studentSearch"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Omar"));
    auto* list = desk.find<QListView>(QStringLiteral("searchResults"));
    QAccessibleInterface* results = access(list);
    QCOMPARE(results->role(), QAccessible::List);
    QCOMPARE(results->childCount(), 2);
    QStringList read;
    for (int n = 0; n < 2; ++n) read << name(results->child(n)) + " / " + results->child(n)->text(QAccessible::Description);
    QCOMPARE(read, (QStringList{"Omar Khaled / 1007", "Omar Khaled / 0102"}));

    QVERIFY(press(results->child(1)));
    RoomPicker* picker = nullptr;
    QTRY_VERIFY((picker = desk.window().findChild<RoomPicker*>()) && picker->isVisible());
    QCOMPARE(desk.state().search.selectedStudent.phone, std::string("0102"));
    QVERIFY2(faults(picker).isEmpty(), qPrintable(faults(picker).join('\n')));
    picker->reject();
  }

  // With the Linux bridge active and a reader listening, which reads around
  // every change it hears of once the program is back in its event loop, the
  // lists, dialogs and item views can be filled, pressed, refilled, closed
  // and destroyed: an interface the reader still holds the id of is either
  // gone or reads its live widget, and views keep their own interfaces.
  // Runs where the bridge is (accessibility_test_on_bus).
  void interfacesDoNotOutliveTheirWidgets() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) QSKIP("no accessibility bridge offscreen");
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    QAccessible::installUpdateHandler(listen);
    eventsRead = 0;
    {
      DeskUnderTest desk(twoOmars);
      auto* field = desk.find<QLineEdit>(QStringLiteral("studentSearch"));
      field->setFocus();
      QTest::keyClicks(field, QStringLiteral("Omar"));
      QAccessibleInterface* results = access(desk.find<QListView>(QStringLiteral("searchResults")));
      QTRY_COMPARE(results->childCount(), 2);
      QVERIFY(results->child(0)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
      field->clear();
      QTest::keyClicks(field, QStringLiteral("Om"));
      QTRY_COMPARE(results->childCount(), 2);

      desk.main().selectPage(4);
      QAccessibleInterface* stage = access(desk.find<QComboBox>(QStringLiteral("stage")));
      for (const char* chosen : {"Third Secondry", "Second Secondry", "First Primary"}) {
        QVERIFY(press(childNamed(stage, qs(stageByDisplayText(chosen)->text()))));
        QTRY_COMPARE(desk.state().registration.stdStage, QString::fromLatin1(chosen));
      }

      AllStudents* screen = openAllStudents(desk);
      auto* table = screen->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
      table->setFocus();
      QAccessibleTableInterface* cells = access(table)->tableInterface();
      QVERIFY(press(cells->cellAt(0, AllStudents::NameColumn)));
      QDialog* dialog = nullptr;
      QTRY_VERIFY((dialog = visibleDialog(desk, QStringLiteral("studentDialog"))));
      QPointer<QDialog> student(dialog);
      dialog->close();
      QTRY_VERIFY(!student);
      QVERIFY(press(cells->cellAt(0, AllStudents::ActionsColumn)->child(0)));
      QTRY_COMPARE(table->model()->rowCount(), 1);
      QPointer<QTableView> gone(table);
      QVERIFY(press(access(screen->findChild<QToolButton*>(QStringLiteral("allStudentsBack")))));
      QTRY_VERIFY(!gone);
    }
    // The reader reads what it heard of last, after the desk is gone.
    QTRY_VERIFY(heard.isEmpty());
    QAccessible::installUpdateHandler(nullptr);
    QVERIFY(eventsRead > 0);
  }

  // Every control on the screens built so far has a name and an action.
  void everyControlCanBeNamedAndOperated() {
    DeskUnderTest desk(twoOmars);
    for (int page = 0; page < DataScreen::pageLabels().size(); ++page) {
      desk.main().selectPage(page);
      QVERIFY2(faults(&desk.window()).isEmpty(), qPrintable(faults(&desk.window()).join('\n')));
    }
    // The dialogs of the main screen.
    desk.main().selectPage(4);
    desk.state().registration.stdStage = QStringLiteral("First Primary");
    QTest::mouseClick(desk.find<QPushButton>(QStringLiteral("selectTeacher")), Qt::LeftButton);
    for (const char* dialogName : {"teacherDialog"}) {
      QDialog* dialog = visibleDialog(desk, QString::fromLatin1(dialogName));
      QVERIFY2(dialog, dialogName);
      QVERIFY2(faults(dialog).isEmpty(), qPrintable(faults(dialog).join('\n')));
      dialog->reject();
    }
    for (const auto& [page, dialogName] : {std::pair{1, "addTeacherDialog"}, std::pair{2, "addSubjectDialog"}}) {
      desk.main().selectPage(page);
      for (QPushButton* add : desk.window().findChildren<QPushButton*>(QStringLiteral("addTile"))) {
        if (add->isVisible()) QTest::mouseClick(add, Qt::LeftButton);
      }
      QDialog* dialog = nullptr;
      QTRY_VERIFY((dialog = visibleDialog(desk, QString::fromLatin1(dialogName))));
      QVERIFY2(faults(dialog).isEmpty(), qPrintable(faults(dialog).join('\n')));
      dialog->reject();
    }
    // All Students and its student dialog.
    AllStudents* screen = openAllStudents(desk);
    QVERIFY2(faults(screen).isEmpty(), qPrintable(faults(screen).join('\n')));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    QVERIFY(press(access(table)->tableInterface()->cellAt(0, AllStudents::NameColumn)));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleDialog(desk, QStringLiteral("studentDialog"))));
    QVERIFY2(faults(dialog).isEmpty(), qPrintable(faults(dialog).join('\n')));
    dialog->reject();
    QVERIFY(press(access(screen->findChild<QToolButton*>(QStringLiteral("allStudentsBack")))));
    QTRY_VERIFY(!desk.window().overlay());

    // The login screen.
    desk.window().openLogin();
    QTRY_VERIFY(desk.find<QLineEdit>(QStringLiteral("signInUsername")));
    QVERIFY2(faults(&desk.window()).isEmpty(), qPrintable(faults(&desk.window()).join('\n')));
  }
};

ORDAVO_SCREEN_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
