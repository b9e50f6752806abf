// Selling the center's books and online codes at the desk: adding, editing
// and deleting a book (the books box) or a batch of codes (the onlinecodes
// box), selling one copy or code to a buyer and taking one back, and finding
// a batch by its serial. Every operation checks what it needs before it
// writes anything, and stores its records whole or not at all: a failure
// throws (DeskError for what the desk must correct, store::StoreError for a
// write the disk refused) with every box as it was.
#pragma once

#include <QDateTime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "classes/common/clock.h"
#include "classes/common/desk_error.h"
#include "classes/registry/management.h"
#include "classes/students/registration.h"

namespace ordavo {

// One item of a stage list: the text shown and the value stored.
struct StageChoice {
  std::string shown;
  std::string value;
  bool operator==(const StageChoice&) const = default;
};

// "Select Stage" (value "select") first in every list. A new book: "First
// Primary" as that English text, the other eleven stages as their catalogue
// texts. A new batch of codes: all twelve as catalogue texts. Editing a
// book: catalogue texts shown, English display texts stored. Editing a
// batch: English texts shown and stored as written, "First prep" and
// "Second prep" with a lower-case p.
std::vector<StageChoice> newBookStages();
std::vector<StageChoice> newCodeStages();
std::vector<StageChoice> bookEditStages();
std::vector<StageChoice> codeEditStages();


// What the add and edit dialogs hold, as typed.
struct StockForm {
  std::string title;
  std::string price;
  std::string quantity;
  std::string centerPercentage;  // books only; an edit keeps the stored one
  std::string teacher;           // the chosen teacher's name
  std::string stage;             // the chosen stage value
};

// title + "/" + teacher + "/" + stage: a book's or batch's key.
std::string compositeKey(std::string_view title, std::string_view teacher, std::string_view stage);
// The part of a key before its first "/".
std::string titleOf(std::string_view name);

// A buyer who is no registered student: phone and card id both `number`,
// every other text empty, not delayed. Never stored in the students box.
Student walkInBuyer(const std::string& number);

// The sale stamp: the time "h-m-s", "/", the date "dd-MM-yyyy".
std::string saleStamp(const QDateTime& t);

// A count or amount as the desk reads it: on sale while `remaining` is not
// 0, taking returns while `sold` is not 0. A text that is not a number counts
// as not 0, so the desk reaches the operation and is told what is wrong.
bool isNotZero(std::string_view count);

// The records of the books and onlinecodes boxes in box order, sharing what
// the boxes hold.
std::vector<std::shared_ptr<const Book>> storedBooks();
std::vector<std::shared_ptr<const OnlineCode>> storedCodes();

// The serial of a book or batch added at `t`: the date "ddMMyyyy" and the
// time on the 24-hour clock "HHmmss". A clock of 12 hours without leading
// zeros gave one serial to two times of a day (9:05:03 in the morning and
// in the evening, 1:23:04 and 12:03:04); serials stored that way stay as
// they are. A record added in the same second as another of its box gets
// "-2", "-3", ... after it, so no two new serials of a box are alike.
std::string serialAt(const QDateTime& t);

// The sale by serial. Batches stored before serials were unique may still
// share one: then the desk is asked which of them is sold.
struct SerialLookup {
  enum class Result {
    NotFound,       // no batch has this serial
    NoneRemaining,  // every batch with this serial is sold out
    Found,          // one batch, with codes remaining: `code`
    Several,        // more than one batch has it, some with codes remaining
  };
  Result result = Result::NotFound;
  std::shared_ptr<const OnlineCode> code;                   // Found: the batch to sell
  std::vector<std::shared_ptr<const OnlineCode>> batches;  // every batch with this serial, in box order
};
SerialLookup findCodeBySerial(std::string_view serial);

class Sales {
 public:
  explicit Sales(MessageSend send = gatewayMessages(), Clock clock = Clock());

  // Stores a new book under its key (replacing a book of the same title,
  // teacher and stage) and returns it. Refuses a teacher that is not stored
  // and a price, quantity or share that is not a number.
  Book addBook(const StockForm& form) const;

  // Stores the book under the key the form gives, with the form's title,
  // teacher, stage, price, and quantity as both its quantity and remaining;
  // sold, buyers, dates, serial and share stay. Refuses, leaving the stored
  // book as it was: a book no longer stored, a teacher that is not stored,
  // a price or quantity that is not a number, and a new key that another
  // book already holds.
  Book editBook(const std::string& key, const StockForm& form) const;

  void deleteBook(const std::string& key) const;

  // Sells one copy: quantity and remaining down by one, the buyer under a
  // new sale stamp, sold up by one; today's total up by the book's share and
  // a "Sell Book" entry. Then the "Sell Book" message to the buyer's parent.
  // Refuses a book with nothing remaining or with counts that are not numbers.
  Book sellBook(const std::string& key, const Student& buyer) const;

  // Takes back the copy of the first sale to a buyer with the student's
  // card id: quantity and remaining up by one, that sale removed, sold down
  // by one; today's total down by the share and a "Return Book" entry. Then
  // the "Return Book" message. A student who bought no copy is refused with
  // nothing stored and no message.
  Book returnBook(const std::string& key, const Student& student) const;

  // The same for batches of codes; they have no share and never move
  // today's total. `notify` false sells without a message (the sale by
  // serial).
  OnlineCode addCode(const StockForm& form) const;
  OnlineCode editCode(const std::string& key, const StockForm& form) const;
  void deleteCode(const std::string& key) const;
  OnlineCode sellCode(const std::string& key, const Student& buyer, bool notify = true) const;
  OnlineCode returnCode(const std::string& key, const Student& student) const;

 private:
  MessageSend send_;
  Clock clock_;
};

}  // namespace ordavo
