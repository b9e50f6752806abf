// The data folder the program works in: its store, with every box open,
// attached for every service (Variables) for as long as this lives.
#pragma once

#include <QString>
#include <memory>
#include <string>

namespace ordavo {

namespace store {
class Store;
}
class BackgroundScrub;

class DataFolder {
 public:
  // Opens the store in `dir` (openDataStore) and attaches it. Throws
  // StoreError when a box cannot be opened (another running copy holds its
  // lock, or it holds unreadable data).
  explicit DataFolder(const std::string& dir);
  // Lets the services go of the store and closes it.
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  // What the desk is told of the box files whose damaged end was cut off
  // when they were opened: what was cut off where and why, and where each
  // was kept as found; "" when none was. A frame damaged below the synced
  // point is told with the newest kept backup of `backupPlace` that still
  // holds it whole (or that none does), when a place is given.
  QString damagedNotice(const std::string& backupPlace = {}) const;

  // Syncs the boxes and empties the journal; throws StoreError when that
  // cannot be done (the journal then keeps its records for the next start).
  void settle();

 private:
  friend class BackgroundScrub;  // takes what to walk from the store
  std::unique_ptr<store::Store> store_;
};

}  // namespace ordavo
