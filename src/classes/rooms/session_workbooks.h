// The two workbooks of an ended session, written into the working folder:
// the teacher's ("Mr " + title + ".xlsx": each attendance with the teacher's
// part of its fee, and the totals) and the center's ("Center " + title +
// ".xlsx": every attendance with the student's details, the three totals,
// and the teacher's students of the session's stage who did not come).
#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "adapters/records.h"
#include "classes/common/desk_error.h"

namespace ordavo {

// One attendance of the session, as both workbooks take it.
struct SessionLine {
  std::string name;
  std::string phone;
  std::string parent;  // the student's parrentPhone
  std::string id;      // cardId
  std::string stage;
  std::string branch;
  std::string assignDate;
  std::string parrentJob;
  std::vector<std::string> teachers;
  std::string school;
  std::string price;  // the fee taken; "" for an entry without one
  std::string mark;
  std::string note;
  std::optional<std::string> centerPercentage;  // the entry's "centerPrice"
  std::optional<std::string> mrPrice;           // the entry's "mrPrice"
};

// One line per attendance entry, in the map's order, from the entry's
// student as attended.
std::vector<SessionLine> sessionLines(const Room& room);

// The room's name, the teacher's name, the stage and the date "dd-MM-yyyy",
// separated by spaces.
std::string sessionTitle(const Room& room, const QDateTime& now);

// The title as it can stand in a file name: path separators become "-",
// control characters spaces and ".." a single ".", so the file stays in the
// working folder whatever the teacher's name holds.
std::string sessionFileTitle(const std::string& title);

// Writes the teacher's workbook, then the center's. A fee that is not a
// number, or a share that is not one where the teacher's part needs it,
// stops before either file is written. A teacher's workbook that cannot be
// written throws DeskError; an earlier file of the same name is then
// left whole. Once the teacher's is written, the center's failing does not
// undo it and is not thrown: the result says why the center's file is
// missing, and is "" when both were written.
std::string exportToExcel(const std::vector<SessionLine>& lines, const std::string& title,
                   const Room& room, const QString& workDir = QDir::currentPath());

// The center's workbook alone; DeskError when it cannot be written.
void exportCenterExcell(const std::vector<SessionLine>& lines, const std::string& title,
                        const Room& room, const QString& workDir = QDir::currentPath());

}  // namespace ordavo
