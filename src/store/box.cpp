#include "store/box.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "store/error.h"
#include "store/file.h"
#include "store/frame.h"
#include "store/journal.h"

namespace ordavo::store {

namespace {

constexpr std::size_t kCopyBufferSize = 64000;
constexpr std::size_t kBatchBufferStart = 4096;
constexpr std::size_t kLoadWindow = 1 << 20;

using file::error;

}  // namespace

Box::Box(std::string name, std::string dir, const TypeRegistry& registry, Log log)
    : name_(std::move(name)),
      dir_(std::move(dir)),
      path_(dir_ + "/" + name_ + kBoxFileExtension),
      compactPath_(dir_ + "/" + name_ + kBoxFileExtension + "c"),
      lockPath_(dir_ + "/" + name_ + kLockFileExtension),
      registry_(registry),
      log_(std::move(log)) {}

std::unique_ptr<Box> Box::open(const std::string& name, const std::string& dir,
                               const TypeRegistry& registry, Log log,
                               std::uint64_t encodedFrom, std::vector<std::uint8_t>* window,
                               bool keepDamaged) {
  std::unique_ptr<Box> box(new Box(name, dir, registry, std::move(log)));
  box->lockAndSettle();
  box->reopenFile();
  std::vector<std::uint8_t> own;
  box->load(encodedFrom, window ? *window : own, keepDamaged);
  return box;
}

void Box::lockAndSettle() {
  // The lock comes first, so a second process never touches the files of a
  // box that is open elsewhere.
  file::Fd lock = file::createPrivate(lockPath_);
  if (file::system().lock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    throw StoreError("Box \"" + name_ + "\" is already open in another process (" + lockPath_ +
                     " is locked).");
  }
  if (file::system().truncate(lock.get(), 0) != 0) { /* an emptied lock file is a courtesy only */ }
  lockFd_ = lock.release();

  const bool boxExists = file::exists(path_);
  const bool compactExists = file::exists(compactPath_);
  if (boxExists && compactExists) {
    file::system().unlink(compactPath_);  // an unfinished compaction is abandoned
  } else if (!boxExists && compactExists) {
    log_("Restoring compacted file.");
    if (file::system().rename(compactPath_, path_) != 0) {
      throw StoreError(error("Could not restore", compactPath_));
    }
    file::syncFolder(dir_);
  }
}

std::uint64_t Box::soundLength() {
  struct stat st;
  if (file::system().stat(fd_, st) != 0) throw StoreError(error("Could not read", path_));
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  // Only lengths and checksums are checked here: the values' types are not
  // known yet, and opening the box checks them later.
  std::uint64_t at = 0;
  std::vector<std::uint8_t> frame;
  while (at + 4 <= fileSize) {
    std::uint8_t head[4];
    if (file::readAt(fd_, head, 4, at, path_) != 4) break;
    const std::uint32_t length = uint32At(head);
    if (length < kMinFrameLength || at + length > fileSize) break;
    frame.resize(length);
    if (file::readAt(fd_, frame.data(), length, at, path_) < length ||
        crc32Of(frame.data(), length - 4) != uint32At(frame.data() + length - 4)) {
      break;
    }
    at += length;
  }
  if (at < fileSize) {
    log_("Recovering corrupted box.");
    keepDamagedFile(fileSize);
    if (file::system().truncate(fd_, at) != 0) throw StoreError(error("Could not repair", path_));
    syncFile();
  }
  return at;
}

SectionPlan Box::applySections(const std::string& name, const std::string& dir,
                        const std::vector<const JournalRecord::Section*>& sections, Log log) {
  static const TypeRegistry kNoTypes;
  std::unique_ptr<Box> box(new Box(name, dir, kNoTypes, std::move(log)));
  box->lockAndSettle();
  box->reopenFile();
  const std::uint64_t sound = box->soundLength();
  const SectionPlan plan = planSections(
      sound,
      [&box](std::uint64_t at, std::size_t size) {
        std::string bytes(size, '\0');
        bytes.resize(file::readAt(box->fd_, bytes.data(), size, at, box->path_));
        return bytes;
      },
      sections);
  if (!plan.bytes.empty()) {
    box->writeOffset_ = plan.from;
    box->writeFrames(plan.bytes);
    box->syncFile();
  }
  return plan;
}

Box::~Box() {
  if (fd_ >= 0) file::system().close(fd_);
  if (lockFd_ >= 0) {
    file::system().unlink(lockPath_);
    file::system().close(lockFd_);
  }
}

void Box::reopenFile() {
  if (fd_ >= 0) file::system().close(fd_);
  fd_ = -1;
  bool created = false;
  fd_ = file::createPrivate(path_, 0, &created).release();
  // A new box file is only there for good once its folder says so.
  if (created) file::syncFolder(dir_);
}

void Box::load(std::uint64_t encodedFrom, std::vector<std::uint8_t>& window, bool keepDamaged) {
  struct stat st;
  if (file::system().stat(fd_, st) != 0) throw StoreError(error("Could not read", path_));
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  holding_ = fileSize >= encodedFrom ? Holding::Encoded : Holding::Decoded;
  const bool keepValues = holding_ == Holding::Decoded;

  // Frames are read through one reused window rather than a buffer of the
  // whole file: for a large box, fresh memory of its size costs more in page
  // faults than decoding it does.
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kLoadWindow));
  if (window.size() < wanted) window.resize(wanted);
  std::uint64_t base = 0;  // file offset of window[0]
  std::size_t have = 0;    // bytes of the window read
  auto onFrame = [this, &base, keepValues](FrameView&& f) {
    f.offset += base;
    if (f.valueSize == 0) {
      if (index_.erase(f.key) != 0) ++deleted_;
      return;
    }
    // Every value must decode, or the box does not open; an Encoded box
    // walks the value without building it.
    Entry entry{Value(), f.offset, f.length, keepValues};
    Reader r(registry_, f.value, f.valueSize);
    if (keepValues) {
      entry.value = r.readValue();
    } else {
      r.skipValue();
    }
    if (f.key.isInt() && static_cast<std::int64_t>(f.key.asInt()) > autoIncrement_) {
      autoIncrement_ = f.key.asInt();
    }
    auto [it, inserted] = index_.try_emplace(std::move(f.key));
    if (!inserted) ++deleted_;
    it->second = std::move(entry);
  };

  bool damaged = false;
  for (;;) {
    const std::size_t want = window.size() - have;
    const std::size_t got = file::readAt(fd_, window.data() + have, want, base + have, path_);
    have += got;
    const bool eof = got < want;
    const ScanResult scan = scanFrameViews(registry_, window.data(), have, onFrame);
    const auto kept = static_cast<std::size_t>(scan.validLength);
    const std::size_t rest = have - kept;
    writeOffset_ = base + kept;
    if (eof || base + have >= fileSize) {
      damaged = rest > 0;  // whatever follows the last sound frame
      break;
    }
    // The window ends inside a frame: unless that frame is already known to be
    // bad, keep its start and read on, growing the window for a large frame.
    if (rest >= 4) {
      const std::uint32_t length = uint32At(window.data() + kept);
      if (length < kMinFrameLength || length <= rest || writeOffset_ + length > fileSize) {
        damaged = true;
        break;
      }
      if (length > window.size()) window.resize(length);
    }
    std::memmove(window.data(), window.data() + kept, rest);
    base += kept;
    have = rest;
  }
  // A window grown for a very large frame is not kept for the next box.
  if (window.size() > kLoadWindow) {
    window.clear();
    window.shrink_to_fit();
  }

  if (damaged) {
    log_("Recovering corrupted box.");
    // The bytes cut off are in no backup yet: the file is kept as found
    // first, and the box is not opened when it cannot be.
    if (keepDamaged) keepDamagedFile(fileSize);
    if (file::system().truncate(fd_, writeOffset_) != 0) throw StoreError(error("Could not repair", path_));
    // Synced at once: otherwise a power cut brings the damage back, and the
    // next opening finds it again.
    syncFile();
  }
}

