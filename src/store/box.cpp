// The box over its file: the index of live keys, reads (of an Encoded box,
// from the file), writes and the writes staged for the journal.
#include "store/box.h"

#include <algorithm>
#include <stdexcept>

#include "store/error.h"
#include "store/file.h"
#include "store/file_names.h"
#include "store/frame.h"
#include "store/journal.h"

namespace ordavo::store {

namespace {

// Keeps an ordered index in which each entry holds the place of its key's latest frame and, when
// decoded, the value too. Without a journal a write is encoded, appended, synced and then taken
// into the index. With one, stage() changes the index at once and collects the frames in
// pendingFrames_ until settlePending() or rollbackTo(). Reads return a held value or go through
// valueBytes(), which checks the frame before its bytes are used. Both kinds of write place new
// entries from writeOffset_, which moves on only after the frames are in the file.
constexpr std::size_t kBatchBufferStart = 4096;
constexpr std::size_t kLoadWindow = FrameReader::kWindow;

}  // namespace

// The paths are built from the members dir_ and name_, as the parameters have been moved from by
// then; this relies on the class declaring those two before the paths. The registry is kept by
// reference and must outlive the box.
Box::Box(std::string name, std::string dir, const TypeRegistry& registry, Log log)
    : name_(std::move(name)),
      dir_(std::move(dir)),
      path_(names::boxFile(dir_, name_)),
      compactPath_(names::compactionFile(dir_, name_)),
      lockPath_(names::lockFile(dir_, name_)),
      hintPath_(names::hintFile(dir_, name_)),
      registry_(registry),
      log_(std::move(log)) {}

std::unique_ptr<Box> Box::open(const std::string& name, const std::string& dir,
                               const TypeRegistry& registry, Log log,
                               std::uint64_t encodedFrom, std::vector<std::uint8_t>* window,
                               bool keepDamaged, bool readHint) {
  // The constructor is private, so std::make_unique cannot be used. Should a later step throw, the
  // destructor closes what was opened so far.
  std::unique_ptr<Box> box(new Box(name, dir, registry, std::move(log)));
  // The lock comes first, so that the file is opened and loaded only once this box holds it.
  box->lockAndSettle();
  box->reopenFile();
  std::vector<std::uint8_t> own;
  box->load(encodedFrom, window ? *window : own, keepDamaged, readHint);
  return box;
}

Box::~Box() {
  if (fd_ >= 0) file::system().close(fd_);
  if (lockFd_ >= 0) {
    // The lock file's name is removed while its descriptor is still open. Closed first, another
    // process could take the lock and then lose its file to this unlink.
    file::system().unlink(lockPath_);
    file::system().close(lockFd_);
  }
}

// The returned span points into the window, so it holds only until the next call that refills the
// same window.
std::span<const std::uint8_t> Box::valueBytes(Window& w, const Key& key, const Entry& e,
                                              std::size_t readAhead) const {
  // A frame that lies whole in the window costs no read; a fresh window has nothing in it, so its
  // first frame is read from the file.
  if (e.offset < w.base || e.offset + e.length > w.base + w.have) {
    const std::uint64_t rest = writeOffset_ > e.offset ? writeOffset_ - e.offset : 0;
    // Reads at least the whole frame, and ahead no further than the end of the written frames.
    // With a frame of 100 bytes, 300 bytes left and a larger readAhead, 300 are read.
    const auto want = static_cast<std::size_t>(
        std::max<std::uint64_t>(e.length, std::min<std::uint64_t>(readAhead, rest)));
    if (w.bytes.size() < want) w.bytes.resize(want);
    w.base = e.offset;
    w.have = file::readAt(fd_, w.bytes.data(), want, e.offset, path_);
  }
  const auto changed = [&] {
    return StoreError("Could not read \"" + key.toString() + "\" from " + path_ +
                      ": its frame has changed on disk.");
  };
  // A read that came up short leaves the frame's end outside the window; checking here keeps the
  // lines below from reading past it.
  if (e.offset + e.length > w.base + w.have) throw changed();
  const std::uint8_t* frame = w.bytes.data() + (e.offset - w.base);
  // The frame must be sound in itself and also carry the checksum the index remembers: another
  // sound frame of the same length at this place would pass the first two tests.
  if (uint32At(frame) != e.length || !checksumHolds(frame, e.length) ||
      uint32At(frame + e.length - 4) != e.checksum) {
    throw changed();
  }
  // Skips the 4 bytes of length in front and leaves out the 4 of checksum at the end, so the
  // reader sees the key and then the value.
  Reader r(registry_, frame + 4, e.length - 8);
  if (!(r.readKey() == key) || r.remaining() == 0) throw changed();
  return {r.position(), r.remaining()};
}

Value Box::decode(Window& w, const Key& key, const Entry& e, std::size_t readAhead) const {
  const auto bytes = valueBytes(w, key, e, readAhead);
  Reader r(registry_, bytes.data(), bytes.size());
  ++decodes_;
  return r.readValue();
}

Value Box::valueOf(const Key& key, const Entry& e) const {
  if (e.decoded) return e.value;
  Window w;
  return decode(w, key, e, 0);
}

void Box::decodeAll() const {
  Window w;
  for (auto& [k, e] : index_) {
    if (e.decoded) continue;
    // Works on a const box because index_ is mutable. If a frame cannot be read, the entries
    // before it stay decoded and this one is untouched.
    e.value = decode(w, k, e, kLoadWindow);
    e.decoded = true;
  }
}

Value Box::get(const Key& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? Value() : valueOf(it->first, it->second);
}

const Value* Box::find(const Key& key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  Entry& e = it->second;
  if (!e.decoded) {
    Window w;
    e.value = decode(w, it->first, e, 0);
    e.decoded = true;
  }
  // The pointer leads into the map's node, which stays in place when other keys are added or
  // removed.
  return &e.value;
}

Value Box::getAt(std::size_t index) const {
  if (index >= index_.size()) throw std::out_of_range("Box index out of range.");
  // Map iterators step one by one, so the cost grows with the index.
  auto it = std::next(index_.begin(), static_cast<std::ptrdiff_t>(index));
  return valueOf(it->first, it->second);
}

std::vector<Key> Box::keys() const {
  std::vector<Key> out;
  out.reserve(index_.size());
  for (const auto& [k, e] : index_) out.push_back(k);
  return out;
}

std::vector<Value> Box::values() const {
  std::vector<Value> out;
  out.reserve(index_.size());
  Window w;
  // One window serves the whole walk, so neighbouring keys whose frames also lie close together in
  // the file share a read.
  for (const auto& [k, e] : index_) out.push_back(e.decoded ? e.value : decode(w, k, e, kLoadWindow));
  return out;
}

const Box::Index& Box::entries() const {
  // Needed on every call, since writes made after an earlier call leave their entries undecoded
  // again.
  if (holding_ == Holding::Encoded) decodeAll();
  return index_;
}

void Box::forEachEncoded(const EncodedVisitor& visit) const {
  Window w;
  std::string held;
  for (const auto& [k, e] : index_) {
    // A pending frame is not in the file yet, so its bytes are made anew from the held value.
    if (e.pending) {
      held.clear();
      Writer(registry_, held).writeValue(e.value);
      visit(k, {reinterpret_cast<const std::uint8_t*>(held.data()), held.size()});
      continue;
    }
    visit(k, valueBytes(w, k, e, kLoadWindow));
  }
}

void Box::forEachWithPrefix(const std::string& prefix, const ValueVisitor& visit) const {
  // Text keys sort by their code units, so the keys that begin with the
  // prefix follow one another from the first key not below it.
  Window w;
  for (auto it = index_.lower_bound(Key(prefix)); it != index_.end(); ++it) {
    const Key& k = it->first;
    if (!k.isText() || k.asText().compare(0, prefix.size(), prefix) != 0) break;
    const Entry& e = it->second;
    if (e.decoded) {
      visit(k, e.value);
    } else {
      const Value v = decode(w, k, e, kLoadWindow);
      visit(k, v);
    }
  }
}

void Box::setHolding(Holding holding) {
  if (holding == Holding::Decoded) {
    // Runs before holding_ changes, so a frame that cannot be read leaves the box in its former
    // mode.
    decodeAll();
  } else {
    for (auto& [k, e] : index_) {
      if (e.pending) continue;  // its frame is not in the file yet
      e.value = Value();
      e.decoded = false;
    }
  }
  holding_ = holding;
}

void Box::put(const Key& key, Value value) {
  std::vector<Change> c;
  c.push_back({key, std::move(value)});
  writeBatch(std::move(c));
}

void Box::putAll(std::vector<std::pair<Key, Value>> entries) {
  std::vector<Change> c;
  c.reserve(entries.size());
  for (auto& [k, v] : entries) c.push_back({std::move(k), std::move(v)});
  writeBatch(std::move(c));
}

void Box::deleteKey(const Key& key) { deleteAll({key}); }

void Box::deleteAll(const std::vector<Key>& keys) {
  std::vector<Change> c;
  for (const auto& k : keys) {
    // Absent keys get no frame; if none is left, writeBatch() returns without touching the file.
    if (index_.count(k)) c.push_back({k, std::nullopt});
  }
  writeBatch(std::move(c));
}

void Box::putAndDeleteAll(std::vector<std::pair<Key, Value>> entries,
                          const std::vector<Key>& deleted) {
  std::vector<Change> c;
  c.reserve(entries.size() + deleted.size());
  // Deletions go first, so a key found in both lists ends with its new value.
  for (const auto& k : deleted) {
    if (index_.count(k)) c.push_back({k, std::nullopt});
  }
  for (auto& [k, v] : entries) c.push_back({std::move(k), std::move(v)});
  writeBatch(std::move(c));
}

std::uint32_t Box::add(Value value) {
  // The counter holds the highest integer key taken so far, starting at -1, so an empty new box
  // gives 0 first. It is raised only when the put reaches memory, so a failed put uses up no key.
  if (autoIncrement_ >= 0xFFFFFFFFLL) throw StoreError("No integer keys are left in this box.");
  std::uint32_t key = static_cast<std::uint32_t>(autoIncrement_ + 1);
  put(Key(key), std::move(value));
  return key;
}

void Box::putAt(std::size_t index, Value value) {
  if (index >= index_.size()) throw std::out_of_range("Box index out of range.");
  put(std::next(index_.begin(), static_cast<std::ptrdiff_t>(index))->first, std::move(value));
}

std::string Box::encode(const std::vector<Change>& changes,
                        std::vector<std::uint32_t>& lengths) const {
  std::string buffer;
  buffer.reserve(kBatchBufferStart);
  lengths.clear();
  lengths.reserve(changes.size());
  for (const auto& c : changes) {
    // A null value pointer encodes a deletion. Each length stays at its change's index, which is
    // how applyToMemory() and stage() find the frames in the joined buffer.
    lengths.push_back(encodeFrame(registry_, c.key, c.value ? &*c.value : nullptr, buffer));
  }
  return buffer;
}

// Expects `bytes` to be in the file at writeOffset_ already. With writeOffset_ at 1000 and lengths
// 40 and 60, the entries get offsets 1000 and 1040, and writeOffset_ ends at 1100.
void Box::applyToMemory(std::vector<Change> changes, const std::vector<std::uint32_t>& lengths,
                        const std::string& bytes) {
  noteFrames(bytes, writeOffset_);
  std::uint64_t offset = writeOffset_;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Change& c = changes[i];
    auto it = index_.find(c.key);
    // The key's former frame is now obsolete. The lookup is made per change, so a key written
    // twice in one batch counts its own first frame here as well.
    if (it != index_.end()) ++deleted_;
    if (c.value) {
      if (c.key.isInt() && static_cast<std::int64_t>(c.key.asInt()) > autoIncrement_) {
        autoIncrement_ = c.key.asInt();
      }
      const auto* end = reinterpret_cast<const std::uint8_t*>(bytes.data()) + (offset - writeOffset_) + lengths[i];
      Entry e{std::move(*c.value), offset, lengths[i], uint32At(end - 4)};
      if (holding_ == Holding::Encoded) {
        e.value = Value();  // the frame holds it
        e.decoded = false;
      }
      if (it != index_.end()) {
        it->second = std::move(e);
      } else {
        index_.emplace(std::move(c.key), std::move(e));
      }
    } else if (it != index_.end()) {
      // Guarded because a key listed twice for deletion is already gone the second time.
      index_.erase(it);
    }
    offset += lengths[i];
  }
  writeOffset_ = offset;
  ++changes_;
}

