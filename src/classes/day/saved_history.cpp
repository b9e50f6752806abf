#include "classes/day/saved_history.h"

#include "adapters/saved_history.h"
#include "classes/common/variables.h"
#include "classes/day/ledger.h"
#include "classes/day/ledger_order.h"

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
  std::optional<std::vector<HistoryPack>> entries = savedEntriesOfDate(box_, day);
  if (entries) putInTimeOrder(*entries);
  return entries;
}

std::vector<HistoryPack> SavedHistory::entriesOfStudent(const std::string& cardId) const {
  std::vector<std::size_t> dayStarts;
  std::vector<HistoryPack> entries = savedEntriesOfStudent(box_, cardId, &dayStarts);
  std::vector<HistoryPack> out;
  out.reserve(entries.size());
  for (std::size_t d = 0; d < dayStarts.size(); ++d) {
    const std::size_t end = d + 1 < dayStarts.size() ? dayStarts[d + 1] : entries.size();
    std::vector<HistoryPack> day(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(dayStarts[d])),
                                 std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(end)));
    putInTimeOrder(day);
    for (HistoryPack& h : day) out.push_back(std::move(h));
  }
  // A private lesson is stored with no student; a student registered
  // without a card id must not take every such lesson as theirs.
  if (cardId.empty()) {
    std::erase_if(out, [](const HistoryPack& h) { return h.studentId.empty() && h.roomName == kPrivateRoomName; });
  }
  return out;
}

}  // namespace ordavo
