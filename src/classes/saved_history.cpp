#include "classes/saved_history.h"

#include "adapters/saved_history.h"
#include "classes/ledger.h"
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
  std::vector<HistoryPack> out = savedEntriesOfStudent(box_, cardId);
  // A private lesson is stored with no student; a student registered
  // without a card id must not take every such lesson as theirs.
  if (cardId.empty()) {
    std::erase_if(out, [](const HistoryPack& h) { return h.studentId.empty() && h.roomName == kPrivateRoomName; });
  }
  return out;
}

}  // namespace ordavo
