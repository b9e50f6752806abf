/*
 * Gives out card ids and keeps the record of which cards were printed, all on top of the cards box
 * and the stored students. A run's value is written by one helper and read back by another, so the
 * two must agree on its field names. Whether a student has a printed card is not stored on the
 * student: it is worked out from the recorded runs each time, which is why removing a run is
 * enough to undo it. Issuing reads and checks everything first, then writes students, counter and
 * run, and announces the change last.
 */
#include "classes/cards/cards.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "classes/common/desk_changes.h"
#include "classes/common/natural_order.h"
#include "classes/common/variables.h"
#include "classes/registry/management.h"
#include "classes/students/student_rows.h"

namespace ordavo {

namespace {

using store::Key;
using store::Value;

// The counter's key; the runs are under integer keys.
const char* const kCounterKey = "counter";

store::Box& cardsBox() { return Variables::dataStore().box(kCardsBox); }

QString q(const std::string& s) { return QString::fromStdString(s); }

// Every stored student with its key, in the box's order.
std::vector<const Student*> storedStudents() {
  // Holds pointers, not copies; the callers here copy out the ids or phones they need before they
  // return.
  std::vector<const Student*> out;
  for (const auto& [key, entry] : Variables().students.entries()) {
    if (const Student* s = entry.value.record<Student>()) out.push_back(s);
  }
  return out;
}

// Ids are compared with their spaces removed, and empty ones are left out, so students without a
// card do not count as holding one.
std::set<std::string> heldCardIds() {
  std::set<std::string> held;
  for (const Student* s : storedStudents()) {
    if (std::string id = idWithoutSpaces(s->cardId); !id.empty()) held.insert(std::move(id));
  }
  return held;
}

std::int64_t counterNow() {
  const Value stored = cardsBox().get(Key(kCounterKey));
  // A counter that is absent, not an integer or below 1 falls back to kFirstCardNumber.
  return stored.isInt() && stored.asInt() >= 1 ? stored.asInt() : kFirstCardNumber;
}

// The first number from `from` on that no student holds.
std::int64_t firstFree(std::int64_t from, const std::set<std::string>& held) {
  while (held.count(std::to_string(from))) ++from;
  return from;
}

// The four lists run in parallel: index i in each describes the same card. The run's number is not
// in the map, as it is the record's key.
Value runValue(const PrintRun& run) {
  store::TextList phones, names, stages, ids;
  for (const CardFace& c : run.cards) {
    phones.push_back(c.phone);
    names.push_back(c.name);
    stages.push_back(c.stage);
    ids.push_back(c.cardId);
  }
  return Value(store::Map{{Value("at"), Value(run.at)},
                          {Value("target"), Value(run.target)},
                          {Value("phones"), Value(std::move(phones))},
                          {Value("names"), Value(std::move(names))},
                          {Value("stages"), Value(std::move(stages))},
                          {Value("cards"), Value(std::move(ids))}});
}

std::optional<PrintRun> runOf(const Key& key, const Value& value) {
  // This also skips the counter, whose key is text.
  if (!key.isInt() || !value.isMap()) return std::nullopt;
  auto text = [&](const char* name) {
    const Value* v = value.find(name);
    return v && v->isText() ? v->asText() : std::string();
  };
  auto list = [&](const char* name) {
    const Value* v = value.find(name);
    return v && v->isTextList() ? v->asTextList() : store::TextList();
  };
  PrintRun run{key.asInt(), text("at"), text("target"), {}};
  const store::TextList phones = list("phones"), names = list("names"), stages = list("stages"),
                        ids = list("cards");
  // A card needs both a phone and an id, so the shorter of those lists decides: 3 phones and 2 ids
  // give 2 cards. A missing name or stage only becomes empty text.
  for (std::size_t i = 0; i < phones.size() && i < ids.size(); ++i) {
    run.cards.push_back({phones[i], i < names.size() ? names[i] : std::string(),
                         i < stages.size() ? stages[i] : std::string(), ids[i]});
  }
  return run;
}

// Each student's key with every card id a run printed for it.
std::set<std::pair<std::string, std::string>> printedCards() {
  std::set<std::pair<std::string, std::string>> printed;
  for (const auto& [key, entry] : cardsBox().entries()) {
    if (const auto run = runOf(key, entry.value)) {
      for (const CardFace& c : run->cards) printed.emplace(c.phone, c.cardId);
    }
  }
  return printed;
}

// The students `keep` picks, in card id order, those without one last.
std::vector<std::string> inCardOrder(const std::function<bool(const Student&)>& keep) {
  std::vector<const Student*> picked;
  for (const Student* s : storedStudents()) {
    if (keep(*s)) picked.push_back(s);
  }
  std::stable_sort(picked.begin(), picked.end(), [](const Student* a, const Student* b) {
    const std::string ia = idWithoutSpaces(a->cardId), ib = idWithoutSpaces(b->cardId);
    // When just one id is empty, the student who has an id goes first. The stable sort keeps ties
    // in box order.
    if (ia.empty() != ib.empty()) return ib.empty();
    return naturalLess(q(ia), q(ib));
  });
  std::vector<std::string> phones;
  for (const Student* s : picked) phones.push_back(s->phone);
  return phones;
}

}  // namespace

Cards::Cards(Clock clock) : clock_(std::move(clock)) {}

// Reserves nothing: the counter moves only in issue(), so repeated calls can return the same id.
std::string Cards::nextFreeCardId() const { return std::to_string(firstFree(counterNow(), heldCardIds())); }

std::vector<std::string> Cards::studentsOfStage(const std::string& stage) const {
  return inCardOrder([&](const Student& s) { return s.stage == stage; });
}

std::vector<std::string> Cards::studentsWithoutPrintedCard() const {
  const auto printed = printedCards();
  return inCardOrder([&](const Student& s) {
    const std::string id = idWithoutSpaces(s.cardId);
    // The lookup is by phone and current id together, so a student whose card id changed after
    // printing is listed again.
    return id.empty() || !printed.count({s.phone, id});
  });
}

bool Cards::hasPrintedCard(const std::string& phone) const {
  const std::optional<Student> s = storedStudent(phone);
  if (!s) return false;
  const std::string id = idWithoutSpaces(s->cardId);
  return !id.empty() && printedCards().count({phone, id});
}

PrintRun Cards::issue(const std::vector<std::string>& phones, const std::string& target) const {
  if (phones.empty()) throw DeskError("No student to print a card for");
  std::set<std::string> held = heldCardIds();
  std::int64_t counter = counterNow();
  // Kept to tell later whether the run gave out any number; if not, the counter is not written.
  const std::int64_t counterBefore = counter;
  const QDateTime now = clock_.now();
  PrintRun run{0, (Clock::dayMonthYear(now) + QLatin1Char(' ') + Clock::timeColons(now)).toStdString(), target, {}};
  std::vector<std::pair<Key, Value>> students;
  std::set<std::string> seen;
  for (const std::string& phone : phones) {
    if (!seen.insert(phone).second) continue;  // one card per student and run
    std::optional<Student> s = storedStudent(phone);
    if (!s) throw DeskError("The student " + phone + " is no longer stored");
    std::string id = idWithoutSpaces(s->cardId);
    if (id.empty()) {
      counter = firstFree(counter, held);
      // With the counter at 1001 and ids 1001 and 1002 held, the student gets 1003 and the counter
      // becomes 1004.
      id = std::to_string(counter++);
      held.insert(id);
      s->cardId = id;
      students.emplace_back(Key(s->phone), Value::of(*s));
    }
    run.cards.push_back({s->phone, s->name, s->stage, id});
  }
  // Worked out before the list of students is moved from below, while empty() still tells whether
  // any record changed.
  const Changes told = (students.empty() ? Changes() : Changes(Change::Students)) | Change::Cards;
  DeskAction action;
  if (!students.empty()) Variables().students.putAll(std::move(students));
  store::Box& box = cardsBox();
  if (counter != counterBefore) box.put(Key(kCounterKey), Value(counter));
  // Runs are numbered from 1, after the last stored (integer keys come first).
  run.number = 1;
  for (const Key& key : box.keys()) {
    // Numbering follows the highest stored run: with runs 1 and 3 the next is 4, but once run 3 is
    // taken back its number is used again.
    if (key.isInt()) run.number = std::max(run.number, key.asInt() + 1);
  }
  box.put(Key(run.number), runValue(run));
  action.commit();
  // Told only after the commit, so a failure before it announces nothing.
  DeskChanges::tell(told);
  return run;
}

void Cards::takeBack(std::uint32_t number) const {
  store::Box& box = cardsBox();
  // An unknown run number changes nothing and tells nobody.
  if (!box.containsKey(Key(number))) return;
  box.deleteKey(Key(number));
  DeskChanges::tell(Change::Cards);
}

std::vector<PrintRun> Cards::runs() const {
  std::vector<PrintRun> out;
  for (const auto& [key, entry] : cardsBox().entries()) {
    if (auto run = runOf(key, entry.value)) out.push_back(std::move(*run));
  }
  return out;
}

}  // namespace ordavo