void Box::stage(std::vector<Change> changes) {
  std::vector<std::uint32_t> lengths;
  const std::string frames = encode(changes, lengths);
  std::size_t at = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Change& c = changes[i];
    auto it = index_.find(c.key);
    // Records the counters and the pending size before this change touches them, so that
    // rollbackTo() can put them back exactly.
    Staged undo{c.key, std::nullopt, deleted_, autoIncrement_, pendingFrames_.size()};
    if (it != index_.end()) {
      undo.previous = std::move(it->second);
      ++deleted_;
    }
    // Must come before the index is changed: the former entry has been moved into this record, and
    // rollbackTo() restores it from here.
    staged_.push_back(std::move(undo));
    journal_->staged(*this);
    if (c.value) {
      if (c.key.isInt() && static_cast<std::int64_t>(c.key.asInt()) > autoIncrement_) {
        autoIncrement_ = c.key.asInt();
      }
      // The offset the frame will have once the transaction's frames are
      // appended, so writtenAt() orders it already.
      const auto* end = reinterpret_cast<const std::uint8_t*>(frames.data()) + at + lengths[i];
      // Held decoded even in an Encoded box, since there is no frame in the file to read it from
      // until settlePending().
      Entry e{std::move(*c.value), writeOffset_ + pendingFrames_.size(), lengths[i], uint32At(end - 4), true, true};
      if (it != index_.end()) {
        it->second = std::move(e);
      } else {
        index_.emplace(std::move(c.key), std::move(e));
      }
    } else if (it != index_.end()) {
      index_.erase(it);
    }
    pendingFrames_.append(frames, at, lengths[i]);
    at += lengths[i];
  }
  ++changes_;
}

