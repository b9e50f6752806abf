// Reads of the saved history. The `allhistory` box maps the date of each
// "Save & Clear", written "yyyy-MM-dd", to the list of HistoryPack entries
// saved then; its keys sort in calendar order. These reads decode only the
// entries they return, so they stay quick when years of history are held
// encoded (store::Box::Holding), and they keep nothing in the box.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "store/box.h"

namespace ordavo {

// Every saved entry whose `studentId` is `cardId` (exact text comparison),
// from the earliest saved day to the latest, each day's entries in the order
// its list holds them. Items of a day's list that are not HistoryPack
// records, and days whose value is not a list, contribute nothing. When
// `dayStarts` is given, it gets the position in the result where each day
// with entries begins.
std::vector<HistoryPack> savedEntriesOfStudent(const store::Box& allhistory,
                                               std::string_view cardId,
                                               std::vector<std::size_t>* dayStarts = nullptr);

// The entries saved under `dateKey` ("yyyy-MM-dd"), in list order; nullopt
// when nothing is saved under that key. Items that are not HistoryPack
// records are left out.
std::optional<std::vector<HistoryPack>> savedEntriesOfDate(const store::Box& allhistory,
                                                           std::string_view dateKey);

}  // namespace ordavo
