/*
 * Passes a change notice to the notifier's followers, at once while no store is attached, because
 * whenStored() would throw without one.
 */
#include "classes/common/desk_changes.h"

#include "classes/common/variables.h"

namespace ordavo {

DeskChanges& DeskChanges::instance() {
  static DeskChanges* notifier = new DeskChanges;  // lives as long as the program
  return *notifier;
}

void DeskChanges::tell(Changes what) {
  if (!what) return;
  auto emitNow = [what] { emit instance().changed(what); };
  if (!Variables::attached()) {
    emitNow();
    return;
  }
  whenStored(emitNow);
}

}  // namespace ordavo
