// The center's share a book return took off the day's total. The return's
// ledger entry holds the book's full price, so the share is looked for, in
// this order: the book still in the books box under its name
// (title/teacher/stage), whose centerPercentage the return took off; else a
// sale of that book in today's ledger (the same student's first); else the
// latest saved day holding a sale of it.
#pragma once

#include <optional>
#include <string>

#include "adapters/records.h"

namespace ordavo {

class Variables;

// Nothing when no share is found.
std::optional<std::string> bookReturnShare(const HistoryPack& ret, const Variables& v);

}  // namespace ordavo
