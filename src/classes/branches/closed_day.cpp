// A closed day as the central store receives it: read from central.conf,
// made from the list Save & Clear saves, and kept in the desk's queue box;
// the branch a desk is set to.
#include <QFile>
#include <cstdint>
#include <map>
#include <string_view>

#include "adapters/records.h"
#include "classes/branches/server.h"
#include "classes/common/variables.h"
#include "classes/messages/gateway.h"
#include "store/box.h"

namespace ordavo {

namespace {

using store::List;
using store::Map;
using store::Value;

const char* const kEntryFields[] = {"key",   "kind",  "cardId",      "studentName", "teacher",
                                    "stage", "price", "centerShare", "user"};

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

// A field that may be absent or not a text (codeTitle, codeStage) as text.
std::string textOf(const Value& v) { return v.isText() ? v.asText() : std::string(); }

std::string userName(const HistoryPack& h) {
  if (!h.user) return {};
  for (const auto& [k, v] : *h.user) {
    if (k.isText() && k.asText() == "username" && v.isText()) return v.asText();
  }
  return {};
}

// FNV-1a over the entry's own fields, each ended by a byte no text holds in
// the middle of a field, so ("ab","c") and ("a","bc") differ. The same saved
// entry gives the same number on every machine and in every run.
std::uint64_t contentsHash(const HistoryPack& h) {
  std::uint64_t hash = 14695981039346656037ULL;
  auto add = [&hash](std::string_view s) {
    for (unsigned char c : s) {
      hash ^= c;
      hash *= 1099511628211ULL;
    }
    hash ^= 0x1F;
    hash *= 1099511628211ULL;
  };
  for (const std::string& s : {h.category, h.studentId, h.teacher.name, h.price, h.stage, h.bookTitle,
                               h.bookStage, h.roomName, h.date, h.time, textOf(h.codeTitle),
                               textOf(h.codeStage), userName(h)}) {
    add(s);
  }
  return hash;
}

std::string hex(std::uint64_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, n >>= 4) out[static_cast<std::size_t>(i)] = digits[n & 0xF];
  return out;
}

const std::string* textField(const Value& map, const char* name) {
  const Value* v = map.find(name);
  return v && v->isText() ? &v->asText() : nullptr;
}

}  // namespace

std::optional<std::string> centralConninfo(const QString& folder) {
  QFile f(folder + QLatin1Char('/') + QString::fromLatin1(kCentralConfFile));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray all = f.readAll();
  for (const QByteArray& line : all.split('\n')) {
    std::string text = trimmed(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

std::optional<std::string> deskBranch(const QString& folder) {
  try {
    std::string branch = Gateway(folder).readSettings().branch;
    if (branch.empty()) return std::nullopt;
    return branch;
  } catch (const DeskError&) {
    return std::nullopt;
  }
}

StudentNames studentNamesIn(const store::Box& students) {
  StudentNames names;
  for (const auto& [key, entry] : students.entries()) {
    if (const auto* s = entry.value.record<Student>()) {
      if (!s->cardId.empty()) names.emplace(s->cardId, s->name);
    }
  }
  return names;
}

Value centralDayValue(const CentralDay& day) {
  List entries;
  entries.reserve(day.entries.size());
  for (const CentralEntry& e : day.entries) {
    Map m;
    for (const auto& [name, text] : {std::pair{"key", &e.key}, {"kind", &e.kind}, {"cardId", &e.cardId},
                                     {"studentName", &e.studentName}, {"teacher", &e.teacher},
                                     {"stage", &e.stage}, {"price", &e.price},
                                     {"centerShare", &e.centerShare}, {"user", &e.user}}) {
      m.emplace_back(name, *text);
    }
    entries.emplace_back(std::move(m));
  }
  Map m;
  m.emplace_back("branch", day.branch);
  m.emplace_back("date", day.date);
  m.emplace_back("total", day.total);
  m.emplace_back("closedAt", day.closedAt);
  m.emplace_back("entries", std::move(entries));
  Map cash;
  for (const auto& [name, text] : {std::pair{"counted", &day.cash.counted}, {"expected", &day.cash.expected},
                                   {"difference", &day.cash.difference}, {"user", &day.cash.user}}) {
    cash.emplace_back(name, *text);
  }
  m.emplace_back("cash", std::move(cash));
  return Value(std::move(m));
}

std::optional<CentralDay> centralDayOf(const Value& value) {
  if (!value.isMap()) return std::nullopt;
  CentralDay day;
  for (const auto& [name, field] : {std::pair{"branch", &day.branch}, {"date", &day.date},
                                    {"total", &day.total}, {"closedAt", &day.closedAt}}) {
    const std::string* text = textField(value, name);
    if (!text) return std::nullopt;
    *field = *text;
  }
  const Value* entries = value.find("entries");
  if (!entries || !entries->isList()) return std::nullopt;
  for (const Value& item : entries->asList()) {
    if (!item.isMap()) return std::nullopt;
    CentralEntry e;
    std::string* fields[] = {&e.key,   &e.kind,  &e.cardId,      &e.studentName, &e.teacher,
                             &e.stage, &e.price, &e.centerShare, &e.user};
    for (std::size_t i = 0; i < std::size(kEntryFields); ++i) {
      const std::string* text = textField(item, kEntryFields[i]);
      if (!text) return std::nullopt;
      *fields[i] = *text;
    }
    day.entries.push_back(std::move(e));
  }
  // Days queued before the count was kept have none: not counted.
  if (const Value* cash = value.find("cash"); cash && cash->isMap()) {
    for (const auto& [name, field] : {std::pair{"counted", &day.cash.counted}, {"expected", &day.cash.expected},
                                      {"difference", &day.cash.difference}, {"user", &day.cash.user}}) {
      if (const std::string* text = textField(*cash, name)) *field = *text;
    }
  }
  return day;
}

CentralDay centralDay(const std::string& branch, const std::string& date, const std::string& total,
                      const std::string& closedAt, const List& savedEntries) {
  return centralDay(branch, date, total, closedAt, savedEntries,
                    Variables::attached() ? studentNamesIn(Variables().students) : StudentNames{});
}

CentralDay centralDay(const std::string& branch, const std::string& date, const std::string& total,
                      const std::string& closedAt, const List& savedEntries, const StudentNames& names) {
  CentralDay day{branch, date, total, closedAt, {}};
  // The key is the entry's time, its contents' hash and how many entries
  // with the same contents came before it in the list. A later Save & Clear
  // of the same date puts its entries before the saved ones, which moves
  // positions but keeps every key: only entries equal in every field can
  // trade keys, and trading those changes nothing the server keeps.
  std::map<std::uint64_t, int> seen;
  for (const Value& item : savedEntries) {
    const auto* h = item.record<HistoryPack>();
    if (!h) continue;
    const std::uint64_t hash = contentsHash(*h);
    const int n = seen[hash]++;
    CentralEntry e;
    e.key = h->time + "/" + hex(hash) + "/" + std::to_string(n);
    e.kind = h->category;
    e.cardId = h->studentId;
    if (const auto found = names.find(h->studentId); found != names.end() && !h->studentId.empty()) {
      e.studentName = found->second;
    }
    e.teacher = h->teacher.name;
    e.stage = h->stage;
    e.price = h->price;
    // A book sale's entry holds the center's share of the book as its price;
    // no other entry holds the center's part of its amount.
    if (h->category == "Sell Book") e.centerShare = h->price;
    e.user = userName(*h);
    day.entries.push_back(std::move(e));
  }
  return day;
}

}  // namespace ordavo
