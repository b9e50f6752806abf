#include "classes/day/ledger_order.h"

#include <algorithm>
#include <numeric>

namespace ordavo {

namespace {

constexpr int kHalfDay = 12 * 3600;

// A whole number of one or two digits at `at`, moving past it.
std::optional<int> number(std::string_view s, std::size_t& at) {
  const std::size_t start = at;
  int n = 0;
  while (at < s.size() && at - start < 2 && s[at] >= '0' && s[at] <= '9') n = n * 10 + (s[at++] - '0');
  if (at == start) return std::nullopt;
  return n;
}

// An hour of 8 to 11 on the 12-hour clock: a morning one at a desk that
// opens at 8, when nothing else tells.
bool morning(int secondsPast) { return secondsPast >= 8 * 3600; }

}  // namespace

std::optional<int> secondsPastHalfDay(std::string_view time) {
  if (const auto slash = time.find('/'); slash != std::string_view::npos) time.remove_prefix(slash + 1);
  if (const auto space = time.find(" ("); space != std::string_view::npos) time = time.substr(0, space);
  std::size_t at = 0;
  const auto h = number(time, at);
  if (!h || at >= time.size() || (time[at] != '-' && time[at] != ':')) return std::nullopt;
  const char sep = time[at++];
  const auto m = number(time, at);
  if (!m || at >= time.size() || time[at] != sep) return std::nullopt;
  ++at;
  const auto s = number(time, at);
  if (!s || at != time.size()) return std::nullopt;
  if (*h < 1 || *h > 12 || *m > 59 || *s > 59) return std::nullopt;
  return (*h % 12) * 3600 + *m * 60 + *s;
}

std::vector<std::optional<long>> timesOfDay(const std::vector<std::string>& times, GivenOrder given) {
  const std::size_t n = times.size();
  std::vector<std::optional<int>> past(n);
  for (std::size_t i = 0; i < n; ++i) past[i] = secondsPastHalfDay(times[i]);

  // Read in the order given: past each time that reads earlier than the one
  // before, noon (or midnight) has gone by.
  std::vector<std::optional<long>> real(n);
  std::optional<int> previous;
  long half = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!past[i]) continue;
    if (!previous) {
      half = morning(*past[i]) ? 0 : kHalfDay;
    } else if (*past[i] < *previous) {
      half += kHalfDay;
    }
    previous = past[i];
    real[i] = *past[i] + half;
  }

  // A saved list in the text order of its keys may have been saved in that
  // order rather than as written. Read as written it must stay within one
  // day; when it does not, each hour is placed by itself.
  bool keyOrdered = given == GivenOrder::Saved;
  for (std::size_t i = 1; keyOrdered && i < n; ++i) keyOrdered = times[i - 1] <= times[i];
  if (keyOrdered && half >= 2L * kHalfDay) {
    for (std::size_t i = 0; i < n; ++i) {
      if (past[i]) real[i] = *past[i] + (morning(*past[i]) ? 0 : kHalfDay);
    }
  }
  return real;
}

std::vector<std::size_t> orderByTimeOfDay(const std::vector<std::string>& times, GivenOrder given) {
  const std::vector<std::optional<long>> real = timesOfDay(times, given);
  const std::size_t n = times.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (!real[a] || !real[b]) return real[a].has_value() && !real[b].has_value();
    return *real[a] < *real[b];
  });
  return order;
}

std::string ledgerKeyOf(const HistoryPack& entry) {
  std::string key = entry.time;
  if (entry.category == "Sell Book") std::replace(key.begin(), key.end(), '-', ':');
  return key;
}

std::vector<store::Key> keysInWrittenOrder(const store::Box& box) {
  std::vector<store::Key> keys = box.keys();
  std::vector<std::uint64_t> at;
  at.reserve(keys.size());
  for (const store::Key& k : keys) at.push_back(box.writtenAt(k).value_or(0));
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
  std::vector<store::Key> out;
  out.reserve(keys.size());
  for (std::size_t i : order) out.push_back(keys[i]);
  return out;
}

std::vector<HistoryPack> entriesInTimeOrder(const store::Box& ledger) {
  struct Written {
    std::uint64_t at;
    std::string key;
    const HistoryPack* entry;
  };
  std::vector<Written> written;
  written.reserve(ledger.length());
  for (const auto& [key, e] : ledger.entries()) {
    const auto* h = e.value.record<HistoryPack>();
    if (!h) continue;
    written.push_back({e.offset, key.isText() ? key.asText() : h->time, h});
  }
  std::stable_sort(written.begin(), written.end(),
                   [](const Written& a, const Written& b) { return a.at < b.at; });
  std::vector<std::string> keys;
  keys.reserve(written.size());
  for (const Written& w : written) keys.push_back(w.key);
  std::vector<HistoryPack> out;
  out.reserve(written.size());
  for (std::size_t i : orderByTimeOfDay(keys, GivenOrder::Written)) out.push_back(*written[i].entry);
  return out;
}

void putInTimeOrder(std::vector<HistoryPack>& savedDay) {
  std::vector<std::string> keys;
  keys.reserve(savedDay.size());
  for (const HistoryPack& h : savedDay) keys.push_back(ledgerKeyOf(h));
  std::vector<HistoryPack> out;
  out.reserve(savedDay.size());
  for (std::size_t i : orderByTimeOfDay(keys, GivenOrder::Saved)) out.push_back(std::move(savedDay[i]));
  savedDay = std::move(out);
}

}  // namespace ordavo
