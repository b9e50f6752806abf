// The Owing list: every student with open owed lines, largest total first,
// its workbook, and the reminder to the parent (at most one every
// kRemindEvery days per student).
#pragma once

#include <QDir>
#include <QString>
#include <string>
#include <vector>

#include "adapters/owed_line.h"
#include "classes/common/clock.h"
#include "classes/students/registration.h"

namespace ordavo {

struct WorkbookPlan;

struct OwingRow {
  std::string phone;  // the student's key
  std::string cardId;
  std::string name;
  std::string parentPhone;
  double total = 0;
  std::string totalText;
  std::string oldest;        // "yyyy-MM-dd" of the oldest open line; "" when unknown (a debt from before lines)
  std::string lastReminded;  // "yyyy-MM-dd", or ""
  std::vector<OwedLine> lines;  // open, oldest first
};

// Every student with open lines (or an earlier debt stored before lines),
// largest total first, then the oldest debt, then by name.
std::vector<OwingRow> owingList();

// "Owing of dd-MM-yyyy.xlsx": card id, name, parent's phone, total (a
// number), oldest date and the sessions owed, one row per student in the
// list's order.
WorkbookPlan owingWorkbook(const std::vector<OwingRow>& rows, const Clock& clock = Clock());
// Writes it into `workDir` through the workbook writer; returns its path.
// Throws DeskError as writeWorkbook does.
QString writeOwingWorkbook(const std::vector<OwingRow>& rows, const QString& workDir = QDir::currentPath(),
                           const Clock& clock = Clock());

inline constexpr int kRemindEvery = 7;
// The message kind of the reminder.
inline constexpr const char* kOwedReminderKind = "Owed Reminder";

// The reminder's list of what is owed: one line per session and the total.
std::string owedReminderList(const OwingRow& row);

// Queues the reminder to the student's parent through the outbox and stores
// today as its last reminder, in one desk action. DeskError, with nothing
// stored, when the student owes nothing, has no parent's phone, or was
// reminded less than kRemindEvery days ago (saying when the next may go).
void remindParent(const std::string& phone, const MessageSend& send = gatewayMessages(), const Clock& clock = Clock());

}  // namespace ordavo
