#pragma once

#include <stdexcept>
#include <string>

namespace ordavo::store {

// Every failure of the store carries the message the desk and the tools show.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ordavo::store
