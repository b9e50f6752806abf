// The history workbook: the ledger entries of a student, of a saved day or of
// today laid out as "Sheet1" (empty), "Books", "Codes" and "Attendance",
// one row per entry in the order the entries come.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/records.h"
#include "classes/common/clock.h"
#include "classes/files/workbook.h"

namespace ordavo {

// A stored value as a cell shows it: texts as they are, absent as "".
std::string cellOf(const store::Value& v);

// The layout: a category holding "Book" goes to "Books", else one holding
// "Room" to "Attendance", every other to "Codes"; each sheet starts with
// its header row.
WorkbookPlan historyWorkbook(std::string fileName, const std::vector<HistoryPack>& entries);

class HistoryReports {
 public:
  explicit HistoryReports(Clock clock = Clock());

  // "History of " + name + ".xlsx" with every saved entry of the student
  // whose card id is `cardId`; nothing when there is none.
  std::optional<WorkbookPlan> historyOfStudent(const std::string& cardId,
                                               const std::string& name) const;

  // "History of " + dateKey + ".xlsx" with the entries saved under `dateKey`
  // ("yyyy-MM-dd"); nothing when no list is saved under it.
  std::optional<WorkbookPlan> historyOfDate(const std::string& dateKey) const;

  // "History of " + today ("dd-MM-yyyy") + ".xlsx" with today's ledger
  // (todayhistory, in the order the entries happened).
  WorkbookPlan summaryOfTheDay() const;

 private:
  Clock clock_;
};

}  // namespace ordavo