void Box::rollbackTo(std::size_t savepoint) {
  if (staged_.size() <= savepoint) return;
  // Newest first: for a key changed from A to B to C, undoing C restores B and undoing B restores
  // A. The other order would end on B.
  while (staged_.size() > savepoint) {
    Staged& u = staged_.back();
    if (u.previous) {
      index_.insert_or_assign(u.key, std::move(*u.previous));
    } else {
      index_.erase(u.key);
    }
    deleted_ = u.deleted;
    autoIncrement_ = u.autoIncrement;
    pendingFrames_.resize(u.pendingBytes);
    staged_.pop_back();
  }
  // Readers may have built a copy from the staged state, so taking it back counts as a change too.
  ++changes_;
}

// writeOffset_ is left alone here, so it still marks where the pending frames begin if they have
// to be cut off again.
void Box::writePending() { writeFrames(pendingFrames_); }

void Box::unwritePending() { cutBack(); }

void Box::settlePending() {
  // Needs the frames and the old writeOffset_, so it runs before both are changed. The entries'
  // offsets need no change, as stage() already gave them their final places.
  noteFrames(pendingFrames_, writeOffset_);
  writeOffset_ += pendingFrames_.size();
  pendingFrames_.clear();
  for (const Staged& s : staged_) {
    auto it = index_.find(s.key);
    // A key may have been deleted later in the transaction, or staged twice and settled by its
    // first record.
    if (it == index_.end() || !it->second.pending) continue;
    it->second.pending = false;
    if (holding_ == Holding::Encoded) {
      it->second.value = Value();  // the frame holds it
      it->second.decoded = false;
    }
  }
  staged_.clear();
}

void Box::writeBatch(std::vector<Change> changes) {
  if (changes.empty()) return;
  if (journal_) {
    Journal::Scope scope(*journal_);
    stage(std::move(changes));
    scope.commit();
    return;
  }
  // Encode first: a key or value that cannot be stored fails here, before
  // memory or file have changed.
  std::vector<std::uint32_t> lengths;
  const std::string buffer = encode(changes, lengths);
  // The file goes before memory, so a failed append leaves the index describing what is stored.
  writeFrames(buffer);
  if (sync_ && file::trySyncData(fd_) != 0) {
    // The frames are taken back whole and written anew by the next write.
    const std::string why = file::error("Could not sync", path_);
    cutBack();
    throw StoreError(why);
  }
  applyToMemory(std::move(changes), lengths, buffer);
  // Comes last, as compaction copies the frames the index points to. With 1000 keys, 61 obsolete
  // frames pass the minimum but not the ratio; 151 pass both.
  compactIfNeeded();
}

std::optional<std::uint64_t> Box::writtenAt(const Key& key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  return it->second.offset;
}

}  // namespace ordavo::store
