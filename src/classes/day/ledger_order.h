// The order in which the day's ledger entries happened.
//
// Ledger keys and times are on the 12-hour clock without an AM/PM mark and
// without leading zeros ("9-5-3", "10-1-2", a book sale "9:5:3", a second
// entry of the same second "9-5-3 (2)"), so neither their text order nor the
// time alone tells 9 AM from 9 PM. What does is the order the entries were
// written in: a box file only ever appends, so its frames run in time order.
// Every report and history reader lists entries through orderByTimeOfDay.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"
#include "store/box.h"

namespace ordavo {

// Seconds past noon or midnight of a ledger time or key: "h-m-s" or "h:m:s"
// on the 12-hour clock ("12" counting as 0), a " (n)" suffix left out, and
// for a session stamp "dd-MM-yyyy/h:m:s" the part after "/". nullopt when
// the text is not such a time.
std::optional<int> secondsPastHalfDay(std::string_view time);

// What is known of the order the times come in.
enum class GivenOrder {
  // The order they were written in (a box's frames).
  Written,
  // A list saved at the end of a day: in the order written, or, for lists
  // saved earlier, in the text order of the ledger keys.
  Saved,
};

// The positions of `times` in the order the entries happened.
//
// In the order written, each time that reads earlier than the one before has
// passed noon (or midnight), so the real time of day follows. The first time
// is taken for a morning one when its hour is 8 to 11 (the desk opens in the
// morning) and for an afternoon one otherwise (12 and 1 to 7).
//
// A saved list whose times run in the text order of the keys is one saved
// before lists kept the written order; there the hour alone decides: 8 to 11
// the morning, 12 and 1 to 7 the afternoon. Times that are not times go
// last, in the order given. Equal times keep the order given.
std::vector<std::size_t> orderByTimeOfDay(const std::vector<std::string>& times, GivenOrder given);

// The time of day of each of `times`, in seconds past the midnight the
// first one follows, placed as orderByTimeOfDay places them (past 24 hours
// when the times run over more than one day); nullopt for a text that is not
// a time.
std::vector<std::optional<long>> timesOfDay(const std::vector<std::string>& times, GivenOrder given);

// The key an entry is stored under in today's ledger, without its " (n)":
// its `time`, with ":" for a book sale.
std::string ledgerKeyOf(const HistoryPack& entry);

// The keys of a box whose keys are each written once (today's ledger), in the
// order they were written.
std::vector<store::Key> keysInWrittenOrder(const store::Box& box);

// The HistoryPack entries of a ledger box (todayhistory, otherTodayhistory)
// in the order they happened.
std::vector<HistoryPack> entriesInTimeOrder(const store::Box& ledger);

// A saved day's list (or a student's entries of one saved day) in the order
// the entries happened.
void putInTimeOrder(std::vector<HistoryPack>& savedDay);

}  // namespace ordavo
