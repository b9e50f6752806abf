// What a service throws when a desk action cannot be done: nothing of it was
// stored. what() is the short message the desk reads in its red bar;
// detail(), when there is one, the underlying reason (the file system's,
// the writer's), which some places add to the message (full()).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace ordavo {

class DeskError : public std::runtime_error {
 public:
  explicit DeskError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }
  // "message: detail", or the message alone.
  std::string full() const { return detail_.empty() ? what() : std::string(what()) + ": " + detail_; }

 private:
  std::string detail_;
};

}  // namespace ordavo
