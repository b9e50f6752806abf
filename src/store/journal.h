// The journal of a data folder: every write to its boxes is first one
// checksummed record here, synced once, and only then appended to the box
// files, whose own writes are not synced one by one. A record may change
// many keys of many boxes; after a stop anywhere, opening the folder applies
// every whole record again (a put or a delete applied twice leaves the same
// state) and drops a torn one, so a desk action is stored whole or not at
// all. A record is let go once the boxes it changed are synced (a
// checkpoint: when the journal grows past a bound, when a box closes and
// when the folder closes).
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

namespace ordavo::store {

// The journal's file in a data folder.
inline constexpr const char* kJournalFileName = "journal.kestoj";

// One record as read back: per box, the frames to append to its file.
struct JournalRecord {
  struct Section {
    std::string box;     // the box's name
    std::string frames;  // whole box frames, as the box file holds them
  };
  std::vector<Section> sections;
};

struct JournalScan {
  std::vector<JournalRecord> records;  // whole, sound records, oldest first
  std::uint64_t validLength = 0;       // bytes of them from the start
  bool damaged = false;                // something follows that is no whole record
};

// Reads the records of a journal's bytes, stopping at the first that is cut
// short, has an impossible length, fails its checksum or does not hold
// whole box frames. Never throws on bad bytes.
JournalScan scanJournal(const std::uint8_t* data, std::size_t size);

// Appends one record holding `sections` to `out`.
void encodeJournalRecord(const std::vector<JournalRecord::Section>& sections, std::string& out);

class Journal {
 public:
  // Opens the journal of `dir` (creating it when missing) and takes the
  // folder's lock; throws StoreError when another program holds it. Then
  // applies every whole record to the box files (each box file's own damaged
  // tail is kept as found and cut off first), syncs them and empties the
  // journal.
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
  // journal. Throws StoreError when a box or the journal cannot be synced
  // (the journal then keeps its records).
  void checkpoint();
  // A box about to close: checkpoints first when it was written since.
  void closing(Box& box);

  // The journal is let go once it holds this many bytes.
  static constexpr std::uint64_t kCheckpointBytes = std::uint64_t{4} << 20;

  // Counts fsync/fdatasync calls made by the store since the program
  // started (journal, boxes, folders), for measuring what an action costs.
  static std::uint64_t syncCount();
  // Counts the records written to a journal since the program started: the
  // actions stored, each in one commit.
  static std::uint64_t recordCount();

 private:
  friend class Box;
  // What one staged change replaced, for taking it back.
  struct Undo {
    Box* box;
    Key key;
    std::optional<Box::Entry> previous;
    std::size_t deleted;
    std::int64_t autoIncrement;
    std::size_t pendingBytes;  // of the box's pending frames before the change
  };
  Journal(std::string dir, Log log);
  void remember(Undo undo) { undo_.push_back(std::move(undo)); }
  void rollbackTo(std::size_t savepoint);
  void commitAll();
  void cutBack(std::uint64_t to);

  std::string dir_;
  std::string path_;
  Log log_;
  int fd_ = -1;
  std::uint64_t end_ = 0;
  std::set<Box*> dirty_;
  int depth_ = 0;
  std::vector<Undo> undo_;
  std::vector<std::function<void()>> then_;  // run after the commit
};

// Applies and empties the journal of `dir` on behalf of a tool that holds
// the folder's lock through `lockFd` (the journal file, opened and locked).
// Returns how many records were applied.
std::size_t settleJournal(const std::string& dir, int lockFd, const Log& log);

}  // namespace ordavo::store
