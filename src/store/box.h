// One open box: every live key in memory, backed by an append-only file of
// frames. A box's values are held decoded, or, for a large box, left in the
// file and decoded when read (see Holding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "store/codec.h"
#include "store/frame_reader.h"
#include "store/hint.h"
#include "store/journal_record.h"
#include "store/key.h"
#include "store/value.h"

namespace ordavo::store {

class Journal;

using Log = std::function<void(const std::string&)>;

class Box {
 public:
  struct Entry {
    Value value;               // null while the value is held only in the file
    std::uint64_t offset = 0;  // of the key's latest frame in the file
    std::uint32_t length = 0;
    std::uint32_t checksum = 0;  // the frame's stored CRC-32
    bool decoded = true;       // false: `value` is not held; reads decode the frame
    bool pending = false;      // written in a transaction not yet committed: the
                               // value is held and its frame is not in the file yet
  };
  using Index = std::map<Key, Entry, KeyLess>;

  // How values are held in memory.
  //  - Decoded: every value is decoded at opening and kept.
  //  - Encoded: only each key's frame position is kept; every frame not
  //    covered by a sound hint is still checksummed and checked to decode at
  //    opening (those a hint covers were, when they were written), but a value is decoded
  //    from the file when it is read, and its frame's checksum is checked
  //    again then. get(), getAt(), values() and forEachEncoded() keep nothing
  //    (they return a value find() or entries() kept); find() keeps the value
  //    it returns; entries() decodes and keeps every value, so a large box
  //    is better read by key or with forEachEncoded(). A write keeps only the
  //    new frame's position. Since get() may return a fresh copy each time,
  //    compare records by their fields.
  // Memory and opening time of an Encoded box no longer grow with its values.
  enum class Holding { Decoded, Encoded };
  // Boxes whose file holds at least this many bytes at opening are held
  // Encoded. A box NAME lives in NAME.kesto, locked through NAME.lock (see
  // store/file_names.h).
  static constexpr std::uint64_t kDefaultEncodedFrom = std::uint64_t{16} << 20;

  // Compaction runs after a write once more than this many frames are obsolete...
  static constexpr std::size_t kCompactionMinDeleted = 60;
  // ...and they exceed this share of the keys.
  static constexpr double kCompactionRatio = 0.15;

  // Opens (creating when missing) the box `name` in folder `dir`: takes its
  // lock, settles a left-over compaction file, loads the frames (past what a
  // sound hint covers) and cuts off a damaged tail. Throws StoreError when the box is locked by another
  // process or holds a value that cannot be decoded. The box is held Encoded
  // when its file holds at least `encodedFrom` bytes (0: always). The file is
  // read through `window` when given (a buffer reused from one opening to the
  // next), else through a buffer of its own. Before a damaged tail is cut
  // off, the file as found is kept beside it (see damagedCopy()) unless
  // `keepDamaged` is false (for copies that are only checked). With
  // `readHint`, a sound hint beside the file spares reading what it covers.
  static std::unique_ptr<Box> open(const std::string& name, const std::string& dir,
                                   const TypeRegistry& registry, Log log,
                                   std::uint64_t encodedFrom = kDefaultEncodedFrom,
                                   std::vector<std::uint8_t>* window = nullptr,
                                   bool keepDamaged = true, bool readHint = true);
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  const TypeRegistry& registry() const { return registry_; }

  // Reads. Of a Decoded box they never touch the file; of an Encoded box they
  // read the frames they decode, and throw StoreError when the file cannot be
  // read or a frame no longer matches its checksum.
  Value get(const Key& key) const;            // null when absent
  const Value* find(const Key& key) const;    // nullptr when absent
  bool containsKey(const Key& key) const { return index_.count(key) != 0; }
  Value getAt(std::size_t index) const;       // throws std::out_of_range
  std::vector<Key> keys() const;
  std::vector<Value> values() const;
  std::size_t length() const { return index_.size(); }
  // Every entry with its value decoded (an Encoded box decodes and keeps all).
  const Index& entries() const;

  // Hands every live key, in key order, with its value's stored bytes: one
  // tagged value as Reader::readValue() reads it, checked against its frame's
  // checksum. Nothing is decoded or kept; the bytes are valid during the call
  // only, and the visitor must not write to the box. For reading a large box
  // without decoding what is not wanted.
  using EncodedVisitor = std::function<void(const Key&, std::span<const std::uint8_t>)>;
  void forEachEncoded(const EncodedVisitor& visit) const;

  // Hands every live text key that begins with `prefix`, in key order, with
  // its value. Of an Encoded box only these values are decoded, and none is
  // kept; the value is valid during the call only, and the visitor must not
  // write to the box. For reading one day of a box keyed by date.
  using ValueVisitor = std::function<void(const Key&, const Value&)>;
  void forEachWithPrefix(const std::string& prefix, const ValueVisitor& visit) const;

  // Where the key's latest frame lies in the file (nullopt when absent).
  // Frames are only appended, and compaction keeps their order, so this
  // orders keys written once by the time they were written.
  std::optional<std::uint64_t> writtenAt(const Key& key) const;

