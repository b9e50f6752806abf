// The turn of the school year: every student of one stage moves to another.
#pragma once

#include <cstddef>
#include <string>

namespace ordavo {

// Sets the stage of every student whose stage is `from` to `to` and stores
// them all in one write, so a failure (StoreError) moves none. Nothing else
// of the students changes; teachers' counts per stage stay as they are.
// Returns how many students moved.
std::size_t moveStage(const std::string& from, const std::string& to);

}  // namespace ordavo
