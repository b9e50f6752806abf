// A screen reader reading the whole accessibility tree over and over while
// the desk opens dialogs, presses "Add" or closes them, lets them be deleted
// and switches pages: every interface is read after each step and on every
// turn of the waits while a dialog closes. A dialog once deleted leaves no
// interface behind, its items' included. Also run with the bridge active on
// the accessibility bus, while a client walks the tree over the bus
// (accessibility_stress_test_on_bus), and under the address sanitizer
// (accessibility_stress_asan): an interface that outlives its widget shows
// there.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QToolButton>

#include "generated/l10n.h"
#include "generated/stages.h"
#include "screen_fixture.h"
#include "screens/students/all_students.h"
#include "widgets/lazy_tile_grid.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

// Reads one interface whole, as a screen reader asks for it.
int readOne(QAccessibleInterface* i) {
  int sink = 0;
  if (!i || !i->isValid()) return sink;
  sink += int(i->role());
  for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                              QAccessible::Accelerator}) {
    sink += int(i->text(t).size());
  }
  sink += int(i->state().invisible) + int(i->state().focused);
  sink += i->rect().width();
  sink += i->window() != nullptr;
  if (QObject* o = i->object()) sink += int(o->objectName().size());
  if (QAccessibleInterface* p = i->parent()) sink += p->indexOfChild(i);
  for (const auto& [other, relation] : i->relations()) {
    if (other) sink += int(other->text(QAccessible::Name).size()) + int(relation);
  }
  if (QAccessibleActionInterface* a = i->actionInterface()) {
    for (const QString& name : a->actionNames()) {
      sink += int(a->localizedActionDescription(name).size()) + int(a->keyBindingsForAction(name).size());
    }
  }
  if (QAccessibleTextInterface* t = i->textInterface()) {
    const int n = t->characterCount();
    sink += int(t->text(0, n).size()) + t->cursorPosition() + t->selectionCount();
    int start = 0, end = 0;
    sink += int(t->attributes(0, &start, &end).size()) + end;
  }
  if (QAccessibleValueInterface* v = i->valueInterface()) {
    sink += v->currentValue().isValid() + v->maximumValue().isValid();
  }
  if (QAccessibleTableInterface* table = i->tableInterface()) {
    sink += table->rowCount() + table->columnCount() + table->selectedCellCount();
    if (table->rowCount() > 0 && table->columnCount() > 0) {
      sink += int(table->columnDescription(0).size());
      if (QAccessibleInterface* cell = table->cellAt(0, 0)) sink += int(cell->text(QAccessible::Name).size());
    }
    for (QAccessibleInterface* cell : table->selectedCells()) sink += cell != nullptr;
  }
  if (QAccessibleTableCellInterface* cell = i->tableCellInterface()) {
    sink += cell->rowIndex() + cell->columnIndex() + (cell->table() != nullptr);
    for (QAccessibleInterface* header : cell->columnHeaderCells()) sink += int(header->text(QAccessible::Name).size());
  }
  if (QAccessibleImageInterface* image = i->imageInterface()) {
    sink += int(image->imageDescription().size()) + image->imageSize().width();
  }
  return sink;
}

// Walks every interface under `i`, depth first; each is read once.
void walk(QAccessibleInterface* i, QSet<QAccessibleInterface*>& seen, int depth = 0) {
  if (!i || depth > 80 || seen.contains(i)) return;
  seen.insert(i);
  (void)readOne(i);
  const int n = i->childCount();
  for (int k = 0; k < n; ++k) walk(i->child(k), seen, depth + 1);
}

// Every interface of the application: from its root and from each window.
int walkEverything() {
  QSet<QAccessibleInterface*> seen;
  walk(QAccessible::queryAccessibleInterface(qApp), seen);
  for (QWidget* w : QApplication::topLevelWidgets()) walk(QAccessible::queryAccessibleInterface(w), seen);
  return int(seen.size());
}