  // How many values this box has decoded from its file since it was opened
  // (not counting the check at opening): what a read of an Encoded box cost.
  std::uint64_t decodeCount() const { return decodes_; }

  Holding holding() const { return holding_; }
  // Encoded drops every decoded value (pointers from find() and references
  // into entries() then dangle); Decoded decodes every value now.
  void setHolding(Holding holding);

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
  // Empties the box; a new empty file takes the old one's place, so a
  // backup reading the old file meanwhile still reads it whole.
  std::size_t clear();

  // Rewrites the file with one frame per live key, in file order, synced and
  // renamed into place, the folder synced. A box with a journal checkpoints
  // it first, since its records point into the file as it was.
  void compact();

  // Counts the changes made to the box's contents; readers that keep a
  // derived copy rebuild it when this moves.
  std::uint64_t changeCount() const { return changes_; }

  std::size_t deletedEntries() const { return deleted_; }
  std::int64_t autoIncrement() const { return autoIncrement_; }
  std::uint64_t fileSize() const { return writeOffset_; }
  // Where the file was kept as found before opening cut its damaged tail
  // off ("<dir>/<name>.kesto.damaged-yyyy-MM-dd"), or "" when it was sound.
  const std::string& damagedCopy() const { return damagedCopy_; }
  // What opening cut off, where and why (nullopt when the file was sound).
  const std::optional<FrameDrop>& damage() const { return damage_; }
  // Damage below the length a hint says was synced, met at opening: a file
  // shorter than its hint, or a frame that fails its checksum (each costs
  // that frame only; the frames after it are kept).
  const std::vector<FrameDrop>& damageBelowSynced() const { return belowSynced_; }

  // Hints (store/hint.h). What opening found of the box's hint; whether
  // this box writes one (a box of a store does: after a checkpoint, a
  // compaction and at closing); how much of the file the hint on disk
  // covers (nullopt: none).
  HintState hintFound() const { return hintFound_; }
  void setWritesHints(bool writes) { writesHints_ = writes; }
  std::optional<std::uint64_t> hintCovers() const { return hintCovers_; }
  // Puts a hint of the whole file in place unless the one there is so
  // already; `synced`: the file was just synced (else it is synced first).
  // Throws StoreError.
  void refreshHint(bool synced);
  // What a scrub walks: the bytes the hint on disk covers, and the key of
  // each live frame there by its offset.
  struct ScrubPlan {
    std::string box;
    std::string path;
    std::uint64_t device = 0;  // the file's identity: a plan of a file since
    std::uint64_t inode = 0;   // replaced is not walked
    std::uint64_t covered = 0;
    std::uint64_t frames = 0;
    std::uint32_t digest = 0;
    std::map<std::uint64_t, Key> keys;
  };
  // nullopt when no hint covers any of the file.
  std::optional<ScrubPlan> scrubPlan() const;

  // Whether each write is flushed to the disk before it returns (default on).
  void setSync(bool sync) { sync_ = sync; }
  bool syncs() const { return sync_; }

  // The journal every write of this box goes through (set by the store that
  // opened it): a write is then one synced journal record and an unsynced
  // append here. Without one, each write is a synced append.
  void setJournal(Journal* journal) { journal_ = journal; }

  // Staged writes, for the journal. While its transaction is open, a write
  // is staged: taken into memory at once, its frames held pending until the
  // transaction commits. Each staged change is counted; rollbackTo(n) takes
  // back every change after the first n, in memory (the index, the deleted
  // count, the auto-increment and the pending frames), as if never made.
  std::size_t stagedChanges() const { return staged_.size(); }
  void rollbackTo(std::size_t savepoint);
  // The frames of the staged changes, in order, and where in the file they go.
  const std::string& pendingFrames() const { return pendingFrames_; }
  std::uint64_t pendingAt() const { return writeOffset_; }
  // Appends the pending frames, unsynced; on failure cuts off what reached
  // the file and throws StoreError.
  void writePending();
  // Cuts off the pending frames writePending() appended (the transaction
  // failed after); memory still holds them staged.
  void unwritePending();
  // The transaction committed: the pending frames are in the file now, and
  // no change is staged any more.
  void settlePending();
  // Writes `frames` at `at` again: what a failed sync may have dropped,
  // from the journal that holds it. Throws StoreError.
  void writeAgainAt(std::uint64_t at, const std::string& frames);
  // Flushes the file's writes to the disk; throws StoreError.
  void syncFile();
  // Compacts when enough frames are obsolete; a failure is logged only.
  void compactIfNeeded();

  // Puts journal sections (of this box, in journal order) into the box file
  // `name` of `dir` without decoding them, wherever the file does not hold
  // them yet (see planSections): takes the box's lock, settles a left-over
  // compaction, keeps a damaged tail as found and cuts it off, appends and
  // syncs. For applying a journal before any box is opened. Returns what
  // was done per section (plan.changed: the file was changed since the
  // sections were written, and they were not all put in).
  static SectionPlan applySections(const std::string& name, const std::string& dir,
                            const std::vector<const JournalRecord::Section*>& sections, Log log);

