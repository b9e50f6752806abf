// The journal of a data folder: every write to its boxes is first one
// checksummed record here, synced once, and only then appended to the box
// files, whose own writes are not synced one by one. A record may change
// many keys of many boxes; after a stop anywhere, opening the folder puts
// every whole record into the box files that do not hold it yet and drops a
// torn one, so a desk action is stored whole or not at all. A record is let go once the boxes it changed are synced (a
// checkpoint: when the journal grows past a bound, before a box is
// compacted or cleared, when a box closes and when the folder closes).
// Each section of a record says where in its box file its frames go, so an
// opening adds only what a box file does not hold yet, and never puts stale
// frames over a box file changed since.
//
// A box whose sync fails is written again from the journal and synced once
// more before the journal is let go; when that fails too, the journal stops:
// it keeps its records, and every later write fails with a StoreError that
// says so (a failed sync is never tried again as if nothing had happened).
//
// The journal file also carries the folder's lock: while a program holds it,
// no other program opens the folder's boxes, backs them up or restores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/box.h"
#include "store/file_names.h"
#include "store/journal_record.h"

namespace ordavo::store {

class Journal {
 public:
  // Opens the journal of `dir` (creating it, private, when missing) and
  // takes the folder's lock; throws StoreError when another program holds
  // it. Then puts every whole record into the box files that do not hold it
  // yet (each box file's own damaged tail is kept as found and cut off
  // first), syncs them and empties the journal. When a box file was changed
  // since its records were written, they are not put in, and the journal is
  // kept as found beside it first ("journal.kestoj.stale-yyyy-MM-dd").
  static std::unique_ptr<Journal> open(const std::string& dir, Log log);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // A transaction: while one is open, every write to the folder's boxes
  // goes to memory at once (so the action reads what it wrote) and its
  // frames wait; the outermost scope's commit() writes them all as one
  // synced journal record, then to the box files. A scope left without
  // commit() (an exception) takes back every write made since it began,
  // in memory; nothing of it reached a file. Scopes nest: an inner scope's
  // commit() leaves the writes to the outer one.
  //
  // The outermost commit() ends the transaction, whether it stores or
  // throws: a write made after it, while the scope still lives, is no
  // longer part of it but stored at once as an action of its own (one
  // record, one sync), as outside any scope. It is never left waiting in
  // memory for a later action, where a stop would lose it; and it is never
  // refused, since the action before it is stored already and a desk told
  // of a failure would do it again.
  class Scope {
   public:
    explicit Scope(Journal& journal);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Throws StoreError when the writes cannot be stored; every write of
    // the transaction is then taken back, in memory and on disk. Throws
    // StoreError, storing nothing and ending nothing, when a scope opened
    // inside this one is still open: its writes belong to this action.
    void commit();

   private:
    Journal& journal_;
    std::size_t savepoint_;
    std::size_t thenSavepoint_;
    int level_;          // 1 for the outermost scope
    bool done_ = false;  // committed (or its commit failed)
    bool open_ = true;   // still counted in the journal's depth
  };
  bool inTransaction() const { return depth_ > 0; }
  // Runs `then` once the open transaction is committed (at once when none
  // is open); a transaction taken back drops it. For what must follow a
  // stored action but cannot be part of it (a message sent at once).
  void whenStored(std::function<void()> then);

  // Syncs every box written since the last checkpoint and empties the
  // journal. A box whose sync fails is written again from the journal and
  // synced again; throws StoreError when that fails too or the journal cannot
  // be emptied: the journal then keeps its records and stops (see stop()).
  void checkpoint();
  // From now on nothing more is written: every commit and checkpoint throws
  // StoreError saying so and why, and the journal keeps its records for the
  // next opening. For a disk that failed a sync.
  void stop(const std::string& why);
  // Why the journal stopped; "" while it writes.
  const std::string& stopped() const { return failure_; }
  // A box about to close: checkpoints first when it was written since.
  void closing(Box& box);
  // The box staged one change of the open transaction (Box::stagedChanges()
  // counts it too); a scope left without commit() has the box take it back.
  void staged(Box& box) { staged_.push_back(&box); }

  // The journal is let go once it holds this many bytes.
  static constexpr std::uint64_t kCheckpointBytes = std::uint64_t{4} << 20;

  // Counts fsync/fdatasync calls made by the store since the program
  // started (journal, boxes, folders), for measuring what an action costs.
  static std::uint64_t syncCount();
  // Counts the records written to a journal since the program started: the
  // actions stored, each in one commit.
  static std::uint64_t recordCount();

 private:
  Journal(std::string dir, Log log);
  void rollbackTo(std::size_t savepoint);
  void commitAll();
  void cutBack(std::uint64_t to);
  // A box whose sync failed: its frames written again from the journal and
  // synced; stops the journal and throws when that fails.
  void writeAgain(Box& box, const std::string& why);

  std::string dir_;
  std::string path_;
  Log log_;
  int fd_ = -1;
  std::uint64_t end_ = 0;
  std::set<Box*> dirty_;
  int depth_ = 0;
  std::vector<Box*> staged_;  // the box of each staged change, in order
  std::vector<std::function<void()>> then_;  // run after the commit
  std::string failure_;                      // why nothing more is written
};

// Applies and empties the journal of `dir` on behalf of a tool that holds
// the folder's lock through `lockFd` (the journal file, opened and locked).
// Returns how many records were applied.
std::size_t settleJournal(const std::string& dir, int lockFd, const Log& log);

}  // namespace ordavo::store
