#include "store/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>

#include "store/error.h"
#include "store/fd.h"
#include "store/frame.h"

namespace ordavo::store {

// A record: length (4 bytes, of the whole record), magic, section count,
// then per section the box name's length (2), the name, the frames' length
// (4) and the frames; last the CRC-32 of everything before it.
namespace {

constexpr std::uint32_t kRecordMagic = 0x314A524F;  // "ORJ1"
constexpr std::size_t kRecordHead = 12;             // length, magic, section count
constexpr std::size_t kMaxBoxName = 255;

void putUint32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void putUint16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

// Whether `frames` is a run of whole frames with sound checksums.
bool wholeFrames(const std::uint8_t* p, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    if (size - at < kMinFrameLength) return false;
    const std::uint32_t length = uint32At(p + at);
    if (length < kMinFrameLength || length > size - at) return false;
    if (crc32Of(p + at, length - 4) != uint32At(p + at + length - 4)) return false;
    at += length;
  }
  return true;
}

bool validBoxName(const std::string& name) {
  if (name.empty() || name.size() > kMaxBoxName || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}


std::string readAll(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw StoreError(sysError("Could not read", path));
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw StoreError(sysError("Could not read", path));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

// Applies every whole record of the journal open on `fd` to the box files,
// syncs them and empties the journal.
std::size_t applyRecords(const std::string& dir, int fd, const std::string& path, const Log& log) {
  const std::string bytes = readAll(fd, path);
  if (bytes.empty()) return 0;
  const JournalScan scan =
      scanJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (scan.damaged) {
    log("The journal ends in a record cut short; that last action was not stored.");
  }
  // A box's frames of every record, in record order, are appended in one go.
  std::map<std::string, std::string> perBox;
  for (const JournalRecord& r : scan.records) {
    for (const JournalRecord::Section& s : r.sections) perBox[s.box] += s.frames;
  }
  for (const auto& [box, frames] : perBox) Box::appendFrames(box, dir, frames, log);
  if (!perBox.empty()) syncDir(dir);
  if (::ftruncate(fd, 0) != 0 || syncData(fd) != 0) {
    throw StoreError(sysError("Could not empty the journal", path));
  }
  if (!scan.records.empty()) {
    log("Applied " + std::to_string(scan.records.size()) +
        " journal record(s) left by a program that stopped.");
  }
  return scan.records.size();
}

}  // namespace

void encodeJournalRecord(const std::vector<JournalRecord::Section>& sections, std::string& out) {
  const std::size_t start = out.size();
  putUint32(out, 0);  // length, patched below
  putUint32(out, kRecordMagic);
  putUint32(out, static_cast<std::uint32_t>(sections.size()));
  for (const auto& s : sections) {
    if (!validBoxName(s.box)) throw StoreError("Invalid box name: " + s.box);
    if (s.frames.size() > 0xFFFFFFF0u) throw StoreError("Too much to store in one action.");
    putUint16(out, static_cast<std::uint16_t>(s.box.size()));
    out += s.box;
    putUint32(out, static_cast<std::uint32_t>(s.frames.size()));
    out += s.frames;
  }
  const std::size_t length = out.size() - start + 4;
  if (length > 0xFFFFFFFFu) {
    out.resize(start);
    throw StoreError("Too much to store in one action.");
  }
  for (int i = 0; i < 4; ++i) out[start + i] = static_cast<char>(length >> (8 * i));
  putUint32(out, crc32Of(reinterpret_cast<const std::uint8_t*>(out.data()) + start, length - 4));
}

JournalScan scanJournal(const std::uint8_t* data, std::size_t size) {
  JournalScan result;
  std::size_t at = 0;
  while (size - at >= kRecordHead + 4) {
    const std::uint8_t* p = data + at;
    const std::uint32_t length = uint32At(p);
    if (length < kRecordHead + 4 || length > size - at) break;
    if (uint32At(p + 4) != kRecordMagic) break;
    if (crc32Of(p, length - 4) != uint32At(p + length - 4)) break;
    const std::uint32_t count = uint32At(p + 8);
    JournalRecord record;
    std::size_t q = kRecordHead;
    const std::size_t bodyEnd = length - 4;
    bool sound = true;
    for (std::uint32_t i = 0; i < count && sound; ++i) {
      if (bodyEnd - q < 2) {
        sound = false;
        break;
      }
      const std::size_t nameLength = std::size_t(p[q]) | std::size_t(p[q + 1]) << 8;
      q += 2;
      if (bodyEnd - q < nameLength + 4) {
        sound = false;
        break;
      }
      JournalRecord::Section s;
      s.box.assign(reinterpret_cast<const char*>(p + q), nameLength);
      q += nameLength;
      const std::uint32_t framesLength = uint32At(p + q);
      q += 4;
      if (bodyEnd - q < framesLength || !validBoxName(s.box) || !wholeFrames(p + q, framesLength)) {
        sound = false;
        break;
      }
      s.frames.assign(reinterpret_cast<const char*>(p + q), framesLength);
      q += framesLength;
      record.sections.push_back(std::move(s));
    }
    if (!sound || q != bodyEnd) break;
    result.records.push_back(std::move(record));
    at += length;
  }
  result.validLength = at;
  result.damaged = at < size;
  return result;
}

std::uint64_t Journal::syncCount() { return gSyncCalls.load(std::memory_order_relaxed); }

namespace {
std::atomic<std::uint64_t> gRecords{0};
}  // namespace

std::uint64_t Journal::recordCount() { return gRecords.load(std::memory_order_relaxed); }

Journal::Journal(std::string dir, Log log)
    : dir_(std::move(dir)), path_(dir_ + "/" + kJournalFileName), log_(std::move(log)) {}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);  // closing the file lets the lock go
}

