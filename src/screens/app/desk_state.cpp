/*
 * Builds a blank student, not delayed, with the amount "0".
 */
#include "screens/app/desk_state.h"

namespace ordavo {

Student emptyStudent() {
  Student s;
  s.school = Value(std::string());
  s.delayed = false;
  s.delayedAmount = "0";
  return s;
}

}  // namespace ordavo