 private:
  Box(std::string name, std::string dir, const TypeRegistry& registry, Log log);
  struct Change {
    Key key;
    std::optional<Value> value;  // empty: delete
  };
  // Takes the box's lock and settles a left-over compaction file.
  void lockAndSettle();
  // The frames of `changes`, encoded; throws before anything has changed
  // when a key or value cannot be stored.
  std::string encode(const std::vector<Change>& changes, std::vector<std::uint32_t>& lengths) const;
  // Appends at the end of the file without syncing; on failure cuts off what
  // reached the file and throws.
  void writeFrames(const std::string& bytes);
  // Cuts the file back to its end before the last writeFrames().
  void cutBack();
  // Takes written frames into memory (the file already holds them).
  void applyToMemory(std::vector<Change> changes, const std::vector<std::uint32_t>& lengths,
                     const std::string& bytes);
  // Takes changes into memory as part of the journal's open transaction;
  // their frames wait in pendingFrames_ until it commits.
  void stage(std::vector<Change> changes);
  // The length of the whole frames the file begins with; a damaged tail is
  // kept as found, cut off and the cut synced.
  std::uint64_t soundLength();
  // What a read of the file found: a damaged tail is logged, kept as found
  // (when `keep`), cut off at `scan.validLength` and the cut synced.
  void repair(const ScanResult& scan, bool keep);
  // A new file was just renamed into place: syncs the folder, and stops the
  // journal when that fails.
  void placed();
  // Bytes of the file read ahead of a run of frames.
  struct Window {
    std::vector<std::uint8_t> bytes;
    std::uint64_t base = 0;  // file offset of bytes[0]
    std::size_t have = 0;
  };
  // What one staged change replaced, for taking it back.
  struct Staged {
    Key key;
    std::optional<Entry> previous;
    std::size_t deleted;
    std::int64_t autoIncrement;
    std::size_t pendingBytes;  // of pendingFrames_ before the change
  };
  void writeBatch(std::vector<Change> changes);
  // Counts a frame of the file for the hint's frame count and digest.
  void noteFrame(std::uint64_t offset, std::uint32_t length, std::uint32_t checksum);
  // The same for each frame of `bytes`, which lie at `at` in the file.
  void noteFrames(const std::string& bytes, std::uint64_t at);
  // Removes the hint on disk before the file is replaced (a rename) or,
  // `durable`, cut in place below it.
  void dropHint(bool durable);
  // Reads the covered bytes of a hint frame by frame; a frame that fails
  // its checksum is skipped (see damageBelowSynced()).
  void scanCovered(const Hint& hint, std::vector<std::uint8_t>& window, const FrameReader::OnFrame& onFrame);
  void load(std::uint64_t encodedFrom, std::vector<std::uint8_t>& window, bool keepDamaged, bool readHint);
  void keepDamagedFile(std::uint64_t size);
  // The value bytes of an entry's frame, read through `window` (ahead by up
  // to `readAhead` bytes) and checked against the frame's checksum and key.
  std::span<const std::uint8_t> valueBytes(Window& window, const Key& key, const Entry& e,
                                           std::size_t readAhead) const;
  Value decode(Window& window, const Key& key, const Entry& e, std::size_t readAhead) const;
  Value valueOf(const Key& key, const Entry& e) const;
  void decodeAll() const;
  void reopenFile();
  bool needsCompaction() const;

  std::string name_;
  std::string dir_;
  std::string path_;
  std::string compactPath_;
  std::string lockPath_;
  std::string hintPath_;
  const TypeRegistry& registry_;
  Log log_;
  int fd_ = -1;
  int lockFd_ = -1;
  mutable Index index_;  // an Encoded box decodes into it on find() and entries()
  Holding holding_ = Holding::Decoded;
  std::size_t deleted_ = 0;
  std::int64_t autoIncrement_ = -1;
  std::uint64_t writeOffset_ = 0;
  bool sync_ = true;
  Journal* journal_ = nullptr;
  std::string pendingFrames_;  // frames of the open transaction, in order
  std::vector<Staged> staged_;  // the open transaction's changes, in order
  std::uint64_t changes_ = 0;
  std::string damagedCopy_;
  std::optional<FrameDrop> damage_;
  std::vector<FrameDrop> belowSynced_;
  mutable std::uint64_t decodes_ = 0;
  // The file's frames, as a hint counts them.
  std::uint64_t frames_ = 0;
  std::uint32_t digest_ = 0;
  std::uint64_t lastOffset_ = 0;
  std::uint32_t lastLength_ = 0;
  std::uint32_t lastChecksum_ = 0;
  HintState hintFound_ = HintState::Absent;
  bool writesHints_ = false;
  std::optional<std::uint64_t> hintCovers_;  // the hint on disk
  std::uint32_t hintDigest_ = 0;              // and its frames, for a scrub
  std::uint64_t hintFrames_ = 0;
  bool hintListsKeys_ = false;
};

}  // namespace ordavo::store
