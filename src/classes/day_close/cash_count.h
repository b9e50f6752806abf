// The cash counted in the drawer at a Save & Clear, against today's earnings.
// The desk types what it counted before it sees what it should hold (a blind
// count); the count is stored in the `cashcount` box in the same desk action
// as the day's move, under "yyyy-MM-dd/N", N counting the closes of that day
// from 1, so a second close of the same day keeps a second count.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "classes/common/clock.h"
#include "store/value.h"

namespace ordavo {

struct CashCount {
  bool counted = false;     // false: the close skipped the count
  std::string amount;       // what the drawer held, "" when not counted
  std::string expected;     // today's earnings at the close
  std::string difference;   // amount - expected: below 0 short, above 0 over; "" when not counted
  std::string user;         // who closed (the signed-in user's name)
  std::string time;         // when, "yyyy-MM-dd hh:mm:ss"
  bool operator==(const CashCount&) const = default;
};

// A typed count as an amount: a decimal number of 0 or more; none otherwise.
std::optional<double> cashTyped(const std::string& typed);

// The count of `typed` (a number, else DeskError) against today's earnings,
// by the signed-in user, now; or, without `typed`, the close not counted.
CashCount countCash(const std::optional<std::string>& typed, const Clock& clock = Clock());

// "Short by 20.0 EGP", "Over by 5.0 EGP", "Even", "Not counted".
std::string cashVerdict(const CashCount& count);

store::Value cashCountValue(const CashCount& count);
std::optional<CashCount> cashCountOf(const store::Value& value);

// Puts `count` under the next key of `dateKey`; inside a desk action it is
// stored with the action's other writes or not at all. Throws StoreError.
void storeCashCount(const std::string& dateKey, const CashCount& count);

// The counts of `dateKey`, in the order the closes stored them.
std::vector<CashCount> cashCountsOf(const std::string& dateKey);

// The count of the desk's last close, of whatever day; none before any.
std::optional<CashCount> lastCashCount();

}  // namespace ordavo
