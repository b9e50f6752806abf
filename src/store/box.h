// One open box: every live key with its decoded value in memory, backed by an
// append-only file of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/codec.h"
#include "store/key.h"
#include "store/value.h"

namespace ordavo::store {

using Log = std::function<void(const std::string&)>;

class Box {
 public:
  struct Entry {
    Value value;
    std::uint64_t offset = 0;  // of the key's latest frame in the file
    std::uint32_t length = 0;
  };
  using Index = std::map<Key, Entry, KeyLess>;

  // Compaction runs after a write once more than this many frames are obsolete...
  static constexpr std::size_t kCompactionMinDeleted = 60;
  // ...and they exceed this share of the keys.
  static constexpr double kCompactionRatio = 0.15;

  // Opens (creating when missing) the box `name` in folder `dir`: takes its
  // lock, settles a left-over compaction file, loads every frame and cuts off
  // a damaged tail. Throws StoreError when the box is locked by another
  // process or holds a value that cannot be decoded.
  static std::unique_ptr<Box> open(const std::string& name, const std::string& dir,
                                   const TypeRegistry& registry, Log log);
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }

  // Reads; they never touch the file.
  Value get(const Key& key) const;            // null when absent
  const Value* find(const Key& key) const;    // nullptr when absent
  bool containsKey(const Key& key) const { return index_.count(key) != 0; }
  Value getAt(std::size_t index) const;       // throws std::out_of_range
  std::vector<Key> keys() const;
  std::vector<Value> values() const;
  std::size_t length() const { return index_.size(); }
  const Index& entries() const { return index_; }

  // Writes; each is one durable append. On failure memory and file are left
  // as they were and StoreError is thrown.
  void put(const Key& key, Value value);
  void putAll(std::vector<std::pair<Key, Value>> entries);
  void deleteKey(const Key& key);
  void deleteAll(const std::vector<Key>& keys);
  // Puts `entries` and deletes `deleted` (those present) in one append, so
  // moving a record to a new key never leaves both keys or neither.
  void putAndDeleteAll(std::vector<std::pair<Key, Value>> entries, const std::vector<Key>& deleted);
  std::uint32_t add(Value value);
  void putAt(std::size_t index, Value value);
  std::size_t clear();

  // Rewrites the file with one frame per live key, in file order.
  void compact();

  // Counts the changes made to the box's contents; readers that keep a
  // derived copy rebuild it when this moves.
  std::uint64_t changeCount() const { return changes_; }

  std::size_t deletedEntries() const { return deleted_; }
  std::int64_t autoIncrement() const { return autoIncrement_; }
  std::uint64_t fileSize() const { return writeOffset_; }

  // Whether each write is flushed to the disk before it returns (default on).
  void setSync(bool sync) { sync_ = sync; }

 private:
  Box(std::string name, std::string dir, const TypeRegistry& registry, Log log);
  struct Change {
    Key key;
    std::optional<Value> value;  // empty: delete
  };
  void writeBatch(std::vector<Change> changes);
  void load();
  void reopenFile();
  void appendDurably(const std::string& bytes);
  bool needsCompaction() const;

  std::string name_;
  std::string dir_;
  std::string path_;
  std::string compactPath_;
  std::string lockPath_;
  const TypeRegistry& registry_;
  Log log_;
  int fd_ = -1;
  int lockFd_ = -1;
  Index index_;
  std::size_t deleted_ = 0;
  std::int64_t autoIncrement_ = -1;
  std::uint64_t writeOffset_ = 0;
  bool sync_ = true;
  std::uint64_t changes_ = 0;
};

}  // namespace ordavo::store
