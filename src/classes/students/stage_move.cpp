/*
 * Rewrites the stage of the students filterStudents returns and puts them back under their phones
 * as one batch.
 */
#include "classes/students/stage_move.h"

#include <utility>
#include <vector>

#include "classes/common/desk_changes.h"
#include "classes/common/variables.h"
#include "classes/registry/management.h"

namespace ordavo {

std::size_t moveStage(const std::string& from, const std::string& to) {
  std::vector<std::pair<store::Key, store::Value>> moved;
  for (Student s : Management().filterStudents("stage", from)) {
    s.stage = to;
    // Built before s is moved into the value.
    store::Key key(s.phone);
    moved.emplace_back(std::move(key), store::Value::of(std::move(s)));
  }
  const std::size_t count = moved.size();
  // Equal stages write nothing, yet the matches are still counted.
  if (count > 0 && from != to) {
    Variables().students.putAll(std::move(moved));
    DeskChanges::tell(Change::Students);
  }
  return count;
}

}  // namespace ordavo
