/*
 * Turns ledger entries into a plan of sheets and rows, which is returned to the caller and not
 * written to disk here. The reports differ only in where their entries come from, the saved
 * history or today's box, and in the file name; one shared layout function gives them the same
 * columns. The two lookups in the saved history can come back with nothing, while today's report
 * yields a plan even for an empty day.
 */
#include "classes/day/history_workbook.h"

#include "classes/common/decimal_text.h"
#include "classes/common/variables.h"
#include "classes/day/ledger_order.h"
#include "classes/day/saved_history.h"

namespace ordavo {

std::string cellOf(const store::Value& v) {
  switch (v.kind()) {
    case store::Kind::Text:
      return v.asText();
    case store::Kind::Int:
      return std::to_string(v.asInt());
    case store::Kind::Real:
      return formatDecimal(v.asReal());
    case store::Kind::Bool:
      return v.asBool() ? "true" : "false";
    default:
      // A value of another kind leaves its cell blank instead of failing the whole workbook.
      return {};
  }
}

WorkbookPlan historyWorkbook(std::string fileName, const std::vector<HistoryPack>& entries) {
  WorkbookPlan plan = newWorkbook(std::move(fileName));
  WorkbookSheet books{"Books",
                      {{"Category", "Book Title", "Book Price", "Book Stage", "Book Teacher",
                        "Student ID", "Date", "Time"}}};
  WorkbookSheet codes{"Codes",
                      {{"Category", "Code Title", "Code Price", "Code Stage", "Code Teacher",
                        "Student ID", "Date", "Time"}}};
  WorkbookSheet attendance{"Attendance",
                           {{"Category", "Room Name", "Session Price", "Session Stage",
                             "Session Teacher", "Student ID", "Date", "Time"}}};
  for (const HistoryPack& h : entries) {
    // The match is case-sensitive and takes the first hit: "Return Attend From Room" fails here
    // and passes the next test, while "Sell Code" fails both and lands in the last branch.
    if (h.category.find("Book") != std::string::npos) {
      // Cells match the header by position alone, so a new column must go into both at the same
      // place.
      books.rows.push_back({h.category, h.bookTitle, h.price, h.bookStage, h.teacher.name,
                            h.studentId, h.date, h.time});
    } else if (h.category.find("Room") != std::string::npos) {
      attendance.rows.push_back({h.category, h.roomName, h.price, h.stage, h.teacher.name,
                                 h.studentId, h.date, h.time});
    } else {
      codes.rows.push_back({h.category, cellOf(h.codeTitle), h.price, cellOf(h.codeStage),
                            h.teacher.name, h.studentId, h.date, h.time});
    }
  }
  plan.sheets.push_back(std::move(books));
  plan.sheets.push_back(std::move(codes));
  plan.sheets.push_back(std::move(attendance));
  return plan;
}

HistoryReports::HistoryReports(Clock clock) : clock_(std::move(clock)) {}

std::optional<WorkbookPlan> HistoryReports::historyOfStudent(const std::string& cardId,
                                                             const std::string& name) const {
  std::vector<HistoryPack> entries = SavedHistory().entriesOfStudent(cardId);
  if (entries.empty()) return std::nullopt;
  return historyWorkbook("History of " + name + ".xlsx", entries);
}

std::optional<WorkbookPlan> HistoryReports::historyOfDate(const std::string& dateKey) const {
  std::optional<std::vector<HistoryPack>> entries = SavedHistory().entriesOfDate(dateKey);
  // Only a missing list ends here; an empty one still gives sheets with their header rows.
  if (!entries) return std::nullopt;
  return historyWorkbook("History of " + dateKey + ".xlsx", *entries);
}

WorkbookPlan HistoryReports::summaryOfTheDay() const {
  const Variables v;
  const std::vector<HistoryPack> entries = entriesInTimeOrder(v.todayhistory);
  return historyWorkbook("History of " + Clock::dayMonthYear(clock_.now()).toStdString() + ".xlsx",
                         entries);
}

}  // namespace ordavo
