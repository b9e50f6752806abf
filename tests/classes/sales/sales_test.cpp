/*
 * Checks the stock of books and online codes: adding, editing, selling, taking back, deleting and
 * finding a batch by its serial. A sale changes several things together: the counts and buyers of
 * the item, an entry in today's ledger, for a book the day's total, and a message to the parent.
 * The tests call a Sales built on a clock they can move, then read the results back through
 * Variables() and from a list of recorded messages. The teacher has to be stored first, because
 * the forms name one and are refused otherwise.
 */
#include "classes/sales/sales.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDateTime>
#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../box_contents.h"
#include "classes/common/variables.h"
#include "data_folder_fixture.h"
#include "generated/l10n.h"
#include "generated/stages.h"
#include "store/error.h"

namespace ordavo {
namespace {

using store::Key;
using store::Value;

// What a sale hands to the gateway, kept so that a test can look at it afterwards. The defaulted
// comparison lets whole lists be compared, so an extra message fails as well as a wrong one.
struct Message {
  std::string phone, kind, teacherName, studentId, studentName, extra;
  bool operator==(const Message&) const = default;
};

// Holds the clock, the sample people and the recorded messages. Sales objects are made anew for
// each call; the state that lasts from call to call is in the store and in these members.
class SalesTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // The texts of refusals and stage lists are compared word for word, so the language has to be
    // loaded before they are used.
    S::load(kAppLocale);
    teacher.name = "Mr. A";
    teacher.subjects = "[Math]";
    teacher.grades = {"First Secondry"};
    teacher.stageCounts = {{"First Secondry", 4}};
    teacher.extras = {};
    teacher.sessions = StringList{"01-03-2025/4:0:0"};
    Variables().teachers.put(Key(teacher.name), Value::of(teacher));

    omar.name = "Omar";
    omar.phone = "01000000001";
    omar.parrentPhone = "01200000001";
    omar.stage = "First Secondry";
    omar.cardId = "1042";
    // Mona starts as a copy of Omar, so both share the parent's phone and the stage and differ in
    // name, phone and card. Neither is put into the students box, which is why the walk-in tests
    // can expect it to stay empty.
    mona = omar;
    mona.name = "Mona";
    mona.phone = "01000000002";
    mona.cardId = "1043";
  }

  // The first argument takes the gateway's place: it records the message and drops the Done
  // callback without calling it. The clock reads `now` on each request, so a test can change the
  // time between two calls.
  Sales sales() {
    return Sales(
        [this](const std::string& phone, const std::string& kind, const std::string& teacherName,
               const std::string& studentId, const std::string& studentName, const std::string& extra,
               Gateway::Done) { messages.push_back({phone, kind, teacherName, studentId, studentName, extra}); },
        Clock::from([this] { return now; }));
  }

  // The values are in the order title, price, quantity, the center's share, teacher and stage.
  // With the defaults the book is stored under the key in `algebra`.
  StockForm bookForm(const std::string& title = "Algebra", const std::string& quantity = "10") {
    return {title, "120", quantity, "20", teacher.name, "First Secondry"};
  }
  // A code carries no share for the center, so that field stays empty, and this has to be
  // accepted. The defaults match the key in `physics`.
  StockForm codeForm(const std::string& title = "Physics Online", const std::string& quantity = "10") {
    return {title, "90", quantity, "", teacher.name, "Third Secondry"};
  }

  // Returns a copy, so a book read before a sale keeps its old values for comparison. A missing
  // key and a value of another kind both come back as nullopt.
  std::optional<Book> book(const std::string& key) {
    const Book* b = Variables().books.get(Key(key)).record<Book>();
    return b ? std::optional<Book>(*b) : std::nullopt;
  }
  std::optional<OnlineCode> code(const std::string& key) {
    const OnlineCode* c = Variables().onlinecodes.get(Key(key)).record<OnlineCode>();
    return c ? std::optional<OnlineCode>(*c) : std::nullopt;
  }
  // Tells a day without a total (nullopt) from one whose total is zero, and gives the stored text,
  // so "170" and "170.0" are different results.
  std::optional<std::string> total() {
    const Value* t = Variables().total.find(Key("05-03-2025"));
    return t ? std::optional<std::string>(t->asText()) : std::nullopt;
  }
  // A missing entry is reported with its key, then an empty one is returned, so the test goes on
  // to its other checks and does not read through a null pointer.
  HistoryPack entry(const std::string& key) {
    const HistoryPack* h = Variables().todayhistory.get(Key(key)).record<HistoryPack>();
    EXPECT_NE(h, nullptr) << key;
    return h ? *h : HistoryPack{};
  }
  // Gives the keys in the order of the box, not of the sales: in the tests below "9-6-3" comes
  // before "9:5:3" although it was added later.
  std::vector<std::string> ledgerKeys() {
    std::vector<std::string> keys;
    for (const Key& k : Variables().todayhistory.keys()) keys.push_back(k.toString());
    return keys;
  }
  // Detaches Variables before the store it points to is destroyed, and closes the old store before
  // the same path is opened again. What is read after this comes from the disk.
  void reopen() {
    Variables::attach(nullptr);
    store.reset();
    store = openDataStore(dir.path() + "/velmora");
    Variables::attach(store.get());
  }

