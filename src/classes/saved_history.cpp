#include "classes/saved_history.h"

#include "adapters/saved_history.h"
#include "classes/variables.h"

namespace ordavo {

SavedHistory::SavedHistory() : box_(Variables().allhistory) {}

SavedHistory::SavedHistory(const store::Box& allhistory) : box_(allhistory) {}

std::vector<std::string> SavedHistory::days() const {
  std::vector<std::string> out;
  out.reserve(box_.length());
  for (const store::Key& key : box_.keys()) {
    if (key.isText()) out.push_back(key.asText());
  }
  return out;
}

// Both reads decode only what they return, so years of saved days held
// encoded stay out of memory.
std::optional<std::vector<HistoryPack>> SavedHistory::entriesOfDate(const std::string& day) const {
  return savedEntriesOfDate(box_, day);
}

std::vector<HistoryPack> SavedHistory::entriesOfStudent(const std::string& cardId) const {
  return savedEntriesOfStudent(box_, cardId);
}

}  // namespace ordavo
