// Reading the saved history: the `allhistory` box maps the date of each
// "Save & Clear" ("yyyy-MM-dd") to the list of entries it moved there. The
// history queries and the reports read it only through this class, so how
// the box is loaded and searched stays behind one door.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/records.h"
#include "store/box.h"

namespace ordavo {

class SavedHistory {
 public:
  // Over the allhistory box of the open data folder.
  SavedHistory();
  explicit SavedHistory(const store::Box& allhistory);

  // The saved days' keys, in the box's order (the calendar's for this form).
  std::vector<std::string> days() const;

  // The entries saved under `day`, in the order they happened
  // (putInTimeOrder); nothing when no list is stored under it. Values that
  // are not entries are passed over.
  std::optional<std::vector<HistoryPack>> entriesOfDate(const std::string& day) const;

  // Every saved entry whose studentId is `cardId` (exact text), the days in
  // the box's order and each day's entries in the order they happened.
  // Private lessons stored with no student are nobody's, not a card-less
  // student's.
  std::vector<HistoryPack> entriesOfStudent(const std::string& cardId) const;

 private:
  const store::Box& box_;
};

}  // namespace ordavo
