/*
 * Works out the desk's figures afresh from the boxes at each call and writes nothing back. For the
 * hourly figures, session records and book entries both become Earned amounts with a time of day,
 * which are then summed into hours. The daily, teacher and debt figures read their boxes directly
 * and group by date, teacher name and stage. Amounts pass through amountOf, where anything that is
 * not a number counts as 0, so one odd record does not stop a figure.
 */
#include "classes/figures/desk_figures.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "classes/common/decimal_text.h"
#include "classes/common/variables.h"
#include "classes/day/book_return.h"
#include "classes/day/ledger_order.h"
#include "classes/day/saved_history.h"
#include "generated/stages.h"

namespace ordavo {

namespace {

using store::Key;
using store::Value;

double amountOf(const std::string& text) { return parseDecimal(text).value_or(0); }

// Takes a stored amount as text, whole number or real; a missing value or another type gives 0.
double amountOf(const Value* v) {
  if (!v) return 0;
  if (v->isText()) return amountOf(v->asText());
  if (v->isInt()) return static_cast<double>(v->asInt());
  if (v->isReal()) return v->asReal();
  return 0;
}

// An amount that came in at a time of day, in seconds (nullopt: no time).
struct Earned {
  std::optional<long> at;
  double amount;
};

// What the books sold and taken back on `date` brought, among `entries`
// placed on the day by `given`.
void addBooks(const std::vector<HistoryPack>& entries, GivenOrder given, const std::string& date,
              const Variables& v, std::vector<Earned>& out) {
  // `books` and `times` grow together, so that the answer of timesOfDay can be matched to its
  // entry by index. The pointers refer into `entries`, which must not change meanwhile.
  std::vector<const HistoryPack*> books;
  std::vector<std::string> times;
  for (const HistoryPack& h : entries) {
    if (h.date != date || (h.category != "Sell Book" && h.category != "Return Book")) continue;
    books.push_back(&h);
    times.push_back(ledgerKeyOf(h));
  }
  const std::vector<std::optional<long>> at = timesOfDay(times, given);
  for (std::size_t i = 0; i < books.size(); ++i) {
    const HistoryPack& h = *books[i];
    // A return counts against the hour it was made in, not the hour of the sale: a 50 sale at 10
    // and a return with a share of 20 at 14 give +50 and -20.
    const double amount = h.category == "Sell Book" ? amountOf(h.price)
                                                    : -amountOf(bookReturnShare(h, v).value_or("0"));
    out.push_back({at[i], amount});
  }
}

// The stage's position in kStages. The search stops at the last index even without a match, which
// keeps the result inside the array that owed() indexes with it.
std::size_t schoolOrder(const Stage& stage) {
  std::size_t i = 0;
  while (i + 1 < kStages.size() && kStages[i].key != stage.key) ++i;
  return i;
}

}  // namespace

Figures::Figures(Clock clock) : clock_(std::move(clock)) {}

std::vector<EarnedHour> Figures::todayByHour() const {
  Variables v;
  const QDateTime now = clock_.now();
  const std::string date = Clock::dayMonthYear(now).toStdString();
  std::vector<Earned> earned;

  // Sessions and private lessons ended today, in the order they were written.
  struct Stamp {
    std::uint64_t writtenAt;
    std::string stamp;
    double total;
  };
  std::vector<Stamp> stamps;
  v.report.forEachWithPrefix(date + "/", [&](const Key& key, const Value& value) {
    if (!value.isMap()) return;
    stamps.push_back({v.report.writtenAt(key).value_or(0), key.asText(), amountOf(value.find("Total"))});
  });
  // The times are handed on below as GivenOrder::Written, so the records must first stand in that
  // order; one without a writing mark counts as 0 and goes to the front.
  std::stable_sort(stamps.begin(), stamps.end(),
                   [](const Stamp& a, const Stamp& b) { return a.writtenAt < b.writtenAt; });
  std::vector<std::string> times;
  for (const Stamp& s : stamps) times.push_back(s.stamp);
  const std::vector<std::optional<long>> at = timesOfDay(times, GivenOrder::Written);
  for (std::size_t i = 0; i < stamps.size(); ++i) earned.push_back({at[i], stamps[i].total});

  // Books: a day closed earlier today, then today's ledger.
  if (auto saved = SavedHistory(v.allhistory).entriesOfDate(Clock::yearMonthDay(now).toStdString())) {
    // Save & Clear moves the ledger's entries into the saved history, so without this read the
    // books sold before a close would vanish from the day. Session records stay in `report` and
    // need no second read. The two lists go in separately because each has its own order.
    addBooks(*saved, GivenOrder::Saved, date, v, earned);
  }
  addBooks(entriesInTimeOrder(v.todayhistory), GivenOrder::Written, date, v, earned);

  std::map<int, double> byHour;
  // Seeds the usual hours with 0 so that they show on a quiet day too; this also guarantees that
  // begin() and rbegin() below have an hour to read.
  for (int h = kFirstHour; h <= kLastHour; ++h) byHour[h] = 0;
  for (const Earned& e : earned) {
    // Whole hours from seconds: 52200 / 3600 gives 14, and a time past midnight such as 90000
    // wraps from 25 to 1. An amount without a time belongs to no hour and is left out.
    if (e.at) byHour[static_cast<int>(*e.at / 3600 % 24)] += e.amount;
  }
  std::vector<EarnedHour> out;
  const int first = byHour.begin()->first, last = byHour.rbegin()->first;
  for (int h = first; h <= last; ++h) {
    // Earnings outside the usual hours widen the range, and the hours between are filled with 0:
    // if the seeded hours began at 8 and a sale fell at 5, then 6 and 7 are still listed.
    const auto found = byHour.find(h);
    out.push_back({h, found == byHour.end() ? 0 : found->second});
  }
  return out;
}

std::vector<EarnedDay> Figures::lastDays(int days) const {
  Variables v;
  const QDate today = clock_.now().date();
  std::vector<EarnedDay> out;
  // Oldest day first and today last: 3 days gives today-2, today-1, today. A day with no stored
  // total shows 0.
  for (int back = days - 1; back >= 0; --back) {
    const QDate day = today.addDays(-back);
    out.push_back({day, amountOf(v.total.find(Key(day.toString(QStringLiteral("dd-MM-yyyy")).toStdString())))});
  }
  return out;
}

TeachersMonth Figures::teachersThisMonth(std::size_t top) const {
  Variables v;
  const QDate today = clock_.now().date();
  std::map<std::string, TeacherMonth> byName;
  // Keys begin with the day ("dd-MM-yyyy/..."): one read per day of the month.
  for (int d = 1; d <= today.day(); ++d) {
    const QDate day(today.year(), today.month(), d);
    const std::string prefix = day.toString(QStringLiteral("dd-MM-yyyy")).toStdString() + "/";
    v.report.forEachWithPrefix(prefix, [&](const Key&, const Value& value) {
      if (!value.isMap()) return;
      const Value* name = value.find("Teacher Name");
      const std::string teacher = name && name->isText() ? name->asText() : std::string();
      // Sessions are grouped by the name as written; those without a text name share one row under
      // "".
      TeacherMonth& t = byName[teacher];
      t.name = teacher;
      ++t.sessions;
      t.centerShare += amountOf(value.find("Total"));
    });
  }
  std::vector<TeacherMonth> all;
  all.reserve(byName.size());
  for (auto& [name, t] : byName) all.push_back(std::move(t));
  // Larger share first, then more sessions; teachers still equal keep the name order of the map,
  // as the sort is stable.
  std::stable_sort(all.begin(), all.end(), [](const TeacherMonth& a, const TeacherMonth& b) {
    if (a.centerShare != b.centerShare) return a.centerShare > b.centerShare;
    return a.sessions > b.sessions;
  });
  TeachersMonth out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i < top) {
      out.top.push_back(std::move(all[i]));
      continue;
    }
    // Teachers past `top` are folded into one sum: with top 3 and five teachers, three are listed
    // and otherCount is 2.
    out.others.sessions += all[i].sessions;
    out.others.centerShare += all[i].centerShare;
    ++out.otherCount;
  }
  return out;
}

