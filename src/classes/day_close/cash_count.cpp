/*
 * Compares the cash typed at a close with today's earnings and keeps the result as a map in the
 * `cashcount` box. countCash builds the count, cashCountValue and cashCountOf turn it into a
 * stored value and back, and storeCashCount files it under the next number of its date. Two
 * readers work from the box: one gives a date's counts by close number, the other the newest count
 * by the order of writing. Both pass over a record that cashCountOf cannot read.
 */
#include "classes/day_close/cash_count.h"

#include <cmath>

#include "classes/accounts/accounts.h"
#include "classes/common/decimal_text.h"
#include "classes/common/desk_error.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/day/ledger_order.h"

namespace ordavo {

namespace {

using store::Key;
using store::Map;
using store::Value;

// The position matters: cashCountValue and cashCountOf pair these names with the members of
// CashCount by index, so a name moved here must move in both.
const char* const kFields[] = {"amount", "expected", "difference", "user", "time"};

// The number after "yyyy-MM-dd/" in a count's key; 0 for a key of another form.
unsigned long closeNumber(const std::string& key, std::size_t prefix) {
  if (key.size() <= prefix) return 0;
  unsigned long n = 0;
  for (std::size_t i = prefix; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    n = n * 10 + static_cast<unsigned long>(key[i] - '0');
  }
  return n;
}

}  // namespace

std::optional<double> cashTyped(const std::string& typed) {
  const std::optional<double> v = parseDecimal(typed);
  // NaN compares false with 0, so the sign test alone would let it through.
  if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
  return v;
}

CashCount countCash(const std::optional<std::string>& typed, const Clock& clock) {
  CashCount c;
  c.expected = Ledger(clock).todaysEarnings();
  c.user = Accounts::signedInName();
  c.time = clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
  // A skipped count still carries the expected earnings, the user and the time; amount and
  // difference stay "".
  if (!typed) return c;
  const std::optional<double> amount = cashTyped(*typed);
  if (!amount) throw DeskError("Enter Valid Number", "\"" + *typed + "\" is not an amount of cash");
  c.counted = true;
  c.amount = formatDecimal(*amount);
  // Earnings that are no number (never written so) count as 0.
  c.difference = formatDecimal(*amount - parseDecimal(c.expected).value_or(0));
  return c;
}

std::string cashVerdict(const CashCount& c) {
  if (!c.counted) return "Not counted";
  const double d = parseDecimal(c.difference).value_or(0);
  // The word carries the sign, so it is dropped: 480 counted against 500 expected stores -20 and
  // reads "Short by 20.0 EGP".
  if (d < 0) return "Short by " + formatDecimal(-d) + " EGP";
  if (d > 0) return "Over by " + formatDecimal(d) + " EGP";
  return "Even";
}

Value cashCountValue(const CashCount& c) {
  Map m;
  m.emplace_back("counted", c.counted);
  for (const auto& [name, text] : {std::pair{kFields[0], &c.amount}, {kFields[1], &c.expected},
                                   {kFields[2], &c.difference}, {kFields[3], &c.user}, {kFields[4], &c.time}}) {
    m.emplace_back(name, *text);
  }
  return Value(std::move(m));
}

// All or nothing: one field that is absent or not text rejects the whole record, so callers never
// get a half-filled count.
std::optional<CashCount> cashCountOf(const Value& value) {
  if (!value.isMap()) return std::nullopt;
  const Value* counted = value.find("counted");
  if (!counted || !counted->isBool()) return std::nullopt;
  CashCount c;
  c.counted = counted->asBool();
  std::string* fields[] = {&c.amount, &c.expected, &c.difference, &c.user, &c.time};
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const Value* f = value.find(kFields[i]);
    if (!f || !f->isText()) return std::nullopt;
    *fields[i] = f->asText();
  }
  return c;
}

void storeCashCount(const std::string& dateKey, const CashCount& count) {
  Variables v;
  const std::string prefix = dateKey + "/";
  unsigned long last = 0;
  v.cashcount.forEachWithPrefix(prefix, [&](const Key& key, const Value&) {
    // Takes the highest number, not how many records there are: with /1 and /3 stored the next is
    // /4, so a gap never leads to overwriting a count.
    last = std::max(last, closeNumber(key.asText(), prefix.size()));
  });
  v.cashcount.put(Key(prefix + std::to_string(last + 1)), cashCountValue(count));
}

std::vector<CashCount> cashCountsOf(const std::string& dateKey) {
  const Variables v;
  const std::string prefix = dateKey + "/";
  std::vector<std::pair<unsigned long, CashCount>> found;
  v.cashcount.forEachWithPrefix(prefix, [&](const Key& key, const Value& value) {
    if (auto c = cashCountOf(value)) found.emplace_back(closeNumber(key.asText(), prefix.size()), std::move(*c));
  });
  // Compared as numbers, because as text "/10" would come before "/2".
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CashCount> out;
  for (auto& [n, c] : found) out.push_back(std::move(c));
  return out;
}

std::optional<CashCount> lastCashCount() {
  const Variables v;
  const std::vector<Key> keys = keysInWrittenOrder(v.cashcount);
  // Newest first, going on to older records until one reads as a count.
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
    if (const Value* value = v.cashcount.find(*k)) {
      if (auto c = cashCountOf(*value)) return c;
    }
  }
  return std::nullopt;
}

}  // namespace ordavo