// The ids of every interface under `top`, registering those not yet known.
QList<QAccessible::Id> idsUnder(QWidget* top) {
  QSet<QAccessibleInterface*> seen;
  walk(QAccessible::queryAccessibleInterface(top), seen);
  QList<QAccessible::Id> ids;
  for (QAccessibleInterface* i : seen) ids << QAccessible::uniqueId(i);
  return ids;
}

// Presses, or toggles what offers a toggle instead (a rail destination).
bool press(QAccessibleInterface* i) {
  QAccessibleActionInterface* a = i ? i->actionInterface() : nullptr;
  if (!a) return false;
  for (const QString& action : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
    if (a->actionNames().contains(action)) {
      a->doAction(action);
      return true;
    }
  }
  return false;
}
bool press(QWidget* w) { return w && press(QAccessible::queryAccessibleInterface(w)); }

void putTeacher(Variables& v, const std::string& name) {
  Teacher t;
  t.name = name;
  t.grades = {"First Primary"};
  t.stageCounts = {{"First Primary", 0}};
  t.sessions = StringList{};
  v.teachers.put(store::Key(name), Value::of(t));
}

// Two students and a teacher, so the tables, lists and dialogs have rows.
void prepare(Variables& v) {
  putTeacher(v, "Mr. Omar");
  for (const char* phone : {"0101", "0102"}) {
    Student s;
    s.name = std::string("Omar ") + phone;
    s.phone = phone;
    s.cardId = std::string("7") + phone;
    s.parrentPhone = "0155";
    s.stage = "First Primary";
    s.branch = "2dby";
    s.teachers = {"Mr. Omar"};
    v.students.put(store::Key(s.phone), Value::of(s));
  }
  v.mainSubjects.add(Value("Math"));
}

}  // namespace

class AccessibilityStressTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DeskUnderTest> desk_;

  QDialog* visibleDialog(const QString& objectName) {
    for (QDialog* d : desk_->window().findChildren<QDialog*>(objectName)) {
      if (d->isVisible()) return d;
    }
    return nullptr;
  }
  // The add tile of the page shown.
  QPushButton* addTile() {
    for (QPushButton* b : desk_->window().findChildren<QPushButton*>(QStringLiteral("addTile"))) {
      if (b->isVisible()) return b;
    }
    return nullptr;
  }
  void showPage(int page) {
    QVERIFY(press(desk_->find<QToolButton>(QStringLiteral("destination ") + DataScreen::pageLabels()[page])));
    QTRY_COMPARE(desk_->main().currentPage(), page);
    QVERIFY(walkEverything() > 0);
  }

  // Opens `dialogName` with `open`, reads it, fills it with `fill`, leaves it
  // by pressing `leave` (an "Add" or a close button), and waits until it is
  // deleted: none of its interfaces may be left.
  void roundTrip(const char* step, const std::function<void()>& open, const QString& dialogName,
                 const std::function<void(QDialog*)>& fill, const QString& leave) {
    open();
    QDialog* dialog = nullptr;
    QTRY_VERIFY2((dialog = visibleDialog(dialogName)), step);
    QPointer<QDialog> alive(dialog);
    QVERIFY2(walkEverything() > 0, step);
    if (fill) fill(dialog);
    QVERIFY2(walkEverything() > 0, step);
    const QList<QAccessible::Id> ids = idsUnder(dialog);
    QVERIFY2(ids.size() > 5, step);
    QWidget* button = dialog->findChild<QWidget*>(leave);
    QVERIFY2(button, qPrintable(QStringLiteral("%1: no %2").arg(step, leave)));
    QVERIFY2(press(button), step);
    // Read while it closes, and after.
    QTRY_VERIFY2((walkEverything(), !alive), step);
    QVERIFY2(walkEverything() > 0, step);
    QStringList left;
    for (QAccessible::Id id : ids) {
      if (QAccessibleInterface* i = QAccessible::accessibleInterface(id)) {
        left << QStringLiteral("%1 '%2'").arg(int(i->role())).arg(i->isValid() ? i->text(QAccessible::Name) : "?");
      }
    }
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1: left behind: %2").arg(step, left.join(", "))));
  }

 private slots:
  void initTestCase() {
    S::load(kAppLocale);
    // On the accessibility bus the bridge turns accessibility on, hears of
    // every change and reads what changed, as it does for a screen reader.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
      QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }
  }
  void init() {
    desk_ = std::make_unique<DeskUnderTest>(prepare);
    QVERIFY(walkEverything() > 0);
  }
  void cleanup() {
    desk_.reset();
    QVERIFY(walkEverything() > 0);
  }

  // The registry dialogs: "Add" stores and closes, the close button closes;
  // each time the dialog is deleted with every interface of it.
  void registryDialogsOpenAddAndClose() {
    for (int round = 0; round < 3; ++round) {
      showPage(1);
      const QString name = QStringLiteral("Teacher %1").arg(round);
      roundTrip(
          "add teacher", [this] { QVERIFY(press(addTile())); }, QStringLiteral("addTeacherDialog"),
          [&name](QDialog* d) {
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("teacherName"));
            field->setFocus();
            QTest::keyClicks(field, name);
            for (QPushButton* tile : d->findChildren<QPushButton*>()) {
              if (tile->objectName().startsWith(QLatin1String("gradeCard ")) ||
                  tile->objectName().startsWith(QLatin1String("subjectCard "))) {
                QVERIFY(press(tile));
                QTRY_VERIFY(tile->accessibleDescription() == QLatin1String("selected"));
                (void)walkEverything();
                break;
              }
            }
          },
          QStringLiteral("addTeacher"));
      QTRY_VERIFY(Variables().teachers.containsKey(store::Key(u8(name))));
      roundTrip("cancel teacher", [this] { QVERIFY(press(addTile())); }, QStringLiteral("addTeacherDialog"), {},
                QStringLiteral("closeDialog"));

      showPage(2);
      const QString subject = QStringLiteral("Subject %1").arg(round);
      roundTrip(
          "add subject", [this] { QVERIFY(press(addTile())); }, QStringLiteral("addSubjectDialog"),
          [&subject](QDialog* d) { QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("subjectName")), subject); },
          QStringLiteral("addSubject"));
      roundTrip("cancel subject", [this] { QVERIFY(press(addTile())); }, QStringLiteral("addSubjectDialog"), {},
                QStringLiteral("closeDialog"));
    }
  }

  // The stock dialogs, with their lists of teachers and stages.
  void stockDialogsOpenAddAndClose() {
    for (int round = 0; round < 2; ++round) {
      for (const auto& [page, dialogName, prefix, addName] :
           {std::tuple{0, "addBookDialog", "book", "addBook"}, std::tuple{5, "addCodeDialog", "code", "addCode"}}) {
        showPage(page);
        const QString title = QStringLiteral("Title %1").arg(round);
        roundTrip(
            dialogName, [this] { QVERIFY(press(addTile())); }, QString::fromLatin1(dialogName),
            [&, prefix = QString::fromLatin1(prefix)](QDialog* d) {
              QTest::keyClicks(d->findChild<QLineEdit*>(prefix + "Title"), title);
              QTest::keyClicks(d->findChild<QLineEdit*>(prefix + "Price"), QStringLiteral("10"));
              QTest::keyClicks(d->findChild<QLineEdit*>(prefix + "Quantity"), QStringLiteral("5"));
              // A stage chosen by pressing its item, as a reader does.
              for (QComboBox* list : d->findChildren<QComboBox*>()) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
                QCOMPARE(a->childCount(), list->count());
                QVERIFY(press(a->child(a->childCount() - 1)));
                QTRY_COMPARE(list->currentIndex(), list->count() - 1);
                (void)walkEverything();
              }
            },
            QString::fromLatin1(addName));
        roundTrip(dialogName, [this] { QVERIFY(press(addTile())); }, QString::fromLatin1(dialogName), {},
                  QStringLiteral("closeDialog"));
      }
    }
    QCOMPARE(Variables().books.length(), 2u);
    QCOMPARE(Variables().onlinecodes.length(), 2u);
  }

  // The Add Student page's teacher choice and lists; All Students with its
  // student dialog, a row deleted and the screen closed; the Rooms page's
  // start dialog and room picker.
  void deskDialogsOpenAndClose() {
    showPage(4);
    QAccessibleInterface* stage = QAccessible::queryAccessibleInterface(desk_->find<QComboBox>(QStringLiteral("stage")));
    for (const char* chosen : {"Third Secondry", "First Primary"}) {
      for (int n = 0; n < stage->childCount(); ++n) {
        if (stage->child(n)->text(QAccessible::Name) == qs(stageByDisplayText(chosen)->text())) {
          QVERIFY(press(stage->child(n)));
        }
      }
      QTRY_COMPARE(desk_->state().registration.stdStage, QString::fromLatin1(chosen));
      QVERIFY(walkEverything() > 0);
    }
    roundTrip("select teacher", [this] { QVERIFY(press(desk_->find<QPushButton>(QStringLiteral("selectTeacher")))); },
              QStringLiteral("teacherDialog"), {}, QStringLiteral("closeTeacherDialog"));

    desk_->window().openAllStudents();
    QPointer<QWidget> screen = desk_->window().overlay();
    QVERIFY(screen);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("allStudentsTable"));
    QVERIFY(walkEverything() > 0);
    roundTrip(
        "student",
        [table] {
          QVERIFY(press(QAccessible::queryAccessibleInterface(table)->tableInterface()->cellAt(0, AllStudents::NameColumn)));
        },
        QStringLiteral("studentDialog"), {}, QStringLiteral("studentDialogClose"));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(table)->tableInterface()->cellAt(0, AllStudents::ActionsColumn);
    QVERIFY(press(row->child(0)));
    QTRY_VERIFY((walkEverything(), table->model()->rowCount() == 1));
    QVERIFY(press(screen->findChild<QToolButton*>(QStringLiteral("allStudentsBack"))));
    QTRY_VERIFY((walkEverything(), !screen));

    showPage(3);
    QVERIFY(press(addTile()));
    QTRY_VERIFY((walkEverything(), Variables().rooms.length() == 1));
    auto startButton = [this]() -> QPushButton* {
      for (QPushButton* b : desk_->window().findChildren<QPushButton*>(QStringLiteral("startSession"))) {
        if (b->isVisible()) return b;
      }
      return nullptr;
    };
    QTRY_VERIFY(startButton());
    roundTrip("start session", [&] { QVERIFY(press(startButton())); }, QStringLiteral("startSessionDialog"),
              [](QDialog* d) {
                for (QComboBox* list : d->findChildren<QComboBox*>()) {
                  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
                  QVERIFY(press(a->child(a->childCount() - 1)));
                  QTRY_COMPARE(list->currentIndex(), list->count() - 1);
                  (void)walkEverything();
                }
              },
              QStringLiteral("cardDialogClose"));

    // The result list refilled as the search changes, then emptied.
    auto* field = desk_->find<QLineEdit>(QStringLiteral("studentSearch"));
    field->setFocus();
    for (const char* typed : {"Omar", "Om", "7010", ""}) {
      field->selectAll();
      if (*typed) {
        QTest::keyClicks(field, QString::fromLatin1(typed));
      } else {
        QTest::keyClick(field, Qt::Key_Backspace);
      }
      QVERIFY(walkEverything() > 0);
    }
    QVERIFY(walkEverything() > 0);
  }
};

ORDAVO_SCREEN_TEST_MAIN(AccessibilityStressTest)
#include "accessibility_stress_test.moc"