void Box::keepDamagedFile(std::uint64_t size) {
  std::string kept;
  file::Fd out = file::createPrivateDated(path_ + ".damaged", kept);
  try {
    std::vector<char> buf(kCopyBufferSize);
    for (std::uint64_t at = 0; at < size;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - at));
      const std::size_t n = file::readAt(fd_, buf.data(), want, at, path_);
      if (n == 0) break;
      file::writeAll(out.get(), buf.data(), n, at, kept);
      at += n;
    }
    file::sync(out.get(), kept);
    file::syncFolder(dir_);
  } catch (...) {
    file::system().unlink(kept);
    throw;
  }
  damagedCopy_ = kept;
}

std::span<const std::uint8_t> Box::valueBytes(Window& w, const Key& key, const Entry& e,
                                              std::size_t readAhead) const {
  if (e.offset < w.base || e.offset + e.length > w.base + w.have) {
    const std::uint64_t rest = writeOffset_ > e.offset ? writeOffset_ - e.offset : 0;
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
  if (e.offset + e.length > w.base + w.have) throw changed();
  const std::uint8_t* frame = w.bytes.data() + (e.offset - w.base);
  if (uint32At(frame) != e.length || crc32Of(frame, e.length - 4) != uint32At(frame + e.length - 4)) {
    throw changed();
  }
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
  return &e.value;
}

Value Box::getAt(std::size_t index) const {
  if (index >= index_.size()) throw std::out_of_range("Box index out of range.");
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
  for (const auto& [k, e] : index_) out.push_back(e.decoded ? e.value : decode(w, k, e, kLoadWindow));
  return out;
}

const Box::Index& Box::entries() const {
  if (holding_ == Holding::Encoded) decodeAll();
  return index_;
}

void Box::forEachEncoded(const EncodedVisitor& visit) const {
  Window w;
  std::string held;
  for (const auto& [k, e] : index_) {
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
    if (index_.count(k)) c.push_back({k, std::nullopt});
  }
  writeBatch(std::move(c));
}

void Box::putAndDeleteAll(std::vector<std::pair<Key, Value>> entries,
                          const std::vector<Key>& deleted) {
  std::vector<Change> c;
  c.reserve(entries.size() + deleted.size());
  for (const auto& k : deleted) {
    if (index_.count(k)) c.push_back({k, std::nullopt});
  }
  for (auto& [k, v] : entries) c.push_back({std::move(k), std::move(v)});
  writeBatch(std::move(c));
}

std::uint32_t Box::add(Value value) {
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
    lengths.push_back(encodeFrame(registry_, c.key, c.value ? &*c.value : nullptr, buffer));
  }
  return buffer;
}

