// Built only while src/classes has no central_day.cpp: the reading of
// central.conf and the conversion of a saved day that the desk's side of
// the central store provides, in a plain form, so this tool links on its
// own. Once the desk's side is in the tree, its definitions are used.
#include <QFile>

#include "adapters/records.h"
#include "classes/central_store.h"

namespace ordavo {

std::optional<std::string> centralConninfo(const QString& folder) {
  QFile f(folder + "/" + kCentralConfFile);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QByteArray t = line.trimmed();
    if (!t.isEmpty()) return t.toStdString();
  }
  return std::nullopt;
}

CentralDay centralDay(const std::string& branch, const std::string& date, const std::string& total,
                      const std::string& closedAt, const store::List& savedEntries) {
  CentralDay day{branch, date, total, closedAt, {}};
  std::map<std::string, int> seen;
  for (const store::Value& v : savedEntries) {
    if (!v.isRecord()) continue;
    const auto* h = dynamic_cast<const HistoryPack*>(&v.asRecord());
    if (!h) continue;
    const int n = ++seen[h->time];
    CentralEntry e;
    e.key = n == 1 ? h->time : h->time + "#" + std::to_string(n);
    e.kind = h->category;
    e.cardId = h->studentId;
    e.teacher = h->teacher.name;
    e.stage = h->stage;
    e.price = h->price;
    day.entries.push_back(std::move(e));
  }
  return day;
}

}  // namespace ordavo
