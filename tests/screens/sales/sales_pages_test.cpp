/*
 * Drives the Books and Online Codes pages of a real window with simulated clicks and keys, then
 * checks both what the page shows and what the boxes store. Each test builds a Desk from a seeding
 * function, opens a page, finds widgets by object name, acts on them and reads the records back
 * through Variables. Helpers at the top make the teachers, students and items the tests start
 * from, and several tests rely on those items sharing a default serial. Dialogs close and focus
 * moves through the event loop, so those checks wait, while checks on counts and stored records
 * mostly do not.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <QDirIterator>
#include <QFile>
#include <map>

#include "../../store/test_support.h"
#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "screen_fixture.h"
#include "screens/sales/books_page.h"
#include "screens/sales/online_codes_page.h"
#include "widgets/lazy_tile_grid.h"
#include "widgets/sale_card.h"
#include "widgets/ui_text.h"

using namespace ordavo;
using ordavo::testing::DeskUnderTest;

namespace {

using store::Key;

// Box keys of the two items prepare() stores: title, teacher and stage joined by slashes, the same
// three parts item() gives to compositeKey. The spelling of the stage is part of the key, so it
// must match the stage passed to item() letter for letter.
const std::string kAlgebra = "Algebra/Mr. Hany/First Secondry";
const std::string kPhysics = "Physics/Mr. Hany/Third Secondry";

// The name also serves as the box key wherever a teacher is stored here, so the two must be kept
// equal.
Teacher teacher(const std::string& name) {
  Teacher t;
  t.name = name;
  t.subjects = "[Math]";
  t.sessions = StringList{};
  return t;
}

// The parent's number is the phone with its first three characters replaced by 012: "01000000001"
// gives "01200000001". A phone shorter than three characters would make substr throw; the short
// phone "1008" used further down is long enough and gives "0128".
Student student(const std::string& name, const std::string& phone, const std::string& cardId) {
  Student s;
  s.name = name;
  s.phone = phone;
  s.parrentPhone = "012" + phone.substr(3);
  s.stage = "First Secondry";
  s.cardId = cardId;
  s.school = Value(std::string());
  s.delayed = false;
  s.delayedAmount = "0";
  return s;
}

// Builds a Book or an OnlineCode from the same arguments. Counts are strings and go in exactly as
// given, so a test can seed "10" or "9.0" and later tell an untouched record from one a sale has
// rewritten. The default serial is the added date and time run together: 05-03-2025 and 9-5-3 give
// "05032025953". Items made without a serial therefore share one, which the batch choice tests
// need.
template <class Item>
Item item(const std::string& title, const std::string& stage, const std::string& quantity,
          const std::string& remaining, const std::string& sold, const std::string& serial = "05032025953") {
  Item i;
  i.name = compositeKey(title, "Mr. Hany", stage);
  i.stage = stage;
  i.teacher = teacher("Mr. Hany");
  i.price = "120";
  i.sold = sold;
  i.addedDate = "05-03-2025";
  i.quantity = quantity;
  i.remaining = remaining;
  // The two types differ in their fields: a Book takes its time and serial as Value and has a
  // share for the center, an OnlineCode takes plain strings. The branch must be if constexpr,
  // because only the branch that fits Item is then compiled.
  if constexpr (std::is_same_v<Item, Book>) {
    i.addedTime = Value("9-5-3");
    i.serial = Value(serial);
    i.centerPercentage = "20";
  } else {
    i.addedTime = "9-5-3";
    i.serial = serial;
  }
  return i;
}

// One teacher, two students, a book and a batch of ten each.
void prepare(Variables& v) {
  v.teachers.put(Key("Mr. Hany"), Value::of(teacher("Mr. Hany")));
  // Students are keyed by phone, not by card id. Their card ids 1007 and 1008 are what the tests
  // type into the search field.
  for (const Student& s : {student("Omar Khaled", "01000000001", "1007"), student("Mona Adel", "01000000002", "1008")})
    v.students.put(Key(s.phone), Value::of(s));
  // Ten left and none sold, written without decimals. After one sale the same fields read "9.0"
  // and "1.0".
  v.books.put(Key(kAlgebra), Value::of(item<Book>("Algebra", "First Secondry", "10", "10", "0")));
  v.onlinecodes.put(Key(kPhysics), Value::of(item<OnlineCode>("Physics", "Third Secondry", "10", "10", "0")));
}

// Wraps the window under test with shortcuts to its pages, cards, dialogs and stored records. The
// seeding function goes to the base class; without one the desk starts from prepare().
class Desk : public DeskUnderTest {
 public:
  explicit Desk(const std::function<void(Variables&)>& p = prepare) : DeskUnderTest(p) {}

  // Switches page by clicking its navigation button, as a user would. The text is the English
  // object name, such as "Books" or "Online Codes", whatever language the page displays.
  void show(const QString& page) {
    QTest::mouseClick(find<QToolButton>(QStringLiteral("destination ") + page), Qt::LeftButton);
  }
  BooksPage* books() { return find<BooksPage>(QStringLiteral("page Books")); }
  OnlineCodesPage* codes() { return find<OnlineCodesPage>(QStringLiteral("page Online Codes")); }
  // Looks the card up anew on each call. Tests call it again after a sale, an edit or scrolling
  // instead of keeping an old pointer; it gives null for an item that has no tile at the moment.
  SaleCard* bookCard(int i = 0) { return books()->cardAt(i); }
  SaleCard* codeCard(int i = 0) { return codes()->cardAt(i); }
  // The dialog of that name that shows; a closed one lingers until the
  // event loop deletes it.
  QDialog* dialog(const QString& name) {
    // Several dialogs of one name can exist at once, so every match is looked at and hidden ones
    // are skipped; a plain find could return a closed one.
    for (QDialog* d : window().findChildren<QDialog*>(name)) {
      if (d->isVisible()) return d;
    }
    // Null is a normal answer: the tests use it to prove that a dialog did not open or has closed.
    return nullptr;
  }
  // A hidden bar reads as empty text, so a message left in it from an earlier step does not count
  // as shown.
  QString message() { return window().messageBar().isVisible() ? window().messageBar().text() : QString(); }
  // Reads through a new Variables object, so the result is what the box holds and not what the
  // page displays. It returns a copy that later changes do not touch, which lets a test keep a
  // "before" record. A key without a record gives a default Book with no buyers.
  Book storedBook(const std::string& key = kAlgebra) {
    const Book* b = Variables().books.get(Key(key)).record<Book>();
    return b ? *b : Book{};
  }
  OnlineCode storedCode(const std::string& key = kPhysics) {
    const OnlineCode* c = Variables().onlinecodes.get(Key(key)).record<OnlineCode>();
    return c ? *c : OnlineCode{};
  }
  // The card must not be null and must have a label of this name, since the result of findChild is
  // used directly.
  QString remainingOf(SaleCard* card) { return card->findChild<QLabel*>(QStringLiteral("remaining"))->text(); }
  QString soldOf(SaleCard* card) { return card->findChild<QLabel*>(QStringLiteral("sold"))->text(); }
  // Picks an entry as a user would. The value is compared with the item data, not with the visible
  // text. Setting the index from code does not emit activated, which Qt keeps for user actions, so
  // it is emitted by hand for code that listens to it. If the value is absent, QVERIFY2 records
  // the failure and leaves this helper only; the calling test goes on.
  static void choose(QComboBox* list, const QString& value) {
    const int i = list->findData(value);
    QVERIFY2(i >= 0, qPrintable(value));
    list->setCurrentIndex(i);
    emit list->activated(i);
  }
};

// Book cards are expected to show the Arabic word for what remains, so the text comes from that
// catalogue. The code cards are compared with the English "Remaining : " instead.
QString remainingLine(const QString& count) {
  return qs(S::catalogueText(Language::Arabic, S::Key::remaining)) + QStringLiteral(" : ") + count;
}

}  // namespace

// Qt Test calls each private slot as one test. Every slot creates its own Desk and seeds what it
// needs, so no test builds on records another one left in its desk.
class SalesPagesTest : public QObject {
  Q_OBJECT
 private slots:
  void emptyBoxesShowOnlyTheAddTile() {
    // The seeding function puts nothing in, so both boxes start empty.
    Desk desk([](Variables&) {});
    for (const QString& page : {QStringLiteral("Books"), QStringLiteral("Online Codes")}) {
      desk.show(page);
      auto* grid = desk.find<QWidget>(QStringLiteral("page ") + page)->findChild<LazyTileGrid*>();
      // The add tile counts as a cell: no items plus the add tile make 1. Later counts follow the
      // same sum.
      QCOMPARE(grid->cellCount(), 1);
      QVERIFY(grid->addTile()->isVisible());
    }
    QCOMPARE(desk.books()->grid()->addTile()->accessibleName(), qs(S::current().addBook()));
    QCOMPARE(desk.codes()->grid()->addTile()->accessibleName(), qs(S::current().addCode()));
  }

  // A card id typed or scanned and Enter sells at once; the tile shows the
  // new counts straight away.
  void aScannedCardIdAndEnterSellsACopy() {
    Desk desk;
    desk.show(QStringLiteral("Books"));
    SaleCard* card = desk.bookCard();
    QVERIFY(card);
    QCOMPARE(desk.remainingOf(card), remainingLine(QStringLiteral("10")));
    QCOMPARE(desk.soldOf(card), QStringLiteral("0"));
    // Nothing is sold yet, so there is nothing to take back; the button becomes enabled after the
    // sale below.
    QVERIFY(!card->returnButton()->isEnabled());

    QTest::mouseClick(card->sellButton(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("sellDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), qs(S::current().studentData()));
    // Focus arrives through the event loop, hence the waiting compare. The keys then go to
    // whatever widget has focus, which proves that a scanner can type without a click on the field
    // first.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1007"));
    auto* result = dialog->findChild<QPushButton*>(QStringLiteral("buyerResult"));
    // The match appears while typing, before Enter is pressed, and is already there when keyClicks
    // returns.
    QVERIFY(result);
    QCOMPARE(result->text(), QStringLiteral("Omar Khaled"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("sellDialog")));

    card = desk.bookCard();
    // The sale works out new numbers and writes them with a decimal: 10 - 1 is stored as "9.0" and
    // 0 + 1 as "1.0".
    QCOMPARE(desk.remainingOf(card), remainingLine(QStringLiteral("9.0")));
    QCOMPARE(desk.soldOf(card), QStringLiteral("1.0"));
    QVERIFY(card->returnButton()->isEnabled());
    const Book b = desk.storedBook();
    QCOMPARE(b.buyers.size(), std::size_t(1));
    // Each buyer is a pair: a time and date stamp first, then the student's record. The scanned id
    // must have brought in the whole student.
    QCOMPARE(b.buyers[0].second.cardId, std::string("1007"));
    // A sale also leaves an entry in the total box, under the current date as a day, month and
    // year string.
    QVERIFY(Variables().total.find(Key(Clock::dayMonthYear(QDateTime::currentDateTime()).toStdString())));
  }

  // The typed text is compared as it stands, without trimming, so "1007 " does not match card id
  // "1007". The sale is refused, the dialog stays open for another try, and the text is kept for
  // the next time it opens.
  void aCardIdWithAnExtraSpaceFindsNobody() {
    Desk desk;
    desk.show(QStringLiteral("Books"));
    QTest::mouseClick(desk.bookCard()->sellButton(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("sellDialog"));
    QVERIFY(dialog);
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
    QTest::keyClicks(search, QStringLiteral("1007 "));
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("buyerResult")));
    QTest::keyClick(search, Qt::Key_Return);
    // The two spaces are correct: one is the space typed after 1007, the other comes from the
    // message itself.
    QCOMPARE(desk.message(), QStringLiteral("1007  Not Activated!"));
    QCOMPARE(desk.window().messageBar().kind(), MessageBar::Kind::Failure);
    QVERIFY(desk.dialog(QStringLiteral("sellDialog")));
    // Still "0" and not "0.0", so the record was not rewritten by a sale.
    QCOMPARE(desk.storedBook().sold, std::string("0"));

    // Escape closes; opened again the field shows what was left, selected,
    // so the next scan replaces it.
    QTest::keyClick(search, Qt::Key_Escape);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("sellDialog")));
    QTest::mouseClick(desk.bookCard()->sellButton(), Qt::LeftButton);
    dialog = desk.dialog(QStringLiteral("sellDialog"));
    QVERIFY(dialog);
    search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
    QCOMPARE(search->text(), QStringLiteral("1007 "));
    QVERIFY(search->hasSelectedText());
    // Typing replaces the selected text. Without the selection the field would hold "1007 1008"
    // and find nobody.
    QTest::keyClicks(search, QStringLiteral("1008"));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("sellDialog")));
    QCOMPARE(desk.storedBook().buyers.at(0).second.name, std::string("Mona Adel"));
  }

  // Someone who is not a stored student buys by phone number alone. The number is recorded both as
  // phone and as card id of the buyer, and no student is added to the box.
  void aWalkInBuyerIsSoldToByTheTypedNumber() {
    Desk desk;
    desk.show(QStringLiteral("Books"));
    QTest::mouseClick(desk.bookCard()->sellButton(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("sellDialog"));
    QVERIFY(dialog);
    Desk::choose(dialog->findChild<QComboBox*>(QStringLiteral("buyerCategory")), QStringLiteral("Not Center Student"));
    auto* phone = dialog->findChild<QLineEdit*>(QStringLiteral("buyerPhone"));
    QTRY_COMPARE(QApplication::focusWidget(), phone);
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("walkInBuyer"));
    // There is no number yet, so the button cannot sell. Once digits are typed it carries them as
    // its text and becomes the button to press.
    QVERIFY(!button->isEnabled());
    QTest::keyClicks(phone, QStringLiteral("01155555555"));
    QCOMPARE(button->text(), QStringLiteral("01155555555"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("sellDialog")));
    const Book b = desk.storedBook();
    QCOMPARE(b.buyers.at(0).second.phone, std::string("01155555555"));
    QCOMPARE(b.buyers.at(0).second.cardId, std::string("01155555555"));
    // Still the two students from prepare(): the walk-in exists only in the book's list of buyers.
    QCOMPARE(Variables().students.length(), std::size_t(2));
  }

  void aCardWithNothingLeftIsGreyedAndItsButtonsOpenNothing() {
    Desk desk([](Variables& v) {
      // prepare() must run first. The put below uses the same key and replaces its book of ten
      // with one that has nothing left and nothing sold, so both buttons have a reason to be
      // disabled.
      prepare(v);
      v.books.put(Key(kAlgebra), Value::of(item<Book>("Algebra", "First Secondry", "0", "0", "0")));
    });
    desk.show(QStringLiteral("Books"));
    SaleCard* card = desk.bookCard();
    QVERIFY(card->greyed());
    QVERIFY(!card->sellButton()->isEnabled());
    QVERIFY(!card->returnButton()->isEnabled());
    // Both clicks land on disabled buttons and must have no effect.
    QTest::mouseClick(card->sellButton(), Qt::LeftButton);
    QTest::mouseClick(card->returnButton(), Qt::LeftButton);
    QVERIFY(!desk.dialog(QStringLiteral("sellDialog")));
    QVERIFY(!desk.dialog(QStringLiteral("returnDialog")));
  }

  // A return needs a student who is found and who is among the buyers of this book. The three
  // searches cover nobody found, found but not a buyer, and a real buyer, and only the last
  // changes the record.
  void takingBackFromSomeoneWhoBoughtNothingIsRefusedInRed() {
    Desk desk([](Variables& v) {
      prepare(v);
      // One of ten copies is already sold, so the counts agree with the single buyer added below
      // and the return button is enabled.
      Book b = item<Book>("Algebra", "First Secondry", "9.0", "9.0", "1.0");
      b.buyers.emplace_back("9-5-3/05-03-2025", student("Omar Khaled", "01000000001", "1007"));
      v.books.put(Key(kAlgebra), Value::of(b));
    });
    desk.show(QStringLiteral("Books"));
    // A full copy of the record, so that the comparison after the refusal covers the buyers as
    // well as the counts.
    const Book before = desk.storedBook();
    QTest::mouseClick(desk.bookCard()->returnButton(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("returnDialog"));
    QVERIFY(dialog);
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
    // Nobody found: a return does nothing, and says nothing.
    QTest::keyClicks(search, QStringLiteral("9999"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(desk.message(), QString());
    // keyClicks adds to what is there; without clearing, the field would hold "99991008".
    search->clear();
    QTest::keyClicks(search, QStringLiteral("1008"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(desk.message(), QStringLiteral("1008 bought no copy of this book"));
    QVERIFY(desk.storedBook() == before);

    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("1007"));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("returnDialog")));
    // The return undoes the sale in both counts: 9.0 + 1 gives "10.0" and 1.0 - 1 gives "0.0".
    QCOMPARE(desk.remainingOf(desk.bookCard()), remainingLine(QStringLiteral("10.0")));
    QCOMPARE(desk.soldOf(desk.bookCard()), QStringLiteral("0.0"));
  }

  // The add dialog keeps the share, teacher and stage for the next book and
  // empties the rest; a price that is not a number is refused there.
  void addingABookKeepsTheShareTeacherAndStage() {
    // Only a teacher is seeded, so the book count starts at 0 and any stored book must come from
    // the dialog.
    Desk desk([](Variables& v) { v.teachers.put(Key("Mr. Hany"), Value::of(teacher("Mr. Hany"))); });
    desk.show(QStringLiteral("Books"));
    QTest::mouseClick(desk.books()->grid()->addTile(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("addBookDialog"));
    QVERIFY(dialog);
    // The lambda holds dialog by reference. When dialog is later set to the reopened one, field()
    // searches the new dialog without being defined again.
    auto field = [&](const char* name) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    QCOMPARE(field("centerPercentage")->text(), QStringLiteral("0"));
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("teacherList"))->currentText(), QStringLiteral("Mr. Hany"));
    QTest::keyClicks(field("bookTitle"), QStringLiteral("Algebra"));
    // The field accepts the letter; the price is judged only when the book is added.
    QTest::keyClicks(field("bookPrice"), QStringLiteral("12a"));
    QTest::keyClicks(field("bookQuantity"), QStringLiteral("10"));
    // The share starts as "0", so it is emptied first to keep that digit out of the "20" typed
    // next.
    field("centerPercentage")->clear();
    QTest::keyClicks(field("centerPercentage"), QStringLiteral("20"));
    const QString second = qs(S::catalogueText(Language::Arabic, S::Key::SecondPrimary));
    Desk::choose(dialog->findChild<QComboBox*>(QStringLiteral("stageList")), second);

    auto* add = dialog->findChild<QPushButton*>(QStringLiteral("addBook"));
    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(desk.message().startsWith(QStringLiteral("Enter Valid Number")));
    QVERIFY(desk.dialog(QStringLiteral("addBookDialog")));
    // The refusal comes before anything is stored, and the dialog stays open with its fields as
    // typed.
    QCOMPARE(Variables().books.length(), std::size_t(0));

    // The clear button empties its own field only.
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("clear bookPrice")), Qt::LeftButton);
    QCOMPARE(field("bookPrice")->text(), QString());
    QCOMPARE(field("bookTitle")->text(), QStringLiteral("Algebra"));
    QTest::keyClicks(field("bookPrice"), QStringLiteral("120"));
    QTest::keyClick(field("bookPrice"), Qt::Key_Return);  // Enter adds
    QTRY_VERIFY(!desk.dialog(QStringLiteral("addBookDialog")));

    // The key is built from title, teacher and stage, so the book is found only if all three were
    // saved as entered. A miss would give a default Book, and the stage check below would fail.
    const Book b = desk.storedBook(compositeKey("Algebra", "Mr. Hany", u8(second)));
    QCOMPARE(qs(b.stage), second);
    QCOMPARE(b.centerPercentage, std::string("20"));
    // One book plus the add tile.
    QCOMPARE(desk.books()->grid()->cellCount(), 2);

    QTest::mouseClick(desk.books()->grid()->addTile(), Qt::LeftButton);
    dialog = desk.dialog(QStringLiteral("addBookDialog"));
    QVERIFY(dialog);
    QCOMPARE(field("bookTitle")->text(), QString());
    QCOMPARE(field("bookPrice")->text(), QString());
    QCOMPARE(field("bookQuantity")->text(), QString());
    QCOMPARE(field("centerPercentage")->text(), QStringLiteral("20"));
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("teacherList"))->currentText(), QStringLiteral("Mr. Hany"));
    QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("stageList"))->currentData().toString(), second);
    // Tab goes from field to field, past the clear buttons.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // A widget gets the application's focus only in an active window, which is why the window is
    // waited for first.
    field("bookTitle")->setFocus();
    QTest::keyClick(field("bookTitle"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field("bookPrice"));
  }

  // An edit whose teacher is gone leaves the book as it was; a good edit
  // shows at once, the remaining count set to the quantity typed.
  void editingABook() {
    Desk desk([](Variables& v) {
      prepare(v);
      // Seven left and three sold, matched by the three buyers below. Their stamps are one second
      // apart, so they stay distinct although the student is the same.
      Book b = item<Book>("Algebra", "First Secondry", "7.0", "7.0", "3.0");
      for (const char* stamp : {"1-0-0/05-03-2025", "1-0-1/05-03-2025", "1-0-2/05-03-2025"})
        b.buyers.emplace_back(stamp, student("Omar Khaled", "01000000001", "1007"));
      v.books.put(Key(kAlgebra), Value::of(b));
    });
    desk.show(QStringLiteral("Books"));
    QTest::mouseClick(desk.bookCard()->editButton(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("editBookDialog"));
    QVERIFY(dialog);
    auto* quantity = dialog->findChild<QLineEdit*>(QStringLiteral("editQuantity"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("editTitle"))->text(), QStringLiteral("Algebra"));
    QCOMPARE(quantity->text(), QStringLiteral("7.0"));
    quantity->clear();
    QTest::keyClicks(quantity, QStringLiteral("10"));

    const Book before = desk.storedBook();
    // The teacher disappears while the dialog is open, so this shows that the teacher is looked up
    // when saving and not only when the dialog opens.
    Variables().teachers.deleteKey(Key("Mr. Hany"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveEdit")), Qt::LeftButton);
    QCOMPARE(desk.message(), QStringLiteral("Mr. Hany is not a stored teacher"));
    QVERIFY(desk.storedBook() == before);
    QVERIFY(desk.dialog(QStringLiteral("editBookDialog")));

    // With the teacher back, the same dialog saves with the 10 typed earlier; the failed attempt
    // did not lose the input.
    Variables().teachers.put(Key("Mr. Hany"), Value::of(teacher("Mr. Hany")));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveEdit")), Qt::LeftButton);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("editBookDialog")));
    // The remaining count becomes the typed "10" as it stands. The sold count and the three buyers
    // carry over, so an edit must not reset them.
    QCOMPARE(desk.remainingOf(desk.bookCard()), remainingLine(QStringLiteral("10")));
    QCOMPARE(desk.soldOf(desk.bookCard()), QStringLiteral("3.0"));
    QCOMPARE(desk.storedBook().buyers.size(), std::size_t(3));

    // Deleting takes the tile away at once.
    QTest::mouseClick(desk.bookCard()->deleteButton(), Qt::LeftButton);
    // The book is gone right after the click, with no dialog to confirm, and only the add tile is
    // left in the grid.
    QCOMPARE(Variables().books.length(), std::size_t(0));
    QCOMPARE(desk.books()->grid()->cellCount(), 1);
  }

  // The tiles follow what the services store while the page shows, whoever
  // asked for it: a copy sold elsewhere counts on its tile at once.
  void theTilesFollowTheServices() {
    Desk desk;
    desk.show(QStringLiteral("Books"));
    // Takes the place of message sending and does nothing, not even call its Done argument, so the
    // sale sends nothing out and its counts must not wait for an answer.
    const MessageSend quiet = [](const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, Gateway::Done) {};
    // The sale goes through a separate Sales object and not through the page, so the page can
    // learn of it only from the stored change.
    Sales(quiet).sellBook(kAlgebra, student("Omar Khaled", "01000000001", "1007"));
    // A plain compare without waiting: the tile must be up to date as soon as sellBook returns.
    QCOMPARE(desk.remainingOf(desk.bookCard()), remainingLine(QStringLiteral("9.0")));
    QCOMPARE(desk.soldOf(desk.bookCard()), QStringLiteral("1.0"));
  }

  // The code page uses the same kind of card and the same sell dialog name as the books, but with
  // English texts and a serial line. This sale also takes the other route: search by phone, then
  // click the result instead of pressing Enter.
  void theCodeCardSellsWithItsOwnTexts() {
    Desk desk;
    desk.show(QStringLiteral("Online Codes"));
    SaleCard* card = desk.codeCard();
    QCOMPARE(desk.remainingOf(card), QStringLiteral("Remaining : 10"));
    QVERIFY(card->findChild<QLabel*>(QStringLiteral("lastLines"))->text().endsWith(QStringLiteral("Serial : 05032025953")));
    QTest::mouseClick(card->sellButton(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("sellDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Student Data"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch")), QStringLiteral("01000000002"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("buyerResult")), Qt::LeftButton);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("sellDialog")));
    QCOMPARE(desk.remainingOf(desk.codeCard()), QStringLiteral("Remaining : 9.0"));
    // The search was by phone, yet the stored buyer has Mona's card id, so the whole student was
    // recorded.
    QCOMPARE(desk.storedCode().buyers.at(0).second.cardId, std::string("1008"));
  }

  // Enter in the serial field has three outcomes here: an unknown serial and a sold-out one give a
  // message, and a serial shared by two batches asks which one is meant before the sale dialog
  // opens.
  void theSerialFieldSellsOrSaysWhy() {
    Desk desk([](Variables& v) {
      prepare(v);
      // Added in the same second as Physics: the same serial, none left.
      v.onlinecodes.put(Key("Chemistry/Mr. Hany/Third Secondry"),
                        Value::of(item<OnlineCode>("Chemistry", "Third Secondry", "0", "0", "5.0")));
      v.onlinecodes.put(Key("Biology/Mr. Hany/Third Secondry"),
                        Value::of(item<OnlineCode>("Biology", "Third Secondry", "0", "0", "5.0", "0603202510")));
    });
    desk.show(QStringLiteral("Online Codes"));
    auto* serial = desk.find<QLineEdit>(QStringLiteral("serialField"));
    QVERIFY(serial);

    QTest::keyClicks(serial, QStringLiteral("123"));
    QTest::keyClick(serial, Qt::Key_Return);
    QCOMPARE(desk.message(), QStringLiteral("Code Not Found!"));
    // The field empties itself after each try. The next keyClicks depends on this, since it adds
    // to whatever text is left.
    QCOMPARE(serial->text(), QString());

    // Only Biology has this serial and it has none left, so there is nothing to choose and no
    // dialog opens.
    QTest::keyClicks(serial, QStringLiteral("0603202510"));
    QTest::keyClick(serial, Qt::Key_Return);
    QCOMPARE(desk.message(), QStringLiteral("No Remainig in this code!"));
    QVERIFY(!desk.dialog(QStringLiteral("saleBySerialDialog")));

    // Two batches with this serial (stored before serials were unique): the
    // desk is asked which, the sold-out one shown but not to be chosen and
    // the one with codes left holding the keys; then it is named in the
    // sale dialog.
    QTest::keyClicks(serial, QStringLiteral("05032025953"));
    QTest::keyClick(serial, Qt::Key_Return);
    QDialog* which = desk.dialog(QStringLiteral("batchChoiceDialog"));
    QVERIFY(which);
    QVERIFY(!desk.dialog(QStringLiteral("saleBySerialDialog")));
    const auto choices = which->findChildren<QPushButton*>(QStringLiteral("batchChoice"));
    QCOMPARE(choices.size(), 2);
    // Chemistry comes before Physics although it was stored later; the choices appear in the order
    // of their keys.
    QVERIFY(choices[0]->text().startsWith(QStringLiteral("Chemistry")));
    QVERIFY(!choices[0]->isEnabled());
    QVERIFY(choices[1]->text().startsWith(QStringLiteral("Physics")));
    // Focus skips the disabled first choice and lands on the first one that can be sold, so Enter
    // alone is enough.
    QTRY_COMPARE(QApplication::focusWidget(), choices[1]);
    QTest::keyClick(choices[1], Qt::Key_Return);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("batchChoiceDialog")));
    QDialog* dialog = desk.dialog(QStringLiteral("saleBySerialDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("saleItem"))->text().startsWith(QStringLiteral("Physics")));
    QCOMPARE(serial->text(), QString());
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
    QTRY_COMPARE(QApplication::focusWidget(), search);
    QTest::keyClicks(search, QStringLiteral("1007"));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("saleBySerialDialog")));
    QCOMPARE(desk.storedCode().sold, std::string("1.0"));
    // The search field is shared with the Rooms page and keeps its text.
    QCOMPARE(desk.state().search.text, QStringLiteral("1007"));
    QCOMPARE(desk.state().search.selectedStudent.cardId, std::string("1007"));
  }

  // A batch line too long for the choice at 1366x768 gives way in its
  // middle: every button lies inside the dialog, its start and end show,
  // and the whole line stays its accessible name.
  void aLongBatchLineFitsTheChoice() {
    Desk desk([](Variables& v) {
      prepare(v);
      // The title has 152 characters. The item takes the default serial and so shares it with
      // Physics, which is what makes the choice dialog open.
      const std::string title = "A " + std::string(150, 'L');
      v.onlinecodes.put(Key(compositeKey(title, "Mr. Hany", "Third Secondry")),
                        Value::of(item<OnlineCode>(title, "Third Secondry", "4", "4", "0")));
    });
    // The size is set before the page and the dialog open, so both are laid out for it.
    desk.window().resize(1366, 768);
    desk.show(QStringLiteral("Online Codes"));
    auto* serial = desk.find<QLineEdit>(QStringLiteral("serialField"));
    QTest::keyClicks(serial, QStringLiteral("05032025953"));
    QTest::keyClick(serial, Qt::Key_Return);
    QDialog* which = desk.dialog(QStringLiteral("batchChoiceDialog"));
    QVERIFY(which);
    const auto choices = which->findChildren<QPushButton*>(QStringLiteral("batchChoice"));
    QCOMPARE(choices.size(), 2);
    auto* list = which->findChild<QScrollArea*>();
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible() && !list->horizontalScrollBar()->isVisible());
    // When the content is exactly as wide as the visible area, no button can reach past its right
    // edge. The layout settles through the event loop, hence the waiting checks.
    QTRY_COMPARE(list->widget()->width(), list->viewport()->width());
    QPushButton* longest = nullptr;
    for (QPushButton* b : choices) {
      // The accessible name keeps the whole line, so it identifies the button even when its text
      // is shortened.
      if (b->accessibleName().startsWith(QStringLiteral("A LLL"))) longest = b;
      // The button's rectangle is moved into the coordinates of the visible area, so contains()
      // checks all four edges.
      const QRect inView(b->mapTo(list->viewport(), QPoint(0, 0)), b->size());
      QVERIFY2(list->viewport()->rect().contains(inView), qPrintable(b->accessibleName()));
      QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) <= b->width());
    }
    QVERIFY(longest);
    QTRY_VERIFY(longest->text().size() < longest->accessibleName().size());
    QVERIFY(longest->text().startsWith(QStringLiteral("A LLL")));
    // The last six characters of the full line must survive, which they do only if the cut is in
    // the middle and not at the end.
    QVERIFY(longest->text().endsWith(longest->accessibleName().right(6)));
  }

  // Two batches with codes left share a serial: the desk picks the second
  // from the keyboard and that one is sold, the other untouched.
  void aSharedSerialAsksWhichBatchIsSold() {
    // Both batches have codes left, Physics ten and Chemistry four, so neither choice is disabled
    // and focus starts on the first.
    Desk desk([](Variables& v) {
      prepare(v);
      v.onlinecodes.put(Key("Chemistry/Mr. Hany/Third Secondry"),
                        Value::of(item<OnlineCode>("Chemistry", "Third Secondry", "4", "4", "0")));
    });
    desk.show(QStringLiteral("Online Codes"));
    auto* serial = desk.find<QLineEdit>(QStringLiteral("serialField"));
    QTest::keyClicks(serial, QStringLiteral("05032025953"));
    QTest::keyClick(serial, Qt::Key_Return);
    QDialog* which = desk.dialog(QStringLiteral("batchChoiceDialog"));
    QVERIFY(which);
    const auto choices = which->findChildren<QPushButton*>(QStringLiteral("batchChoice"));
    QCOMPARE(choices.size(), 2);
    for (QPushButton* b : choices) {
      QVERIFY(b->isEnabled());
      QVERIFY(!b->accessibleName().isEmpty());
    }
    QTRY_COMPARE(QApplication::focusWidget(), choices[0]);
    // Tab moves from Chemistry to Physics. The batch that is not the default is chosen on purpose,
    // so that selling the wrong one would be noticed.
    QTest::keyClick(choices[0], Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), choices[1]);
    QTest::keyClick(choices[1], Qt::Key_Return);
    QDialog* dialog = nullptr;
    // The assignment is inside the waiting macro and runs again on each try, so dialog holds the
    // visible dialog once the wait ends.
    QTRY_VERIFY((dialog = desk.dialog(QStringLiteral("saleBySerialDialog"))));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("saleItem"))->text().startsWith(QStringLiteral("Physics")));
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
    QTRY_COMPARE(QApplication::focusWidget(), search);
    QTest::keyClicks(search, QStringLiteral("1008"));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("saleBySerialDialog")));
    QCOMPARE(desk.storedCode().sold, std::string("1.0"));
    // Chemistry still reads "0", so its record was not touched by the sale.
    QCOMPARE(desk.storedCode("Chemistry/Mr. Hany/Third Secondry").sold, std::string("0"));
  }

  // The buyer's card id is looked up first, then the phone: a phone equal to
  // another student's card id finds the student with that card id, wherever
  // each stands in the box.
  void theBuyerIsFoundByCardIdBeforePhone() {
    Desk desk([](Variables& v) {
      prepare(v);
      // Key "0100..." sorts first; its phone is Mona's card id.
      v.students.put(Key("01000000000"), Value::of(student("Hassan Ali", "1008", "1500")));
    });
    desk.show(QStringLiteral("Books"));
    QTest::mouseClick(desk.bookCard()->sellButton(), Qt::LeftButton);
    QDialog* dialog = desk.dialog(QStringLiteral("sellDialog"));
    QVERIFY(dialog);
    auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
    // Hassan has phone 1008 and stands before Mona in the box. A single pass that accepted either
    // field would stop at him; looking through all card ids first finds Mona.
    QTest::keyClicks(search, QStringLiteral("1008"));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(!desk.dialog(QStringLiteral("sellDialog")));
    QCOMPARE(desk.storedBook().buyers.at(0).second.name, std::string("Mona Adel"));
  }

  // Three hundred records: a page keeps only the tiles in view, scrolls to
  // the add tile, and a title too long for its tile is shortened.
  void threeHundredItemsKeepAFewTiles() {
    Desk desk([](Variables& v) {
      prepare(v);
      std::vector<std::pair<Key, Value>> books;
      for (int i = 0; i < 300; ++i) {
        // The numbers run from 1000 to 1299, all with four digits, so sorting by text gives the
        // same order as sorting by number. The first title starts with "A " and sorts before
        // "Algebra", which puts the long one on card 0.
        const std::string title = (i == 0 ? "A " + std::string(120, 'L') : "Book ") + std::to_string(1000 + i);
        books.emplace_back(Key(compositeKey(title, "Mr. Hany", "First Secondry")),
                           Value::of(item<Book>(title, "First Secondry", "10", "10", "0")));
      }
      v.books.putAll(std::move(books));
    });
    desk.window().resize(1366, 768);
    desk.show(QStringLiteral("Books"));
    LazyTileGrid* grid = desk.books()->grid();
    // 300 books from the loop, Algebra from prepare() and the add tile make 302.
    QCOMPARE(grid->cellCount(), 302);
    // The grid counts every item as a cell but makes tiles only around the view, so the number of
    // tiles stays small however many books there are.
    QVERIFY2(grid->tilesMade() <= 15, qPrintable(QString::number(grid->tilesMade())));

    auto* longTitle = desk.bookCard(0)->findChild<ElidedLabel*>(QStringLiteral("title"));
    QVERIFY(longTitle->fullText().startsWith(QStringLiteral("A LLL")));
    // Shortened with an ellipsis ("…", or "..." where the font has none).
    QTRY_VERIFY(longTitle->text().endsWith(QChar(0x2026)) || longTitle->text().endsWith(QStringLiteral("...")));
    QVERIFY(longTitle->text().size() < longTitle->fullText().size());
    QCOMPARE(longTitle->accessibleName(), longTitle->fullText());
    for (int i = 0; i < 3; ++i) {
      SaleCard* card = desk.bookCard(i);
      QVERIFY(card);
      // The whole tile shows: its last line is inside it.
      auto* last = card->findChild<QLabel*>(QStringLiteral("lastLines"));
      QVERIFY(last->geometry().bottom() <= card->height());
      QVERIFY(card->sellButton()->geometry().bottom() <= card->height());
    }

    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QVERIFY(grid->addTile()->isVisible());
    // The 301 books have indexes 0 to 300, so this is the last one, next to the add tile. Card 0
    // is now out of view and has no tile, so its lookup gives null.
    QVERIFY(desk.bookCard(300));
    QVERIFY(!desk.bookCard(0));
    QVERIFY2(grid->tilesMade() <= 15, qPrintable(QString::number(grid->tilesMade())));
  }

  // On a data folder whose writes all fail, as on a full disk, every action
  // of the pages says why in red and the files stay as they were.
  void failedWritesShowRedAndStoreNothing() {
    Desk desk([](Variables& v) {
      prepare(v);
      Book b = item<Book>("Algebra", "First Secondry", "9.0", "9.0", "1.0");
      b.buyers.emplace_back("9-5-3/05-03-2025", student("Omar Khaled", "01000000001", "1007"));
      v.books.put(Key(kAlgebra), Value::of(b));
    });
    // Reads every box file in the data folder into a map from file name to bytes. Two such maps
    // are equal only if no file was added, removed or changed, whatever order the folder is listed
    // in.
    auto boxFiles = [&] {
      std::map<QString, QByteArray> out;
      QDirIterator it(desk.workDir() + QStringLiteral("/velmora"), {QStringLiteral("*.kesto")}, QDir::Files);
      while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        out[f.fileName()] = f.readAll();
      }
      return out;
    };
    const auto before = boxFiles();
    MessageBar& bar = desk.window().messageBar();
    // Checks that a failure message shows and then hides the bar, so the next step cannot pass on
    // the message of this one. The macro returns from the lambda only: a failed step is recorded
    // and the test goes on to the next.
    auto expectRed = [&](const char* step) {
      QVERIFY2(bar.isVisible() && bar.kind() == MessageBar::Kind::Failure && !bar.text().isEmpty(), step);
      bar.hide();
    };
    desk.show(QStringLiteral("Books"));
    {
      // Writes fail for as long as this object lives, so every action that must be refused belongs
      // inside this block.
      ordavo::testing::WritesFail full;

      QTest::mouseClick(desk.bookCard()->sellButton(), Qt::LeftButton);
      QDialog* dialog = desk.dialog(QStringLiteral("sellDialog"));
      QVERIFY(dialog);
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch")), QStringLiteral("1008"));
      QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch")), Qt::Key_Return);
      expectRed("sell");
      // A failed action leaves its dialog open, so it is closed here before the next button is
      // clicked.
      dialog->reject();

      QTest::mouseClick(desk.bookCard()->returnButton(), Qt::LeftButton);
      dialog = desk.dialog(QStringLiteral("returnDialog"));
      QVERIFY(dialog);
      auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("buyerSearch"));
      // The search text outlives the dialog it was typed in, so what the sale attempt left is
      // selected first and replaced by 1007.
      search->selectAll();
      QTest::keyClicks(search, QStringLiteral("1007"));
      QTest::keyClick(search, Qt::Key_Return);
      expectRed("take back");
      dialog->reject();

      QTest::mouseClick(desk.bookCard()->editButton(), Qt::LeftButton);
      dialog = desk.dialog(QStringLiteral("editBookDialog"));
      QVERIFY(dialog);
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("editTitle")), QStringLiteral(" II"));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveEdit")), Qt::LeftButton);
      expectRed("edit");
      dialog->reject();

      QTest::mouseClick(desk.books()->grid()->addTile(), Qt::LeftButton);
      // Only title, price and quantity are typed; teacher, stage and share keep the values the
      // dialog opens with.
      dialog = desk.dialog(QStringLiteral("addBookDialog"));
      QVERIFY(dialog);
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("bookTitle")), QStringLiteral("Geometry"));
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("bookPrice")), QStringLiteral("50"));
      QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("bookQuantity")), QStringLiteral("5"));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addBook")), Qt::LeftButton);
      expectRed("add");
      dialog->reject();

      QTest::mouseClick(desk.bookCard()->deleteButton(), Qt::LeftButton);
      expectRed("delete");
    }
    // Compared byte by byte after all five attempts. The page must agree with the files too: still
    // 9.0 left, and still one book beside the add tile.
    QVERIFY(boxFiles() == before);
    QCOMPARE(desk.remainingOf(desk.bookCard()), remainingLine(QStringLiteral("9.0")));
    QCOMPARE(desk.books()->grid()->cellCount(), 2);
  }

  // The tile's buttons work through their accessible actions too.
  void buttonsWorkThroughAccessibility() {
    Desk desk;
    desk.show(QStringLiteral("Books"));
    QAccessibleInterface* sell = QAccessible::queryAccessibleInterface(desk.bookCard()->sellButton());
    QVERIFY(sell);
    QCOMPARE(sell->text(QAccessible::Name), SaleCard::sellText());
    // Presses the button the way a screen reader does, without any mouse or key event.
    sell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(desk.dialog(QStringLiteral("sellDialog")));
    QAccessibleInterface* badge =
        QAccessible::queryAccessibleInterface(desk.bookCard()->findChild<QLabel*>(QStringLiteral("sold")));
    // The label shows only the number, so its accessible name adds the word that gives the number
    // a meaning.
    QCOMPARE(badge->text(QAccessible::Name), QStringLiteral("Sold : 0"));
  }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so the code moc generates for it must
// be included here, after the class.
ORDAVO_SCREEN_TEST_MAIN(SalesPagesTest)
#include "sales_pages_test.moc"
