#include "classes/saved_history.h"

#include "classes/variables.h"

namespace ordavo {

namespace {

const store::List* listOf(const store::Value& v) { return v.isList() ? &v.asList() : nullptr; }

}  // namespace

SavedHistory::SavedHistory() : box_(Variables().allhistory) {}

SavedHistory::SavedHistory(const store::Box& allhistory) : box_(allhistory) {}

std::vector<std::string> SavedHistory::days() const {
  std::vector<std::string> out;
  out.reserve(box_.length());
  for (const auto& [key, entry] : box_.entries()) {
    if (key.isText()) out.push_back(key.asText());
  }
  return out;
}

std::optional<std::vector<HistoryPack>> SavedHistory::entriesOfDate(const std::string& day) const {
  const store::Value* value = box_.find(store::Key(day));
  if (!value) return std::nullopt;
  std::vector<HistoryPack> out;
  if (const store::List* list = listOf(*value)) {
    out.reserve(list->size());
    for (const store::Value& item : *list) {
      if (const auto* pack = item.record<HistoryPack>()) out.push_back(*pack);
    }
  }
  return out;
}

std::vector<HistoryPack> SavedHistory::entriesOfStudent(const std::string& cardId) const {
  std::vector<HistoryPack> out;
  for (const auto& [key, entry] : box_.entries()) {
    const store::List* list = listOf(entry.value);
    if (!list) continue;
    for (const store::Value& item : *list) {
      const auto* pack = item.record<HistoryPack>();
      if (pack && pack->studentId == cardId) out.push_back(*pack);
    }
  }
  return out;
}

}  // namespace ordavo
