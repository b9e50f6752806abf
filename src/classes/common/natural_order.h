// The order people count named things in: room names on the Rooms page and
// in its room picker.
#pragma once

#include <QString>

namespace ordavo {

// A run of digits compares by its value, so "Room 2" comes before "Room 10";
// the rest compares as text, letters without regard to case. Names that
// differ only in how they are written ("Room 02", "room 2") still have a
// fixed order between them.
bool naturalLess(const QString& a, const QString& b);

}  // namespace ordavo
