// A receipt as the desk issued it, and its stored layout in the receipts box:
// a map of text fields under the receipt's number, so a reprint shows what
// was printed, whatever has changed since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/value.h"

namespace ordavo {

// What a receipt was issued for.
enum class ReceiptKind : std::uint8_t {
  Attendance,     // at the room's fee or a special fee (its note says which)
  PrivateLesson,  // the private/American lesson
  BookSale,
  CodeSale,
  GiveBack,    // an attendance given back
  BookReturn,
  CodeReturn,
};

bool isRefund(ReceiptKind kind);

struct Receipt {
  std::uint32_t number = 0;
  ReceiptKind kind = ReceiptKind::Attendance;
  std::uint32_t refunds = 0;  // the receipt a refund gives back, 0 when none is known
  std::string date;           // dd-MM-yyyy
  std::string time;           // HH:mm:ss, 24-hour clock
  std::string branch;
  std::string user;
  std::string studentName;
  std::string cardId;
  std::string item;     // the room, the book's or the code's key
  std::string title;    // the book's or code's title; "" for a room
  std::string teacher;
  std::string stage;
  std::string amount;   // paid, or given back
  std::string note;     // the attendance note ("مخفض", "توأم", "ادارة", "مؤجل", ...)
  std::string deferred; // what a deferred attendance leaves owing, "" otherwise
  std::string owed;     // what the student owed when it was issued
  std::string count;    // the private lesson's student count

  bool operator==(const Receipt&) const = default;
};

store::Value receiptValue(const Receipt& receipt);
// The receipt stored under `number`; nullopt when `stored` is not one.
std::optional<Receipt> receiptFrom(std::uint32_t number, const store::Value& stored);

}  // namespace ordavo
