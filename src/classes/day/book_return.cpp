/*
 * Tries the book's own record, then today's ledger, then the saved days, and stops at the first
 * share that reads as a number. saleShare() scans one list of entries for both of the last two,
 * with `get` hiding how each list holds them.
 */
#include "classes/day/book_return.h"

#include "classes/common/decimal_text.h"
#include "classes/common/variables.h"
#include "classes/day/saved_history.h"

namespace ordavo {

namespace {

using store::Key;
using store::Value;

bool sameBook(const HistoryPack& a, const HistoryPack& b) {
  return a.bookTitle == b.bookTitle && a.bookStage == b.bookStage && a.teacher.name == b.teacher.name;
}

// The share a sale among `entries` brought for the book `ret` gives back:
// the same student's sale first, else any sale of that book.
template <class Entries, class Get>
std::optional<std::string> saleShare(const HistoryPack& ret, const Entries& entries, Get get) {
  // Another student's sale is only held back while the scan goes on: "20" from another student,
  // then "25" from the same one, gives "25".
  std::optional<std::string> any;
  for (const auto& item : entries) {
    const HistoryPack* sale = get(item);
    if (!sale || sale->category != "Sell Book" || !sameBook(*sale, ret)) continue;
    if (!parseDecimal(sale->price)) continue;
    if (sale->studentId == ret.studentId) return sale->price;
    if (!any) any = sale->price;
  }
  return any;
}

}  // namespace

std::optional<std::string> bookReturnShare(const HistoryPack& ret, const Variables& v) {
  const Value* stored = v.books.find(Key(ret.bookTitle + "/" + ret.teacher.name + "/" + ret.bookStage));
  if (stored) {
    // A record whose share is not a number counts as no record, and the search goes on to the
    // sales.
    if (const auto* book = stored->record<Book>(); book && parseDecimal(book->centerPercentage)) {
      return book->centerPercentage;
    }
  }
  auto fromBox = [](const auto& entry) { return entry.second.value.template record<HistoryPack>(); };
  if (auto share = saleShare(ret, v.todayhistory.entries(), fromBox)) return share;
  const SavedHistory saved(v.allhistory);
  const std::vector<std::string> days = saved.days();
  // The preference for the same student holds within one day only: another student's sale on a
  // later day wins over their own on an earlier one.
  for (auto day = days.rbegin(); day != days.rend(); ++day) {
    const auto entries = saved.entriesOfDate(*day);
    if (!entries) continue;
    if (auto share = saleShare(ret, *entries, [](const HistoryPack& h) { return &h; })) return share;
  }
  return std::nullopt;
}

}  // namespace ordavo
