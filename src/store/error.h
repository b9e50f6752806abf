#pragma once

#include <stdexcept>
#include <string>

namespace ordavo::store {

// Every failure of the store carries the message the desk and the tools show.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could not be read, written or synced: "WHAT PATH: REASON";
// reason() is the last part alone (the system's words, or a writer's).
class FileError : public StoreError {
 public:
  FileError(const std::string& what, const std::string& path, const std::string& reason)
      : StoreError(what + " " + path + ": " + reason), reason_(reason) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace ordavo::store