OwedFigures Figures::owed() const {
  Variables v;
  std::array<StageOwed, kStages.size()> stages{};
  std::map<std::string, StageOwed> others;
  OwedFigures out;
  for (const auto& [key, entry] : v.students.entries()) {
    const auto* s = entry.value.record<Student>();
    if (!s || !s->delayedAmount) continue;
    const double owed = amountOf(*s->delayedAmount);
    if (owed == 0) continue;
    std::optional<Stage> stage = stageByDisplayText(s->stage);
    // A stage not recognised by its display text gets a second lookup, made only when
    // S::maybeCurrent() returns something.
    if (!stage && S::maybeCurrent()) stage = stageByText(s->stage);
    StageOwed* row = nullptr;
    if (stage) {
      row = &stages[schoolOrder(*stage)];
      row->stage = std::string(stage->displayText);
    } else {
      // A stage text that neither lookup knows keeps a row under its own wording, so its debt is
      // not lost from the list.
      row = &others[s->stage];
      row->stage = s->stage;
    }
    row->owed += owed;
    out.total += owed;
    // A negative amount lowers the sums but is not a student who owes: 100 and -30 give a total of
    // 70 and one student.
    if (owed > 0) {
      ++row->students;
      ++out.students;
    }
  }
  for (StageOwed& s : stages) {
    // An empty name marks a stage that got no amount. The rest come out in kStages order, followed
    // by the unrecognised ones sorted by text.
    if (!s.stage.empty()) out.stages.push_back(std::move(s));
  }
  for (auto& [name, s] : others) out.stages.push_back(std::move(s));
  return out;
}

DeskFigures Figures::all() const { return {todayByHour(), lastDays(), teachersThisMonth(), owed()}; }

}  // namespace ordavo