  // The single digits in 9:05:03 show which texts drop leading zeros ("9-5-3") and which keep them
  // ("090503").
  QDateTime now{QDate(2025, 3, 5), QTime(9, 5, 3)};
  Teacher teacher;
  Student omar, mona;
  std::vector<Message> messages;
  // Written out by hand, not built with compositeKey, so a change in the form of the keys is
  // noticed.
  const std::string algebra = "Algebra/Mr. A/First Secondry";
  const std::string physics = "Physics Online/Mr. A/Third Secondry";
};

// ------------------------------------------------------------ adding

TEST_F(SalesTest, AddedBookHoldsTheFormAsTypedWithTheTimeAndSerialOfAdding) {
  // The texts are stored as typed, so the quantity stays "10"; the form "10.0" appears only after
  // a sale has been worked out.
  sales().addBook(bookForm());
  const auto b = book(algebra);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->stage, "First Secondry");
  EXPECT_EQ(b->teacher, teacher);
  EXPECT_EQ(b->price, "120");
  EXPECT_EQ(b->sold, "0");
  EXPECT_TRUE(b->buyers.empty());
  EXPECT_EQ(b->addedDate, "05-03-2025");
  EXPECT_EQ(b->quantity, "10");
  EXPECT_EQ(b->remaining, "10");
  EXPECT_EQ(b->addedTime, Value("9-5-3"));
  // The eight digits of the date, then the time on the 24-hour clock.
  EXPECT_EQ(b->serial, Value("05032025090503"));
  EXPECT_EQ(b->centerPercentage, "20");

  // An evening time shows that the two texts use different clocks: the added time is "9-40-0" on
  // the 12-hour clock, while the serial ends in 214000.
  now = QDateTime(QDate(2025, 3, 5), QTime(21, 40, 0));
  sales().addCode(codeForm());
  const auto c = code(physics);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->addedTime, "9-40-0");
  EXPECT_EQ(c->serial, "05032025214000");
  EXPECT_EQ(c->remaining, "10");
}

// The key is made of title, teacher and stage, so a second book with the same three takes the
// place of the first, with its own price.
TEST_F(SalesTest, TheSameTitleTeacherAndStageTwiceLeavesOneBookTheSecond) {
  sales().addBook(bookForm());
  StockForm second = bookForm();
  second.price = "150";
  sales().addBook(second);
  EXPECT_EQ(Variables().books.length(), 1u);
  EXPECT_EQ(book(algebra)->price, "150");
}

// The lists pair the text shown with the value stored, and the two may differ. Stored values are
// part of the keys of books and codes, so changing one would make new records stop matching old
// ones.
TEST_F(SalesTest, StageListsStoreTheTextsEachDialogUses) {
  const std::string arabicSecond(S::catalogueText(Language::Arabic, S::Key::SecondPrimary));
  const auto added = newBookStages();
  // Twelve stages after the prompt, whose value is "select".
  ASSERT_EQ(added.size(), 13u);
  EXPECT_EQ(added[0], (StageChoice{"Select Stage", "select"}));
  EXPECT_EQ(added[1], (StageChoice{"First Primary", "First Primary"}));
  EXPECT_EQ(added[2], (StageChoice{arabicSecond, arabicSecond}));

  // A new book for the second primary stage holds the Arabic text, one for
  // the first primary stage the English one.
  for (const StageChoice& choice : {added[1], added[2]}) {
    StockForm f = bookForm();
    f.stage = choice.value;
    sales().addBook(f);
    EXPECT_EQ(book(compositeKey("Algebra", "Mr. A", choice.value))->stage, choice.value);
  }

  EXPECT_EQ(newCodeStages()[1].value, std::string(S::catalogueText(Language::Arabic, S::Key::FirstPrimary)));
  // Entry 7 of the list is stage 6 of kStages, because the prompt takes the first place.
  EXPECT_EQ(bookEditStages()[7], (StageChoice{std::string(kStages[6].text()), "First Prep"}));
  // The Edit Code list shows the stages' English names and stores the
  // values batches have always held, "First prep" and "Second prep" with a
  // lower-case p.
  std::vector<std::string> codeValues, codeShown;
  for (const StageChoice& c : codeEditStages()) {
    codeValues.push_back(c.value);
    codeShown.push_back(c.shown);
  }
  EXPECT_EQ(codeValues, (std::vector<std::string>{"select", "First Primary", "Second Primary", "Third Primary",
                                                  "Fourth Primary", "Fifth Primary", "Sixth Primary", "First prep",
                                                  "Second prep", "Third Prep", "First Secondry", "Second Secondry",
                                                  "Third Secondry"}));
  EXPECT_EQ(codeShown, (std::vector<std::string>{"Select Stage", "First Primary", "Second Primary", "Third Primary",
                                                 "Fourth Primary", "Fifth Primary", "Sixth Primary", "First Prep",
                                                 "Second Prep", "Third Prep", "First Secondry", "Second Secondry",
                                                 "Third Secondry"}));
}