std::unique_ptr<Journal> Journal::open(const std::string& dir, Log log) {
  std::unique_ptr<Journal> j(new Journal(dir, std::move(log)));
  j->fd_ = ::open(j->path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (j->fd_ < 0) throw StoreError(sysError("Could not open", j->path_));
  if (::flock(j->fd_, LOCK_EX | LOCK_NB) != 0) {
    throw StoreError("The data folder " + dir + " is already open in another process (" +
                     j->path_ + " is locked).");
  }
  applyRecords(j->dir_, j->fd_, j->path_, j->log_);
  j->end_ = 0;
  return j;
}

std::size_t settleJournal(const std::string& dir, int lockFd, const Log& log) {
  return applyRecords(dir, lockFd, dir + "/" + kJournalFileName, log);
}

void Journal::cutBack(std::uint64_t to) {
  if (::ftruncate(fd_, static_cast<off_t>(to)) != 0 || syncData(fd_) != 0) {
    // The record may stay in the journal and be applied at the next opening,
    // though memory never took it: say so rather than hide it.
    log_(sysError("Could not take a failed action back out of the journal", path_) +
         "; restart the program before going on.");
  }
}

Journal::Scope::Scope(Journal& journal)
    : journal_(journal),
      savepoint_(journal.undo_.size()),
      thenSavepoint_(journal.then_.size()),
      level_(++journal.depth_) {}

Journal::Scope::~Scope() {
  if (!open_) return;
  --journal_.depth_;
  if (!done_) {
    journal_.rollbackTo(savepoint_);
    journal_.then_.resize(std::min(journal_.then_.size(), thenSavepoint_));
  }
}

void Journal::Scope::commit() {
  if (done_) return;
  if (journal_.depth_ != level_) {
    throw StoreError("An action was committed while a part of it was still open; nothing was stored.");
  }
  done_ = true;
  if (level_ != 1) return;  // the outer scope stores it
  // From here on the transaction is over: a later write is an action of
  // its own.
  --journal_.depth_;
  open_ = false;
  try {
    journal_.commitAll();
  } catch (...) {
    journal_.then_.clear();
    throw;
  }
  std::vector<std::function<void()>> then;
  then.swap(journal_.then_);
  for (auto& f : then) f();
}

void Journal::whenStored(std::function<void()> then) {
  if (depth_ == 0) {
    then();
  } else {
    then_.push_back(std::move(then));
  }
}

void Journal::rollbackTo(std::size_t savepoint) {
  std::set<Box*> touched;
  while (undo_.size() > savepoint) {
    Undo& u = undo_.back();
    Box& box = *u.box;
    if (u.previous) {
      box.index_.insert_or_assign(u.key, std::move(*u.previous));
    } else {
      box.index_.erase(u.key);
    }
    box.deleted_ = u.deleted;
    box.autoIncrement_ = u.autoIncrement;
    box.pendingFrames_.resize(u.pendingBytes);
    touched.insert(&box);
    undo_.pop_back();
  }
  for (Box* box : touched) ++box->changes_;
}

void Journal::commitAll() {
  if (undo_.empty()) return;
  // The boxes written, in the order first written.
  std::vector<Box*> boxes;
  for (const Undo& u : undo_) {
    if (std::find(boxes.begin(), boxes.end(), u.box) == boxes.end()) boxes.push_back(u.box);
  }
  bool sync = false;
  std::string record;
  try {
    std::vector<JournalRecord::Section> sections;
    for (Box* box : boxes) {
      sync = sync || box->syncs();
      sections.push_back({box->name(), box->pendingFrames_});
    }
    encodeJournalRecord(sections, record);
  } catch (...) {
    rollbackTo(0);
    throw;
  }

  // The record, synced: from here the action is stored.
  const std::uint64_t start = end_;
  try {
    writeAll(fd_, record.data(), record.size(), start, path_);
    if (sync && syncData(fd_) != 0) throw StoreError(sysError("Could not sync", path_));
  } catch (...) {
    if (::ftruncate(fd_, static_cast<off_t>(start)) != 0) { /* nothing more to do */ }
    rollbackTo(0);
    throw;
  }

  // The box files, unsynced; a failure takes the whole action back out.
  std::size_t written = 0;
  try {
    for (; written < boxes.size(); ++written) boxes[written]->writeFrames(boxes[written]->pendingFrames_);
  } catch (...) {
    for (std::size_t i = 0; i < written; ++i) boxes[i]->cutBack();
    cutBack(start);
    rollbackTo(0);
    throw;
  }
  end_ = start + record.size();
  gRecords.fetch_add(1, std::memory_order_relaxed);

  std::map<Box*, std::vector<Key>> keys;
  for (Undo& u : undo_) keys[u.box].push_back(std::move(u.key));
  undo_.clear();
  for (Box* box : boxes) {
    box->settlePending(keys[box]);
    dirty_.insert(box);
  }
  for (Box* box : boxes) box->compactIfNeeded();

  if (end_ >= kCheckpointBytes) {
    try {
      checkpoint();
    } catch (const StoreError& e) {
      log_(e.what());  // the action is stored; the journal keeps its records
    }
  }
}

void Journal::checkpoint() {
  for (Box* box : dirty_) box->syncFile();
  if (end_ == 0 && dirty_.empty()) return;
  beforeWrite();
  if (::ftruncate(fd_, 0) != 0 || syncData(fd_) != 0) {
    throw StoreError(sysError("Could not empty the journal", path_));
  }
  dirty_.clear();
  end_ = 0;
}

void Journal::closing(Box& box) {
  if (dirty_.count(&box)) checkpoint();
}

}  // namespace ordavo::store
