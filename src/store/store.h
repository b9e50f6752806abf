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
#include "store/journal.h"

namespace ordavo::store {

// The puts and deletes of one desk action, over any boxes of one store,
// stored by Store::commit() whole or not at all.
class Commit {
 public:
  Commit& put(Box& box, Key key, Value value);
  // Deletes the key when the box holds it or this commit puts it.
  Commit& remove(Box& box, const Key& key);
  // Deletes every key the box holds now, and every key this commit puts in it.
  Commit& clear(Box& box);
  bool empty() const { return changes_.empty(); }
  std::size_t size() const { return changes_.size(); }

 private:
  friend class Store;
  bool puts(const Box& box, const Key& key) const;
  struct Change {
    Box* box;
    Key key;
    std::optional<Value> value;  // empty: delete
  };
  std::vector<Change> changes_;
};


class Store {
 public:
  // Creates the folder with its parents when missing. A trailing separator
  // is dropped. Takes the folder's lock (throws StoreError when another
  // program has the folder open) and applies what the journal holds from a
  // program that stopped, before any box is read. Diagnostics go to `log` (standard error by default). A
  // restore of the folder that was stopped half-way is finished first, so
  // no box is opened in a folder half old, half new (throws StoreError when
  // that cannot be done).
  explicit Store(std::string dir, Log log = {});
  ~Store();

  const std::string& dir() const { return dir_; }
  TypeRegistry& registry() { return registry_; }
  const TypeRegistry& registry() const { return registry_; }

  // Stores every change of `commit` whole or not at all: one synced journal
  // record, then the boxes. On failure every box, in memory and on disk, is
  // as it was, and StoreError says why. Every box must be open in this store.
  void commit(Commit commit);
  // Syncs the boxes written since the last checkpoint and empties the
  // journal (also done when the journal grows, when a box closes and when
  // the store closes). Throws StoreError when that cannot be done.
  void checkpoint();
  Journal& journal() { return *journal_; }

  // Opens a box once; later calls return the same box. Names are lower-cased.
  Box& openBox(std::string_view name);
  // Boxes opened from now on whose file holds at least `bytes` bytes hold
  // their values encoded (Box::Holding; 0: every box); until set,
  // Box::kDefaultEncodedFrom.
  void setEncodedFrom(std::uint64_t bytes) { encodedFrom_ = bytes; }
  // Whether boxes opened from now on read and write hints (store/hint.h;
  // default on). Off, every box file is read whole, as without hints.
  void setHints(bool hints) { hints_ = hints; }
  // The box `name`, when opened from now on, holds its values as given,
  // whatever its size.
  void setHolding(std::string_view name, Box::Holding holding);
  // A box opened before; throws StoreError "Box not found: <name>." otherwise.
  Box& box(std::string_view name) const;
  bool isOpen(std::string_view name) const;
  // Closes the box's files and deletes its lock file.
  void closeBox(std::string_view name);

  static std::string lowerName(std::string_view name);

  // A box whose damaged tail was cut off when it was opened: where its file
  // was kept as found, and what was cut off where and why.
  // Also a box damaged below what its hint says was synced (keptAs ""):
  // shorter than that, or a frame there that fails its checksum, which
  // costs that frame only.
  struct Repair {
    std::string box;
    std::string keptAs;
    FrameDrop found;
    bool belowSynced = false;
  };
  const std::vector<Repair>& repairs() const { return repairs_; }

  // Puts a hint in place for every open box whose file grew past its hint
  // (or has none), syncing the file first; also done by checkpoint() and
  // when the store closes. Failures are logged only.
  void refreshHints();
  // What a scrub (store/scrub.h) walks, one plan per box with a hint.
  std::vector<Box::ScrubPlan> scrubPlans() const;

 private:
  std::string dir_;
  Log log_;
  TypeRegistry registry_;
  std::uint64_t encodedFrom_ = Box::kDefaultEncodedFrom;
  bool hints_ = true;
  std::map<std::string, Box::Holding, std::less<>> holdings_;
  std::vector<std::uint8_t> loadWindow_;  // reused by every opening
  std::unique_ptr<Journal> journal_;      // outlives the boxes
  std::map<std::string, std::unique_ptr<Box>, std::less<>> boxes_;
  std::vector<Repair> repairs_;
};

// While alive, every write to the store's boxes belongs to one desk action,
// stored by commit() whole or not at all (see Journal::Scope); without
// commit() (an exception) every write made since it began is taken back.
class Transaction {
 public:
  explicit Transaction(Store& store);
  void commit() { scope_.commit(); }

 private:
  Journal::Scope scope_;
};

}  // namespace ordavo::store