// A text that is not a number, or a teacher that is not stored, is refused
// at the dialog: nothing stored, the stored book untouched on an edit.
TEST_F(SalesTest, AddAndEditRefuseAmountsThatAreNotNumbersAndTeachersNotStored) {
  sales().addBook(bookForm());
  sales().addCode(codeForm());
  const Book before = *book(algebra);
  const OnlineCode codeBefore = *code(physics);
  // The change is applied to a correct form, so just one field is wrong in each case and the
  // message can be tied to it.
  struct Case {
    const char* what;
    std::function<void(StockForm&)> change;
    const char* message;
  };
  // A price is refused when it is empty, negative or not a number; a quantity also when it is not
  // whole, such as "2.5". A teacher left empty and one that is not stored get different messages,
  // the second with the name in it.
  const Case cases[] = {
      {"price with a letter", [](StockForm& f) { f.price = "12a"; }, "Enter Valid Number"},
      {"empty price", [](StockForm& f) { f.price = ""; }, "Enter Valid Number"},
      {"negative price", [](StockForm& f) { f.price = "-5"; }, "Enter Valid Number"},
      {"empty quantity", [](StockForm& f) { f.quantity = ""; }, "Enter Valid Number"},
      {"quantity in words", [](StockForm& f) { f.quantity = "ten"; }, "Enter Valid Number"},
      {"half a copy", [](StockForm& f) { f.quantity = "2.5"; }, "Enter Valid Number"},
      {"no teacher chosen", [](StockForm& f) { f.teacher = ""; }, "Please select a teacher"},
      {"teacher not stored", [](StockForm& f) { f.teacher = "Mr. Gone"; }, "Mr. Gone is not a stored teacher"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Another title than the stored book's: an add that got through would make a second book, and
    // an edit that got through would move the first one away from its key.
    StockForm f = bookForm("Geometry");
    c.change(f);
    // Fails when nothing is thrown and otherwise looks for the expected text anywhere in the
    // message.
    auto refuses = [&](const std::function<void()>& run) {
      try {
        run();
        ADD_FAILURE() << "accepted";
      } catch (const DeskError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    };
    refuses([&] { sales().addBook(f); });
    refuses([&] { sales().editBook(algebra, f); });
    StockForm cf = f;
    cf.stage = "Third Secondry";
    refuses([&] { sales().addCode(cf); });
    refuses([&] { sales().editCode(physics, cf); });
    EXPECT_EQ(Variables().books.length(), 1u);
    EXPECT_EQ(*book(algebra), before);
    EXPECT_EQ(Variables().onlinecodes.length(), 1u);
    EXPECT_EQ(*code(physics), codeBefore);
  }
  // The share is tried with addBook alone, since an edit keeps the stored share whatever the form
  // says, and codes have none. A percent sign is not part of a number.
  StockForm badShare = bookForm("Geometry");
  badShare.centerPercentage = "10%";
  EXPECT_THROW(sales().addBook(badShare), DeskError);
  EXPECT_EQ(Variables().books.length(), 1u);
}

// Nought is a price, a share and a quantity like any other: a free book, one
// that brings the center nothing, a batch with none left.
TEST_F(SalesTest, AddAndEditTakeAmountsOfNought) {
  // The counterpart of the refusals above: zero must not be taken for an empty or wrong field,
  // neither when adding nor when editing.
  struct Case {
    const char* what;
    std::function<void(StockForm&)> change;
  };
  const Case cases[] = {
      {"price 0", [](StockForm& f) { f.price = "0"; }},
      {"price 0.0", [](StockForm& f) { f.price = "0.0"; }},
      {"share 0", [](StockForm& f) { f.centerPercentage = "0"; }},
      {"quantity 0", [](StockForm& f) { f.quantity = "0"; }},
      {"all three 0", [](StockForm& f) { f.price = f.centerPercentage = f.quantity = "0"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StockForm f = bookForm("Geometry");
    c.change(f);
    const std::string key = compositeKey("Geometry", teacher.name, f.stage);
    ASSERT_NO_THROW(sales().addBook(f));
    // The text is kept as typed, so a price of "0.0" is not shortened to "0".
    EXPECT_EQ(book(key)->price, f.price);
    EXPECT_EQ(book(key)->centerPercentage, f.centerPercentage);
    EXPECT_EQ(book(key)->remaining, f.quantity);
    // Title, teacher and stage stay the same here, so the edit lands on the book's own key; that
    // must not count as a key taken by another book.
    EXPECT_NO_THROW(sales().editBook(key, f));
    StockForm cf = f;
    cf.stage = "Third Secondry";
    ASSERT_NO_THROW(sales().addCode(cf));
    EXPECT_NO_THROW(sales().editCode(compositeKey("Geometry", teacher.name, cf.stage), cf));
    EXPECT_EQ(code(compositeKey("Geometry", teacher.name, cf.stage))->price, cf.price);
  }
}

// ------------------------------------------------------------ selling books

TEST_F(SalesTest, SellingOneOfTenCopies) {
  // What one sale changes: the remaining copies and the quantity both go from 10 to 9.0, one is
  // sold, and the buyer is added under a stamp of time and date.
  sales().addBook(bookForm());
  Variables().total.put(Key("05-03-2025"), Value("150.0"));
  const Book sold = sales().sellBook(algebra, omar);

  const Book b = *book(algebra);
  EXPECT_EQ(b, sold);
  EXPECT_EQ(b.remaining, "9.0");
  EXPECT_EQ(b.quantity, "9.0");
  EXPECT_EQ(b.sold, "1.0");
  ASSERT_EQ(b.buyers.size(), 1u);
  EXPECT_EQ(b.buyers[0].first, "9-5-3/05-03-2025");
  EXPECT_EQ(b.buyers[0].second, omar);
  // The total grows by the center's share taken as an amount, 150 + 20 = 170.0; neither the price
  // of 120 nor 20 per cent of it (24) is added.
  EXPECT_EQ(total(), "170.0");

  // A book sale's entry is keyed "h:m:s"; its time stays "h-m-s".
  EXPECT_EQ(ledgerKeys(), std::vector<std::string>{"9:5:3"});
  const HistoryPack h = entry("9:5:3");
  EXPECT_EQ(h.category, "Sell Book");
  EXPECT_EQ(h.studentId, "1042");
  // A sale of a book enters the share, 20, in the ledger, whereas its return enters the full
  // price.
  EXPECT_EQ(h.price, "20");
  EXPECT_EQ(h.bookTitle, "Algebra");
  EXPECT_EQ(h.bookStage, "First Secondry");
  EXPECT_EQ(h.time, "9-5-3");
  // The message goes to the parent's phone, not to the student's own.
  EXPECT_EQ(messages, (std::vector<Message>{{"01200000001", "Sell Book", "Mr. A", "1042", "Omar", ""}}));
}

// The typed number stands for both the phone and the card, so the ledger can name a buyer who is
// not stored as a student. The parent's phone is empty, and that is what keeps a message from
// being sent.
TEST_F(SalesTest, AWalkInBuyerIsRecordedUnderTheTypedNumberAndGetsNoMessage) {
  sales().addBook(bookForm());
  sales().sellBook(algebra, walkInBuyer("01155555555"));
  const Book b = *book(algebra);
  ASSERT_EQ(b.buyers.size(), 1u);
  EXPECT_EQ(b.buyers[0].second.phone, "01155555555");
  EXPECT_EQ(b.buyers[0].second.cardId, "01155555555");
  EXPECT_EQ(b.buyers[0].second.name, "");
  EXPECT_EQ(b.buyers[0].second.parrentPhone, "");
  EXPECT_EQ(Variables().students.length(), 0u);
  EXPECT_EQ(entry("9:5:3").studentId, "01155555555");
  // No message goes to an empty phone number.
  EXPECT_TRUE(messages.empty());
}

// Omar buys first and third, with Mona in between, so it can be seen which of his two entries a
// return removes: the earlier one. The other entries keep their stamps, (2) and (3), and are not
// renumbered.
TEST_F(SalesTest, TwoSalesAndOneReturnRemoveTheFirstBuyersEntry) {
  sales().addBook(bookForm());
  Variables().total.put(Key("05-03-2025"), Value("150.0"));
  sales().sellBook(algebra, omar);
  sales().sellBook(algebra, mona);
  sales().sellBook(algebra, omar);  // the same second: a stamp of its own
  // Three shares of 20 on top of 150.
  EXPECT_EQ(total(), "210.0");

  // A minute later, so that the return has a key with a time of its own, "9-6-3".
  now = now.addSecs(60);
  const Book returned = sales().returnBook(algebra, omar);
  const Book b = *book(algebra);
  EXPECT_EQ(b, returned);
  ASSERT_EQ(b.buyers.size(), 2u);
  EXPECT_EQ(b.buyers[0].first, "9-5-3/05-03-2025 (2)");
  EXPECT_EQ(b.buyers[0].second.cardId, "1043");
  EXPECT_EQ(b.buyers[1].first, "9-5-3/05-03-2025 (3)");
  EXPECT_EQ(b.buyers[1].second.cardId, "1042");
  EXPECT_EQ(b.sold, "2.0");
  EXPECT_EQ(b.remaining, "8.0");
  EXPECT_EQ(b.quantity, "8.0");
  // The return takes off one share, 210 - 20 = 190.0, although its ledger entry carries the price
  // of 120.
  EXPECT_EQ(total(), "190.0");

  // Sales keyed "h:m:s", the return "h-m-s"; the return carries the price.
  EXPECT_EQ(ledgerKeys(), (std::vector<std::string>{"9-6-3", "9:5:3", "9:5:3 (2)", "9:5:3 (3)"}));
  const HistoryPack back = entry("9-6-3");
  EXPECT_EQ(back.category, "Return Book");
  EXPECT_EQ(back.price, "120");
  EXPECT_EQ(back.studentId, "1042");
  EXPECT_EQ(messages.back(), (Message{"01200000001", "Return Book", "Mr. A", "1042", "Omar", ""}));
}

// Both happen in the same second, yet the keys "9:5:3" and "9-5-3" differ by their separators, so
// neither entry needs a number added or replaces the other.
TEST_F(SalesTest, ASaleAndItsReturnLeaveTheTotalWhereItWas) {
  sales().addBook(bookForm());
  sales().addCode(codeForm());
  Variables().total.put(Key("05-03-2025"), Value("150.0"));
  sales().sellBook(algebra, omar);
  sales().returnBook(algebra, omar);
  EXPECT_EQ(total(), "150.0");
  EXPECT_EQ(ledgerKeys(), (std::vector<std::string>{"9-5-3", "9:5:3"}));
  // The counts return to their old values but not to the old text: "10" has become "10.0" and "0"
  // has become "0.0".
  EXPECT_EQ(book(algebra)->remaining, "10.0");
  EXPECT_EQ(book(algebra)->sold, "0.0");
}

// Omar did buy, so the items have buyers and a sold count that a careless return could lower. The
// refusal has to come from looking for this very buyer.
TEST_F(SalesTest, TakingBackFromAStudentWhoBoughtNothingStoresNothing) {
  sales().addBook(bookForm());
  sales().addCode(codeForm());
  sales().sellBook(algebra, omar);
  sales().sellCode(physics, omar);
  const Book b = *book(algebra);
  const OnlineCode c = *code(physics);
  const auto totalBefore = total();
  const auto entries = ledgerKeys();
  // Drops the messages of the two sales, so that the list can be expected to stay empty through
  // the refusals.
  messages.clear();

  try {
    sales().returnBook(algebra, mona);
    ADD_FAILURE() << "accepted";
  } catch (const DeskError& e) {
    // The buyer is named by the card number, here Mona's.
    EXPECT_EQ(std::string(e.what()), "1043 bought no copy of this book");
  }
  EXPECT_THROW(sales().returnCode(physics, mona), DeskError);
  EXPECT_THROW(sales().returnBook(algebra, walkInBuyer("01155555555")), DeskError);

  EXPECT_EQ(*book(algebra), b);
  EXPECT_EQ(*code(physics), c);
  EXPECT_EQ(total(), totalBefore);
  EXPECT_EQ(ledgerKeys(), entries);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SalesTest, NothingIsSoldWhenNothingRemains) {
  // One copy is sold down to "0.0" and the batch is added with "0", so both ways in which zero
  // gets stored have to be seen as nothing left.
  sales().addBook(bookForm("Algebra", "1"));
  sales().addCode(codeForm("Physics Online", "0"));
  sales().sellBook(algebra, omar);
  EXPECT_EQ(book(algebra)->remaining, "0.0");
  const auto entries = ledgerKeys();
  EXPECT_THROW(sales().sellBook(algebra, mona), DeskError);
  try {
    sales().sellCode(physics, mona);
    ADD_FAILURE() << "accepted";
  } catch (const DeskError& e) {
    EXPECT_EQ(std::string(e.what()), "No Remainig in this code!");
  }
  EXPECT_EQ(book(algebra)->buyers.size(), 1u);
  EXPECT_EQ(ledgerKeys(), entries);
}

// ------------------------------------------------------------ editing

TEST_F(SalesTest, EditingABookWithThreeOfTenSoldMovesItToItsNewKey) {
  // An edit to title or stage changes the key, so the record moves: stored under the new key,
  // removed from the old one.
  sales().addBook(bookForm());
  for (int i = 0; i < 3; ++i) sales().sellBook(algebra, omar);
  // Read after the sales, since the buyers and the sold count must come through the edit
  // unchanged.
  const Book before = *book(algebra);

  StockForm f = bookForm("Algebra II");
  f.price = "130";
  f.stage = "Second Secondry";
  f.centerPercentage = "99";  // an edit keeps the stored share
  const Book edited = sales().editBook(algebra, f);

  EXPECT_FALSE(book(algebra));
  const std::string key = "Algebra II/Mr. A/Second Secondry";
  ASSERT_TRUE(book(key));
  const Book b = *book(key);
  EXPECT_EQ(b, edited);
  // The name field holds the whole key, not just the title, so it has to move along with the
  // record.
  EXPECT_EQ(b.name, key);
  EXPECT_EQ(b.stage, "Second Secondry");
  EXPECT_EQ(b.price, "130");
  // The quantity of the form replaces both quantity and remaining: 10 again, not 10 - 3 = 7, while
  // the sold count stays at 3.0.
  EXPECT_EQ(b.quantity, "10");
  EXPECT_EQ(b.remaining, "10");  // whatever has been sold
  EXPECT_EQ(b.sold, "3.0");
  EXPECT_EQ(b.buyers, before.buyers);
  EXPECT_EQ(b.addedDate, before.addedDate);
  EXPECT_EQ(b.addedTime, before.addedTime);
  EXPECT_EQ(b.serial, before.serial);
  EXPECT_EQ(b.centerPercentage, "20");
  EXPECT_EQ(Variables().books.length(), 1u);
}

// The clash of keys is tried while the teacher is still stored, so that refusal cannot come from
// the missing teacher. For the second one the new title is free, which leaves the teacher as the
// reason.
TEST_F(SalesTest, AnEditIsRefusedWithTheBookUntouchedWhenItsTeacherOrNewKeyIsTaken) {
  sales().addBook(bookForm());
  sales().addBook(bookForm("Geometry"));
  const Book algebraBefore = *book(algebra);
  const Book geometryBefore = *book("Geometry/Mr. A/First Secondry");

  // Onto another book's key: that book would be lost.
  EXPECT_THROW(sales().editBook(algebra, bookForm("Geometry")), DeskError);
  // The teacher deleted since the dialog opened.
  Variables().teachers.deleteKey(Key(teacher.name));
  EXPECT_THROW(sales().editBook(algebra, bookForm("Algebra II")), DeskError);

  EXPECT_EQ(*book(algebra), algebraBefore);
  EXPECT_EQ(*book("Geometry/Mr. A/First Secondry"), geometryBefore);
  EXPECT_EQ(Variables().books.length(), 2u);
}

// The value goes from the edit list into both the stage and the key, so looking up "First Prep"
// with a capital P would not find this batch.
TEST_F(SalesTest, EditingABatchToFirstPrepStoresLowerCasePrep) {
  sales().addCode(codeForm());
  StockForm f = codeForm();
  f.stage = codeEditStages()[7].value;
  f.quantity = "5";
  sales().editCode(physics, f);
  const auto c = code("Physics Online/Mr. A/First prep");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->stage, "First prep");
  EXPECT_EQ(c->remaining, "5");
  EXPECT_FALSE(code(physics));
}

TEST_F(SalesTest, DeletingRemovesTheRecord) {
  sales().addBook(bookForm());
  sales().addCode(codeForm());
  sales().deleteBook(algebra);
  sales().deleteCode(physics);
  sales().deleteBook(algebra);  // already gone: nothing to do
  EXPECT_EQ(Variables().books.length(), 0u);
  EXPECT_EQ(Variables().onlinecodes.length(), 0u);
}

// ------------------------------------------------------------ codes

TEST_F(SalesTest, ACodeSaleKeepsTheTotalAndSendsSellCodeFromTheCardOnly) {
  // The total stays at 150.0 after a sale at 90, because a code adds no share to it; the price is
  // seen in the ledger entry only. The entry is keyed "9-5-3" with dashes, unlike the sale of a
  // book.
  sales().addCode(codeForm());
  Variables().total.put(Key("05-03-2025"), Value("150.0"));
  sales().sellCode(physics, omar);
  const OnlineCode c = *code(physics);
  EXPECT_EQ(c.remaining, "9.0");
  EXPECT_EQ(c.quantity, "9.0");
  EXPECT_EQ(c.sold, "1.0");
  EXPECT_EQ(c.buyers.at(0).first, "9-5-3/05-03-2025");
  EXPECT_EQ(total(), "150.0");
  const HistoryPack h = entry("9-5-3");
  EXPECT_EQ(h.category, "Sell Code");
  EXPECT_EQ(h.price, "90");
  EXPECT_EQ(h.codeTitle, Value("Physics Online"));
  EXPECT_EQ(h.codeStage, Value("Third Secondry"));
  EXPECT_EQ(h.bookTitle, "");
  EXPECT_EQ(messages, (std::vector<Message>{{"01200000001", "Sell Code", "Mr. A", "1042", "Omar", ""}}));

  // The sale by serial sends nothing.
  now = now.addSecs(1);
  // The last argument turns the message off; the sale itself counts as usual, so the sold count
  // reaches 2.0.
  sales().sellCode(physics, mona, false);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(code(physics)->sold, "2.0");

  sales().returnCode(physics, omar);
  EXPECT_EQ(total(), "150.0");
  EXPECT_EQ(messages.back().kind, "Return Code");
}

// Each sale and return through the service, of a book or a code, leaves
// one entry of its own kind in today's ledger with the buyer, the amount and
// the item, and moves the total by the book's share only; all of it, the
// parent's message included, stored by one commit.
TEST_F(SalesTest, EverySaleAndReturnLeavesItsOwnEntry) {
  sales().addBook(bookForm());
  sales().addCode(codeForm());
  Variables().total.put(Key("05-03-2025"), Value("150.0"));
  struct Case {
    const char* category;
    std::function<void()> run;
    const char* price;
    const char* total;
    bool book;
  };
  // The order matters: each return takes back the sale in the row above it, and the expected
  // totals run on from 150.0 to 170.0 and back.
  const Case cases[] = {
      {"Sell Book", [&] { sales().sellBook(algebra, omar); }, "20", "170.0", true},
      {"Return Book", [&] { sales().returnBook(algebra, omar); }, "120", "150.0", true},
      {"Sell Code", [&] { sales().sellCode(physics, mona); }, "90", "150.0", false},
      {"Return Code", [&] { sales().returnCode(physics, mona); }, "90", "150.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    // A new second for each case, so that the entries have times of their own.
    now = now.addSecs(1);
    const std::vector<std::string> before = ledgerKeys();
    // The counted call holds just the one sale or return, so the 1 covers the item, the ledger and
    // the total together.
    EXPECT_EQ(testing::commitsOf(c.run), 1u);
    std::vector<std::string> added;
    // Finds the new entry by comparing the keys before and after, since a book sale writes its
    // time with colons and the other three with dashes.
    for (const std::string& k : ledgerKeys())
      if (std::find(before.begin(), before.end(), k) == before.end()) added.push_back(k);
    ASSERT_EQ(added.size(), 1u);
    const HistoryPack h = entry(added[0]);
    EXPECT_EQ(h.category, c.category);
    EXPECT_EQ(h.studentId, c.book ? "1042" : "1043");
    EXPECT_EQ(h.price, c.price);
    EXPECT_EQ(h.teacher.name, "Mr. A");
    EXPECT_EQ(h.bookTitle, c.book ? "Algebra" : "");
    if (!c.book) EXPECT_EQ(h.codeTitle, Value("Physics Online"));
    EXPECT_EQ(total(), c.total);
    EXPECT_EQ(messages.back().kind, c.category);
    // No box may still hold changes that the commit did not store.
    EXPECT_EQ(testing::unstoredBoxes(*store), std::vector<std::string>{});
  }
}

// Times of one day that the 12-hour clock without leading zeros wrote
// alike: each pair now gives two serials.
TEST_F(SalesTest, SerialsOfDifferentTimesOfADayDiffer) {
  struct Case {
    QTime first, second;
  };
  // The old texts left out both the half of the day and the zeros: 1:23:04 and 12:03:04 both ran
  // together as "1234".
  const Case cases[] = {
      {QTime(9, 5, 3), QTime(21, 5, 3)},    // morning and evening: "953" both
      {QTime(1, 23, 4), QTime(12, 3, 4)},   // "1234" both
      {QTime(11, 1, 5), QTime(1, 11, 5)},   // "1115" both
      {QTime(0, 0, 1), QTime(12, 0, 1)},    // "1201" both
  };
  for (const Case& c : cases) {
    const std::string a = serialAt(QDateTime(QDate(2025, 3, 5), c.first));
    const std::string b = serialAt(QDateTime(QDate(2025, 3, 5), c.second));
    EXPECT_NE(a, b) << c.first.toString().toStdString() << " and " << c.second.toString().toStdString();
    // Eight digits for the date and six for the time, with zeros kept, so each part has a fixed
    // width and two times cannot run together.
    EXPECT_EQ(a.size(), 14u);
  }
}

// A serial already used by another batch gets "-2", then "-3". Only batches are compared, so a
// book may carry the same serial as a batch.
TEST_F(SalesTest, BatchesAddedInOneSecondGetSerialsOfTheirOwn) {
  sales().addCode(codeForm("A Online", "1"));
  sales().addCode(codeForm("B Online", "1"));
  sales().addCode(codeForm("C Online", "1"));
  EXPECT_EQ(code("A Online/Mr. A/Third Secondry")->serial, "05032025090503");
  EXPECT_EQ(code("B Online/Mr. A/Third Secondry")->serial, "05032025090503-2");
  EXPECT_EQ(code("C Online/Mr. A/Third Secondry")->serial, "05032025090503-3");
  // A book's serial is its own box's business.
  sales().addBook(bookForm());
  EXPECT_EQ(book(algebra)->serial, Value("05032025090503"));

  // The plain serial is the beginning of the other two, so finding exactly one batch shows that
  // the whole text is compared.
  for (const char* serial : {"05032025090503", "05032025090503-2", "05032025090503-3"}) {
    const SerialLookup found = findCodeBySerial(serial);
    EXPECT_EQ(found.result, SerialLookup::Result::Found) << serial;
    EXPECT_EQ(found.batches.size(), 1u) << serial;
  }
}

// Serials stored before they were unique may be shared: the lookup hands
// every batch with the serial so the desk can be asked which.
TEST_F(SalesTest, TheSerialLookupTellsWhatTheDeskSees) {
  // Writes the batch straight into the box, because addCode would give each one a serial of its
  // own and no two could share one.
  auto stored = [](const std::string& title, const std::string& remaining, const std::string& serial) {
    OnlineCode c;
    c.name = compositeKey(title, "Mr. A", "Third Secondry");
    c.stage = "Third Secondry";
    c.price = "90";
    c.sold = "0";
    c.quantity = remaining;
    c.remaining = remaining;
    c.addedDate = "05-03-2025";
    c.addedTime = "9-5-3";
    c.serial = serial;
    Variables().onlinecodes.put(Key(c.name), Value::of(c));
  };
  stored("A Online", "0", "05032025953");   // 9:05:03 in the morning...
  stored("B Online", "3", "05032025953");   // ...and in the evening
  stored("C Online", "0", "050320251234");
  stored("D Online", "0", "050320251234");
  stored("E Online", "2", "050320259400");

  struct Case {
    const char* serial;
    SerialLookup::Result result;
    std::vector<std::string> batches;  // titles, in box order
    const char* code;                  // Found: the batch sold
  };
  using R = SerialLookup::Result;
  // The first serial gives Several although A Online has nothing left and only B Online could be
  // sold: the choice stays with the desk. When none of the batches has any left, the result is
  // NoneRemaining, still with both listed. Part of a serial finds nothing.
  const Case cases[] = {
      {"05032025953", R::Several, {"A Online", "B Online"}, nullptr},
      {"050320251234", R::NoneRemaining, {"C Online", "D Online"}, nullptr},
      {"050320259400", R::Found, {"E Online"}, "E Online"},
      {"0503202595", R::NotFound, {}, nullptr},
      {"", R::NotFound, {}, nullptr},
  };
  for (const Case& c : cases) {
    const SerialLookup found = findCodeBySerial(c.serial);
    EXPECT_EQ(found.result, c.result) << c.serial;
    std::vector<std::string> titles;
    for (const auto& b : found.batches) titles.push_back(titleOf(b->name));
    EXPECT_EQ(titles, c.batches) << c.serial;
    // The batch to sell is set for Found alone; in the other outcomes it stays empty, even where
    // batches are listed.
    EXPECT_EQ(found.code ? titleOf(found.code->name) : std::string(), c.code ? c.code : "") << c.serial;
  }
}

TEST_F(SalesTest, AWalkInBuyerBySerialStoresNoStudent) {
  sales().addCode(codeForm());
  // Follows the desk's way: the serial typed in gives the batch, and the batch's name is the key
  // handed to sellCode.
  const SerialLookup found = findCodeBySerial("05032025090503");
  ASSERT_TRUE(found.code);
  sales().sellCode(found.code->name, walkInBuyer("01166666666"), false);
  const OnlineCode c = *code(physics);
  EXPECT_EQ(c.buyers.at(0).second.cardId, "01166666666");
  EXPECT_EQ(c.buyers.at(0).second.phone, "01166666666");
  EXPECT_EQ(entry("9-5-3").studentId, "01166666666");
  EXPECT_EQ(Variables().students.length(), 0u);
  EXPECT_TRUE(messages.empty());
}

// ------------------------------------------------------------ failures

// When the ledger's write is refused by the file system (past the process's
// file size limit), the book is put back as it was.
TEST_F(SalesTest, AFailedLedgerWriteLeavesTheBookAsItWas) {
  sales().addBook(bookForm());
  Variables().total.put(Key("05-03-2025"), Value("150.0"));
  const Book before = *book(algebra);
  store::Box& refusing = Variables::dataStore().box("todayhistory");
  // Makes the ledger by far the largest file, so that a limit on file size can stop its growth
  // without touching the writes of the other boxes.
  refusing.put(Key("padding"), Value(std::string(64 * 1024, 'x')));

  // By default this signal ends the process when a write goes past the limit. Once it is ignored,
  // the write fails with an error that the store can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  // The limit is the ledger's present size, so adding even one entry goes past it.
  limited.rlim_cur = refusing.fileSize();  // every other box file is far smaller
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  EXPECT_THROW(sales().sellBook(algebra, omar), store::StoreError);
  // The limit holds for the whole process, so it is lifted before the store is opened again and
  // before other tests write files.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);

  // Checks the state on the disk, not what was left in memory: the book and the total must not
  // have been stored without the ledger entry.
  reopen();
  EXPECT_EQ(*book(algebra), before);
  EXPECT_EQ(total(), "150.0");
  // The one entry is the padding put in above. No message went out either, as there was no sale to
  // tell the parent about.
  EXPECT_EQ(Variables().todayhistory.length(), 1u);
  EXPECT_TRUE(messages.empty());
}

// These functions work on text and time alone, so no data folder or store is set up.
TEST(SalesTextsTest, KeysStampsAndCounts) {
  EXPECT_EQ(compositeKey("Algebra", "Mr. A", "First Primary"), "Algebra/Mr. A/First Primary");
  EXPECT_EQ(titleOf("Algebra/Mr. A/First Primary"), "Algebra");
  // A name without a slash is taken as a title as it stands.
  EXPECT_EQ(titleOf("Algebra"), "Algebra");
  // The hour is on the 12-hour clock without zeros: 15:05:07 becomes "3-5-7".
  EXPECT_EQ(saleStamp(QDateTime(QDate(2025, 3, 5), QTime(15, 5, 7))), "3-5-7/05-03-2025");
  EXPECT_FALSE(isNotZero("0"));
  // The value counts, not the spelling, so "0.0" is zero as well. A text that is not a number
  // counts as not zero.
  EXPECT_FALSE(isNotZero("0.0"));
  EXPECT_TRUE(isNotZero("9.0"));
  EXPECT_TRUE(isNotZero("x"));
}

}  // namespace
}  // namespace ordavo
