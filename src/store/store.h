// The box store: a data folder, the registered record types and the boxes
// opened in it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/box.h"
#include "store/codec.h"

namespace ordavo::store {

class Store {
 public:
  // Creates the folder with its parents when missing. A trailing separator
  // is dropped. Diagnostics go to `log` (standard error by default). A
  // restore of the folder that was stopped half-way is finished first, so
  // no box is opened in a folder half old, half new (throws StoreError when
  // that cannot be done).
  explicit Store(std::string dir, Log log = {});
  ~Store();

  const std::string& dir() const { return dir_; }
  TypeRegistry& registry() { return registry_; }
  const TypeRegistry& registry() const { return registry_; }

  // Opens a box once; later calls return the same box. Names are lower-cased.
  Box& openBox(std::string_view name);
  // Boxes opened from now on whose file holds at least `bytes` bytes hold
  // their values encoded (Box::Holding; 0: every box); until set,
  // Box::kDefaultEncodedFrom.
  void setEncodedFrom(std::uint64_t bytes) { encodedFrom_ = bytes; }
  // The box `name`, when opened from now on, holds its values as given,
  // whatever its size.
  void setHolding(std::string_view name, Box::Holding holding);
  // A box opened before; throws StoreError "Box not found: <name>." otherwise.
  Box& box(std::string_view name) const;
  bool isOpen(std::string_view name) const;
  // Closes the box's files and deletes its lock file.
  void closeBox(std::string_view name);

  static std::string lowerName(std::string_view name);

  // A box whose damaged tail was cut off when it was opened, and where its
  // file was kept as found.
  struct Repair {
    std::string box;
    std::string keptAs;
  };
  const std::vector<Repair>& repairs() const { return repairs_; }

 private:
  std::string dir_;
  Log log_;
  TypeRegistry registry_;
  std::uint64_t encodedFrom_ = Box::kDefaultEncodedFrom;
  std::map<std::string, Box::Holding, std::less<>> holdings_;
  std::vector<std::uint8_t> loadWindow_;  // reused by every opening
  std::map<std::string, std::unique_ptr<Box>, std::less<>> boxes_;
  std::vector<Repair> repairs_;
};

}  // namespace ordavo::store