void Box::writeFrames(const std::string& bytes) {
  try {
    file::writeAll(fd_, bytes.data(), bytes.size(), writeOffset_, path_);
  } catch (...) {
    cutBack();
    throw;
  }
}

void Box::cutBack() {
  // Cut off whatever part of the batch reached the file.
  if (file::system().truncate(fd_, writeOffset_) != 0) { /* the caller reports */ }
}

void Box::syncFile() { file::syncData(fd_, path_); }

void Box::applyToMemory(std::vector<Change> changes, const std::vector<std::uint32_t>& lengths) {
  std::uint64_t offset = writeOffset_;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Change& c = changes[i];
    auto it = index_.find(c.key);
    if (it != index_.end()) ++deleted_;
    if (c.value) {
      if (c.key.isInt() && static_cast<std::int64_t>(c.key.asInt()) > autoIncrement_) {
        autoIncrement_ = c.key.asInt();
      }
      Entry e{std::move(*c.value), offset, lengths[i]};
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
      index_.erase(it);
    }
    offset += lengths[i];
  }
  writeOffset_ = offset;
  ++changes_;
}

void Box::compactIfNeeded() {
  if (!needsCompaction()) return;
  try {
    compact();
  } catch (const StoreError& e) {
    // The batch itself is stored; a compaction that could not run is
    // tried again after the next write.
    log_(e.what());
  }
}

