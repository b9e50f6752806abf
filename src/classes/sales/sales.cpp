/*
 * Keeps the stock of books and code batches and moves it when a copy or code is sold or returned.
 * One set of templates serves both, with Kind<Item> supplying the box, texts, receipt kinds and
 * ledger calls that differ. An add builds a new record, while an edit, sale or return works on a
 * copy of the stored one; both check before they write and announce the change afterwards. For
 * sales and returns, storeWithEntry also adds the ledger entry and the receipt, and the Sales
 * methods hold all of it, with the parent's message, in a DeskAction that must be committed.
 */
#include "classes/sales/sales.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <iostream>
#include <utility>

#include "classes/common/decimal_text.h"
#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/messages/outbox.h"
#include "classes/receipts/receipts.h"
#include "generated/l10n.h"
#include "generated/stages.h"

namespace ordavo {

namespace {

using store::Key;
using store::Value;

constexpr std::string_view kSelectStage = "select";

// What differs between books and batches of codes.
template <class Item>
struct Kind;

// kHasShare decides at compile time whether the shared templates check and copy centerPercentage.
// For a batch of codes those branches are discarded, so OnlineCode needs no such field.
template <>
struct Kind<Book> {
  static store::Box& box(Variables& v) { return v.books; }
  static constexpr Change kChange = Change::Books;
  static constexpr bool kHasShare = true;
  static constexpr const char* kSell = "Sell Book";
  static constexpr const char* kReturn = "Return Book";
  static constexpr ReceiptKind kSoldReceipt = ReceiptKind::BookSale;
  static constexpr ReceiptKind kReturnReceipt = ReceiptKind::BookReturn;
  static constexpr const char* kGone = "This book is no longer stored";
  static constexpr const char* kTaken = "A book with this title, teacher and stage already exists";
  static constexpr const char* kNoneLeft = "No copies of this book remain";
  static constexpr const char* kNotBought = " bought no copy of this book";
  static constexpr const char* kPrice = "Book Price";
  static constexpr const char* kQuantity = "Book Quantity";
  static void record(const Ledger& ledger, bool sale, const Student& s, const Book& b) {
    Ledger l = ledger;
    sale ? l.sellBook(s, b) : l.returnBook(s, b);
  }
  // A book keeps its time and serial as store values, a batch as plain strings. This function and
  // the serialText overloads hide that difference from the templates.
  static void setTimes(Book& b, const std::string& time, const std::string& serial) {
    b.addedTime = Value(time);
    b.serial = Value(serial);
  }
};

template <>
struct Kind<OnlineCode> {
  static store::Box& box(Variables& v) { return v.onlinecodes; }
  static constexpr Change kChange = Change::Codes;
  static constexpr bool kHasShare = false;
  static constexpr const char* kSell = "Sell Code";
  static constexpr const char* kReturn = "Return Code";
  static constexpr ReceiptKind kSoldReceipt = ReceiptKind::CodeSale;
  static constexpr ReceiptKind kReturnReceipt = ReceiptKind::CodeReturn;
  static constexpr const char* kGone = "This code is no longer stored";
  static constexpr const char* kTaken = "A code with this title, teacher and stage already exists";
  static constexpr const char* kNoneLeft = "No Remainig in this code!";
  static constexpr const char* kNotBought = " bought no code of this batch";
  static constexpr const char* kPrice = "Code Price";
  static constexpr const char* kQuantity = "Code Quantity";
  static void record(const Ledger& ledger, bool sale, const Student& s, const OnlineCode& c) {
    Ledger l = ledger;
    sale ? l.sellCode(s, c) : l.returnCode(s, c);
  }
  static void setTimes(OnlineCode& c, const std::string& time, const std::string& serial) {
    c.addedTime = time;
    c.serial = serial;
  }
};

// The number a text holds, or DeskError with "Enter Valid Number" and what
// the text is.
double number(const std::string& text, const std::string& what) {
  if (auto value = parseDecimal(text)) return *value;
  throw DeskError("Enter Valid Number : " + what);
}

// A price or share: a number, not below zero.
void checkAmount(const std::string& text, const std::string& what) {
  if (number(text, what) < 0) throw DeskError("Enter Valid Number : " + what);
}

// A number of copies or codes: a whole number, not below zero.
void checkQuantity(const std::string& text, const std::string& what) {
  const double n = number(text, what);
  // A whole number equals its own floor: 3 passes, while 2.5 floors to 2 and is refused.
  if (n < 0 || std::floor(n) != n) throw DeskError("Enter Valid Number : " + what);
}

// The teacher stored under `name`, or DeskError.
Teacher storedTeacher(const std::string& name) {
  if (name.empty()) throw DeskError("Please select a teacher");
  const Value* stored = Variables().teachers.find(Key(name));
  const Teacher* t = stored ? stored->record<Teacher>() : nullptr;
  if (!t) throw DeskError(name + " is not a stored teacher");
  // Returned by value, so an item built from it carries the teacher's record as it was at that
  // moment.
  return *t;
}

// The caller gets a copy. It can change fields and still throw halfway, and the box keeps the old
// record until the copy is put back.
template <class Item>
Item storedItem(const std::string& key) {
  Variables v;
  const Value* stored = Kind<Item>::box(v).find(Key(key));
  const Item* item = stored ? stored->record<Item>() : nullptr;
  if (!item) throw DeskError(Kind<Item>::kGone);
  return *item;
}

// A stored count moved by one; a count that is not a number refuses the
// whole operation before anything is written.
std::string moved(const std::string& count, double by, const char* what) {
  if (!parseDecimal(count)) throw DeskError(std::string("The stored ") + what + " is not a number: \"" + count + "\"");
  return addDecimal(count, formatDecimal(by));
}

// `stamp`, or the first of "stamp (2)", "stamp (3)", ... that no sale of
// `buyers` holds: two sales in one second stay two entries.
std::string freeStamp(const std::vector<std::pair<std::string, Student>>& buyers, const std::string& stamp) {
  auto taken = [&](const std::string& s) {
    return std::any_of(buyers.begin(), buyers.end(), [&](const auto& b) { return b.first == s; });
  };
  if (!taken(stamp)) return stamp;
  for (int n = 2;; ++n) {
    std::string candidate = stamp + " (" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

// True for an empty text too, since all_of holds on an empty range. The parameter is unsigned char
// because isspace is undefined for negative values other than EOF.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

template <class Item>
std::vector<std::shared_ptr<const Item>> storedItems() {
  Variables v;
  std::vector<std::shared_ptr<const Item>> out;
  const store::Box& box = Kind<Item>::box(v);
  out.reserve(box.length());
  for (const auto& [key, entry] : box.entries()) {
    // This shared_ptr constructor takes ownership from the record pointer and the address from
    // `item`. The typed pointer therefore keeps the stored record alive without copying it, even
    // after `v` is gone. Entries that hold another kind of record are passed over.
    if (const Item* item = entry.value.template record<Item>())
      out.emplace_back(entry.value.recordPtr(), item);
  }
  return out;
}

// A book's serial that is not text reads as "", which can never match the prefix newSerial looks
// for.
std::string serialText(const Value& serial) { return serial.isText() ? serial.asText() : std::string(); }
std::string serialText(const std::string& serial) { return serial; }

// Collects the serials of the box that begin with this second's serial, then takes the first free
// one. If S and "S-2" are both stored, the result is "S-3"; if "S-2" has since been deleted, it is
// given out again.
template <class Item>
std::string newSerial(const QDateTime& now) {
  std::string serial = serialAt(now);
  std::vector<std::string> taken;
  for (const auto& item : storedItems<Item>()) {
    const std::string s = serialText(item->serial);
    // A stored serial shorter than the new one never matches, because compare then sees texts of
    // different length.
    if (s.compare(0, serial.size(), serial) == 0) taken.push_back(s);
  }
  auto isTaken = [&](const std::string& s) { return std::find(taken.begin(), taken.end(), s) != taken.end(); };
  if (!isTaken(serial)) return serial;
  for (int n = 2;; ++n) {
    std::string candidate = serial + "-" + std::to_string(n);
    if (!isTaken(candidate)) return candidate;
  }
}

// The center's share is not checked here, because an edit keeps the stored share and ignores the
// form's. addItem checks it separately.
template <class Item>
void checkForm(const StockForm& form) {
  checkAmount(form.price, Kind<Item>::kPrice);
  checkQuantity(form.quantity, Kind<Item>::kQuantity);
}

template <class Item>
Item addItem(const StockForm& form, const QDateTime& now) {
  // The teacher and the numbers are checked before the serial is worked out and anything is
  // stored, so a refused form leaves no trace.
  const Teacher teacher = storedTeacher(form.teacher);
  checkForm<Item>(form);
  if constexpr (Kind<Item>::kHasShare) checkAmount(form.centerPercentage, std::string(S::current().centerPercentage()));

  const std::string date = Clock::dayMonthYear(now).toStdString();
  const std::string time = Clock::timeDashes(now).toStdString();
  const std::string serial = newSerial<Item>(now);

  Item item;
  item.name = compositeKey(form.title, form.teacher, form.stage);
  item.stage = form.stage;
  item.teacher = teacher;
  item.price = form.price;
  // New stock begins with nothing sold, no buyers, and quantity and remaining equal. Sales,
  // returns and edits change those two together.
  item.sold = "0";
  item.addedDate = date;
  item.quantity = form.quantity;
  item.remaining = form.quantity;
  Kind<Item>::setTimes(item, time, serial);
  if constexpr (Kind<Item>::kHasShare) item.centerPercentage = form.centerPercentage;

  Variables v;
  Kind<Item>::box(v).put(Key(item.name), Value::of(item));
  // Reached only when the put has returned; a put that throws announces nothing.
  DeskChanges::tell(Kind<Item>::kChange);
  return item;
}

template <class Item>
Item editItem(const std::string& key, const StockForm& form) {
  Item item = storedItem<Item>(key);
  const Teacher teacher = storedTeacher(form.teacher);
  checkForm<Item>(form);
  const std::string newKey = compositeKey(form.title, form.teacher, form.stage);
  Variables v;
  store::Box& box = Kind<Item>::box(v);
  // An edit that keeps title, teacher and stage gives the same key, and without the first test the
  // item would be refused for colliding with itself.
  if (newKey != key && box.containsKey(Key(newKey))) throw DeskError(Kind<Item>::kTaken);

  // Only the fields set here change. Sold, buyers, dates, serial and a book's share come through
  // from the stored copy.
  item.name = newKey;
  item.price = form.price;
  item.stage = form.stage;
  item.quantity = form.quantity;
  item.remaining = form.quantity;
  item.teacher = teacher;

  // The new key and the old one's removal in one write: never both keys,
  // never neither.
  std::vector<std::pair<Key, Value>> puts;
  puts.emplace_back(Key(newKey), Value::of(item));
  std::vector<Key> removed;
  // Under an unchanged key the list stays empty; otherwise the same write would both put and
  // delete that key.
  if (newKey != key) removed.emplace_back(key);
  box.putAndDeleteAll(std::move(puts), removed);
  DeskChanges::tell(Kind<Item>::kChange);
  return item;
}

template <class Item>
void deleteItem(const std::string& key) {
  Variables v;
  store::Box& box = Kind<Item>::box(v);
  // Deleting a key that is not stored is no error, unlike editing one: it returns quietly and
  // announces nothing.
  if (!box.containsKey(Key(key))) return;
  box.deleteKey(Key(key));
  DeskChanges::tell(Kind<Item>::kChange);
}

// Stores `item` under its key together with its ledger entry (and the total
// a book moves); part of the sale's or return's desk action.
template <class Item>
void storeWithEntry(const Item& item, const Ledger& ledger, bool sale, const Student& student,
                    const QDateTime& now) {
  // The box, the ledger and the receipt are written one after another. What makes them a single
  // step is the DeskAction the calling Sales method holds open, so this must not be called outside
  // one.
  Variables v;
  Kind<Item>::box(v).put(Key(item.name), Value::of(item));
  Kind<Item>::record(ledger, sale, student, item);
  // The receipt: the copy's price paid, or given back naming its sale's receipt.
  Receipt receipt;
  receipt.kind = sale ? Kind<Item>::kSoldReceipt : Kind<Item>::kReturnReceipt;
  receipt.studentName = student.name;
  receipt.cardId = student.cardId;
  // The full key, not just the title, identifies the item. A later return looks for its sale's
  // receipt by this key together with the card id.
  receipt.item = item.name;
  receipt.title = titleOf(item.name);
  receipt.teacher = item.teacher.name;
  receipt.stage = item.stage;
  receipt.amount = item.price;
  // A student who is not delayed owes "0", and so does a delayed one with no amount recorded.
  receipt.owed = student.isDelayed() ? student.delayedAmount.value_or("0") : "0";
  if (!sale) receipt.refunds = receiptToRefund(Kind<Item>::kSoldReceipt, student.cardId, item.name);
  issueReceipt(std::move(receipt), now);
  // Both flags are raised because the item's counts and the day's ledger have changed.
  DeskChanges::tell(Kind<Item>::kChange | Change::Day);
}

template <class Item>
Item sellItem(const std::string& key, const Student& buyer, const QDateTime& now, const Ledger& ledger) {
  Item item = storedItem<Item>(key);
  // A remaining count that is not a number passes this test, since isNotZero treats it as not 0.
  // It is then refused by moved below, with a message that shows the text.
  if (!isNotZero(item.remaining)) throw DeskError(Kind<Item>::kNoneLeft);
  if constexpr (Kind<Item>::kHasShare) {
    // The ledger moves today's total by this share, so a text that is not a number has to stop the
    // sale before the first write.
    if (!parseDecimal(item.centerPercentage))
      throw DeskError("The stored center percentage is not a number: \"" + item.centerPercentage + "\"");
  }
  // All changes are made to the local copy, so a throw from any of them leaves the stored counts
  // alone. With quantity 10, remaining 10 and sold 0, one sale gives 9, 9 and 1.
  item.quantity = moved(item.quantity, -1, "quantity");
  item.remaining = moved(item.remaining, -1, "remaining count");
  // The whole buyer is stored with the sale, and returnItem later finds the sale by the card id in
  // it.
  item.buyers.emplace_back(freeStamp(item.buyers, saleStamp(now)), buyer);
  item.sold = moved(item.sold, 1, "sold count");
  storeWithEntry(item, ledger, true, buyer, now);
  return item;
}

template <class Item>
Item returnItem(const std::string& key, const Student& student, const QDateTime& now, const Ledger& ledger) {
  Item item = storedItem<Item>(key);
  // New sales are appended, so for a student who bought two copies the search finds the earlier
  // one, and one return takes back just that one.
  const auto sale = std::find_if(item.buyers.begin(), item.buyers.end(),
                                 [&](const auto& b) { return b.second.cardId == student.cardId; });
  if (sale == item.buyers.end()) {
    // Without a card id the message would have no subject, so a general one stands in.
    const std::string who = student.cardId.empty() ? std::string("This student") : student.cardId;
    throw DeskError(who + Kind<Item>::kNotBought);
  }
  if constexpr (Kind<Item>::kHasShare) {
    if (!parseDecimal(item.centerPercentage))
      throw DeskError("The stored center percentage is not a number: \"" + item.centerPercentage + "\"");
  }
  item.quantity = moved(item.quantity, 1, "quantity");
  item.remaining = moved(item.remaining, 1, "remaining count");
  // `sale` points into item.buyers, so the list must not change between the search and this erase.
  // The counts moved above leave it alone.
  item.buyers.erase(sale);
  item.sold = moved(item.sold, -1, "sold count");
  storeWithEntry(item, ledger, false, student, now);
  return item;
}

// The placeholder goes in last, after the caller has built its list, so it does not shift the
// stages while codeEditStages matches them by position.
std::vector<StageChoice> withSelect(std::vector<StageChoice> stages) {
  stages.insert(stages.begin(), StageChoice{"Select Stage", std::string(kSelectStage)});
  return stages;
}

}  // namespace

std::vector<StageChoice> newBookStages() {
  std::vector<StageChoice> out;
  for (const Stage& st : kStages) {
    // The first stage is recognised by its address, which works because `st` is a reference into
    // kStages; a copy would never match.
    const std::string text(&st == &kStages.front() ? st.displayText : st.text());
    out.push_back({text, text});
  }
  return withSelect(std::move(out));
}

std::vector<StageChoice> newCodeStages() {
  std::vector<StageChoice> out;
  for (const Stage& st : kStages) out.push_back({std::string(st.text()), std::string(st.text())});
  return withSelect(std::move(out));
}

std::vector<StageChoice> bookEditStages() {
  std::vector<StageChoice> out;
  // The two texts differ on purpose: the catalogue text is for the reader, and the English one is
  // what the edited book stores and carries in its key.
  for (const Stage& st : kStages) out.push_back({std::string(st.text()), std::string(st.displayText)});
  return withSelect(std::move(out));
}

std::vector<StageChoice> codeEditStages() {
  // Stored as batches have always stored them; shown as the stages' English
  // names, "First Prep" and "Second Prep" included.
  static const char* const values[] = {
      "First Primary", "Second Primary", "Third Primary", "Fourth Primary", "Fifth Primary", "Sixth Primary",
      "First prep",    "Second prep",    "Third Prep",    "First Secondry", "Second Secondry", "Third Secondry"};
  std::vector<StageChoice> out;
  std::size_t i = 0;
  // Texts and stored values are paired by position, so a stage added to or moved within kStages
  // needs the same change in `values`.
  for (const Stage& st : kStages) out.push_back({std::string(st.displayText), values[i++]});
  return withSelect(std::move(out));
}

std::string compositeKey(std::string_view title, std::string_view teacher, std::string_view stage) {
  std::string key;
  // The extra 2 is for the two separators.
  key.reserve(title.size() + teacher.size() + stage.size() + 2);
  key.append(title).append("/").append(teacher).append("/").append(stage);
  return key;
}

// Without a "/" find gives npos, and substr then returns the whole name.
std::string titleOf(std::string_view name) { return std::string(name.substr(0, name.find('/'))); }

// Using the number as card id lets returnItem find the sale again when the same number is given.
// The parent's phone stays empty, so notifyParent sends nothing for such a buyer.
Student walkInBuyer(const std::string& number) {
  Student s;
  s.phone = number;
  s.cardId = number;
  s.school = Value(std::string());
  s.delayed = false;
  s.delayedAmount = "0";
  return s;
}

// The padded 24-hour form has a fixed width, so newSerial's prefix test picks out the serials of
// this very second, with or without a "-2" ending.
std::string serialAt(const QDateTime& t) {
  return t.toString(QStringLiteral("ddMMyyyyHHmmss")).toStdString();
}

std::string saleStamp(const QDateTime& t) {
  return (Clock::timeDashes(t) + QLatin1Char('/') + Clock::dayMonthYear(t)).toStdString();
}

bool isNotZero(std::string_view count) {
  const auto value = parseDecimal(count);
  return !value || *value != 0;
}

std::vector<std::shared_ptr<const Book>> storedBooks() { return storedItems<Book>(); }
std::vector<std::shared_ptr<const OnlineCode>> storedCodes() { return storedItems<OnlineCode>(); }

SerialLookup findCodeBySerial(std::string_view serial) {
  SerialLookup found;
  // Counts batches that still have codes, not the codes themselves.
  std::size_t remaining = 0;
  for (auto& code : storedCodes()) {
    if (code->serial != serial) continue;
    if (isNotZero(code->remaining)) ++remaining;
    // The move comes last because it leaves `code` empty.
    found.batches.push_back(std::move(code));
  }
  if (found.batches.empty()) {
    found.result = SerialLookup::Result::NotFound;
  } else if (remaining == 0) {
    // The order of these tests matters. Two batches with one serial, one of them sold out, give
    // Several and not Found, because sold-out batches stay in the list; two that are both sold out
    // give NoneRemaining.
    found.result = SerialLookup::Result::NoneRemaining;
  } else if (found.batches.size() > 1) {
    found.result = SerialLookup::Result::Several;
  } else {
    found.result = SerialLookup::Result::Found;
    found.code = found.batches.front();
  }
  return found;
}

Sales::Sales(MessageSend send, Clock clock) : send_(std::move(send)), clock_(std::move(clock)) {}

namespace {
// The message after a sale or return; none to an empty number, and a failure
// goes to the console only.
void notifyParent(const MessageSend& send, const std::string& kind, const Teacher& teacher,
                  const Student& student) {
  if (!send || blank(student.parrentPhone)) return;
  // Everything the message needs is captured by value, so the task does not depend on the caller's
  // objects still existing. The catch inside keeps a failed message from reaching the sale.
  handOver([send, kind, teacher = teacher.name, student] {
    try {
      send(student.parrentPhone, kind, teacher, student.cardId, student.name, "", {});
    } catch (const std::exception& e) {
      std::cerr << kind << " message not sent: " << e.what() << '\n';
    }
  });
}
}  // namespace

Book Sales::addBook(const StockForm& form) const { return addItem<Book>(form, clock_.now()); }

Book Sales::editBook(const std::string& key, const StockForm& form) const { return editItem<Book>(key, form); }

void Sales::deleteBook(const std::string& key) const { deleteItem<Book>(key); }

Book Sales::sellBook(const std::string& key, const Student& buyer) const {
  // The copy, its money, its ledger entry and the parent's message: one action.
  DeskAction action;
  Book book = sellItem<Book>(key, buyer, clock_.now(), Ledger(clock_));
  // A refused sale throws before this line, so no message is handed over for it.
  notifyParent(send_, Kind<Book>::kSell, book.teacher, buyer);
  // Any throw above skips the commit, and then nothing of the sale is kept.
  action.commit();
  return book;
}

Book Sales::returnBook(const std::string& key, const Student& student) const {
  DeskAction action;
  Book book = returnItem<Book>(key, student, clock_.now(), Ledger(clock_));
  notifyParent(send_, Kind<Book>::kReturn, book.teacher, student);
  action.commit();
  return book;
}

OnlineCode Sales::addCode(const StockForm& form) const { return addItem<OnlineCode>(form, clock_.now()); }

OnlineCode Sales::editCode(const std::string& key, const StockForm& form) const {
  return editItem<OnlineCode>(key, form);
}

void Sales::deleteCode(const std::string& key) const { deleteItem<OnlineCode>(key); }

OnlineCode Sales::sellCode(const std::string& key, const Student& buyer, bool notify) const {
  DeskAction action;
  OnlineCode code = sellItem<OnlineCode>(key, buyer, clock_.now(), Ledger(clock_));
  // `notify` governs the message alone; the ledger entry and the receipt are made either way.
  if (notify) notifyParent(send_, Kind<OnlineCode>::kSell, code.teacher, buyer);
  action.commit();
  return code;
}

OnlineCode Sales::returnCode(const std::string& key, const Student& student) const {
  DeskAction action;
  // The student passed in supplies the details for the receipt and the message. The buyer kept
  // with the sale is only matched by card id and then removed.
  OnlineCode code = returnItem<OnlineCode>(key, student, clock_.now(), Ledger(clock_));
  notifyParent(send_, Kind<OnlineCode>::kReturn, code.teacher, student);
  action.commit();
  return code;
}

}  // namespace ordavo
