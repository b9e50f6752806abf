/*
 * Stores a receipt as a map that leaves out empty texts and a zero refunds, and reads it back.
 * Both directions run the same visitor over the text fields, so each name is written once. The
 * number is not in the map; the reader takes it from its caller.
 */
#include "adapters/receipt.h"

#include <array>
#include <utility>

namespace ordavo {

using store::Value;

namespace {

// Indexed by the value of ReceiptKind, so the order must follow the enum: GiveBack is 4 and finds
// giveBack. Stored receipts hold these names, so one written under a changed name no longer reads.
constexpr std::array<const char*, 7> kKindNames = {"attendance", "private", "book",      "code",
                                                   "giveBack",   "bookReturn", "codeReturn"};

// Each text field under its stored name.
template <class Visit>
void eachText(Receipt& r, Visit visit) {
  visit("date", r.date);
  visit("time", r.time);
  visit("branch", r.branch);
  visit("user", r.user);
  visit("student", r.studentName);
  visit("card", r.cardId);
  visit("item", r.item);
  visit("title", r.title);
  visit("teacher", r.teacher);
  visit("stage", r.stage);
  visit("amount", r.amount);
  visit("note", r.note);
  visit("deferred", r.deferred);
  visit("owed", r.owed);
  visit("count", r.count);
}

}  // namespace

bool isRefund(ReceiptKind kind) {
  return kind == ReceiptKind::GiveBack || kind == ReceiptKind::BookReturn || kind == ReceiptKind::CodeReturn;
}

Value receiptValue(const Receipt& receipt) {
  store::Map m;
  m.emplace_back(Value("kind"), Value(kKindNames[static_cast<std::size_t>(receipt.kind)]));
  if (receipt.refunds != 0) m.emplace_back(Value("refunds"), Value(static_cast<std::int64_t>(receipt.refunds)));
  // The visitor takes a mutable receipt, so the const argument is copied first.
  Receipt copy = receipt;
  eachText(copy, [&](const char* name, const std::string& text) {
    if (!text.empty()) m.emplace_back(Value(name), Value(text));
  });
  return Value(std::move(m));
}

std::optional<Receipt> receiptFrom(std::uint32_t number, const Value& stored) {
  if (!stored.isMap()) return std::nullopt;
  Receipt r;
  r.number = number;
  const Value* kind = stored.find("kind");
  if (!kind || !kind->isText()) return std::nullopt;
  std::size_t k = 0;
  while (k < kKindNames.size() && kind->asText() != kKindNames[k]) ++k;
  // An unknown kind gives nothing rather than a receipt of the wrong kind.
  if (k == kKindNames.size()) return std::nullopt;
  r.kind = static_cast<ReceiptKind>(k);
  if (const Value* refunds = stored.find("refunds"); refunds && refunds->isInt())
    r.refunds = static_cast<std::uint32_t>(refunds->asInt());
  // A text left out when writing finds no entry here and keeps its empty default.
  eachText(r, [&](const char* name, std::string& text) {
    if (const Value* v = stored.find(name); v && v->isText()) text = v->asText();
  });
  return r;
}

}  // namespace ordavo