void Box::stage(std::vector<Change> changes) {
  std::vector<std::uint32_t> lengths;
  const std::string frames = encode(changes, lengths);
  std::size_t at = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Change& c = changes[i];
    auto it = index_.find(c.key);
    Journal::Undo undo{this, c.key, std::nullopt, deleted_, autoIncrement_, pendingFrames_.size()};
    if (it != index_.end()) {
      undo.previous = std::move(it->second);
      ++deleted_;
    }
    journal_->remember(std::move(undo));
    if (c.value) {
      if (c.key.isInt() && static_cast<std::int64_t>(c.key.asInt()) > autoIncrement_) {
        autoIncrement_ = c.key.asInt();
      }
      // The offset the frame will have once the transaction's frames are
      // appended, so writtenAt() orders it already.
      Entry e{std::move(*c.value), writeOffset_ + pendingFrames_.size(), lengths[i], true, true};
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

void Box::settlePending(const std::vector<Key>& keys) {
  writeOffset_ += pendingFrames_.size();
  pendingFrames_.clear();
  for (const Key& k : keys) {
    auto it = index_.find(k);
    if (it == index_.end() || !it->second.pending) continue;
    it->second.pending = false;
    if (holding_ == Holding::Encoded) {
      it->second.value = Value();  // the frame holds it
      it->second.decoded = false;
    }
  }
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
  writeFrames(buffer);
  if (sync_ && file::trySyncData(fd_) != 0) {
    // The frames are taken back whole and written anew by the next write.
    const std::string why = error("Could not sync", path_);
    cutBack();
    throw StoreError(why);
  }
  applyToMemory(std::move(changes), lengths);
  compactIfNeeded();
}

bool Box::needsCompaction() const {
  if (!pendingFrames_.empty()) return false;
  if (deleted_ <= kCompactionMinDeleted) return false;
  return index_.empty() ||
         static_cast<double>(deleted_) / static_cast<double>(index_.size()) > kCompactionRatio;
}

std::optional<std::uint64_t> Box::writtenAt(const Key& key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  return it->second.offset;
}

void Box::compact() {
  if (!pendingFrames_.empty()) return;  // runs again after the transaction's next write
  // The journal's records point into the file as it is; they are let go
  // first, so none is ever applied to the compacted file.
  if (journal_) journal_->checkpoint();
  std::vector<Entry*> live;
  live.reserve(index_.size());
  for (auto& [k, e] : index_) live.push_back(&e);
  std::sort(live.begin(), live.end(),
            [](const Entry* a, const Entry* b) { return a->offset < b->offset; });

  {
    file::Fd out = file::createPrivate(compactPath_, O_TRUNC);
    std::vector<char> buf(kCopyBufferSize);
    std::uint64_t outOffset = 0;
    // Copy runs of adjacent frames in one go.
    std::size_t i = 0;
    while (i < live.size()) {
      std::uint64_t start = live[i]->offset;
      std::uint64_t end = start + live[i]->length;
      std::size_t j = i + 1;
      while (j < live.size() && live[j]->offset == end) end += live[j++]->length;
      for (std::uint64_t at = start; at < end;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - at));
        const std::size_t n = file::readAt(fd_, buf.data(), want, at, path_);
        if (n == 0) throw StoreError("Could not compact box: Unexpected EOF.");
        file::writeAll(out.get(), buf.data(), n, outOffset, compactPath_);
        outOffset += n;
        at += n;
      }
      i = j;
    }
    file::sync(out.get(), compactPath_);
  }

  if (file::system().rename(compactPath_, path_) != 0) {
    throw StoreError(error("Could not replace", path_));
  }
  placed();
  reopenFile();

  std::uint64_t offset = 0;
  for (Entry* e : live) {
    e->offset = offset;
    offset += e->length;
  }
  writeOffset_ = offset;
  deleted_ = 0;
}

void Box::placed() {
  try {
    file::syncFolder(dir_);
  } catch (const StoreError& e) {
    // The new file is in place, but a power cut may bring the old one back,
    // to which nothing written from now on belongs: nothing more is written.
    if (journal_) journal_->stop(e.what());
    throw;
  }
}

std::size_t Box::clear() {
  // Inside a transaction, a clear is the deletion of every key, committed
  // with the rest.
  if (journal_ && journal_->inTransaction()) {
    const std::size_t removed = index_.size();
    deleteAll(keys());
    return removed;
  }
  // The new empty file is synced at once, so nothing the journal still holds
  // for this box may be applied after it.
  if (journal_) journal_->checkpoint();
  std::size_t removed = index_.size();
  try {
    file::Fd empty = file::createPrivate(compactPath_, O_TRUNC);
    if (sync_) file::sync(empty.get(), compactPath_);
    if (file::system().rename(compactPath_, path_) != 0) throw StoreError(error("Could not clear", path_));
  } catch (...) {
    file::system().unlink(compactPath_);
    throw;
  }
  if (sync_) placed();
  reopenFile();
  writeOffset_ = 0;
  index_.clear();
  deleted_ = 0;
  autoIncrement_ = -1;
  ++changes_;
  return removed;
}

}  // namespace ordavo::store
