// Reading a workbook (.xlsx) dropped on the room screen: every sheet's rows,
// in the workbook's sheet order. Read with libzip and pugixml; nothing is
// written anywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "classes/common/desk_error.h"

namespace ordavo {

// A cell: its value as text, or nothing when it is empty. Numbers keep the
// digits the file holds ("60", "12.5"), booleans read "true" or "false".
using WorkbookCell = std::optional<std::string>;
using WorkbookRow = std::vector<WorkbookCell>;

// The rows of every sheet, the sheets in the workbook's order: each sheet
// gives every row from its first to its last row holding a value, empty rows
// included, and each row has as many cells as the sheet's widest row (from
// the first column). A sheet without values gives no rows. Shared strings,
// inline strings, numbers, booleans and formula results are read. Throws
// DeskError for a file that cannot be read, is not a workbook, or
// unpacks to more than a desk workbook could hold.
std::vector<WorkbookRow> readexcel(const std::string& path);

}  // namespace ordavo
