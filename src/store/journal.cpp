#include "store/journal.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>

#include "store/error.h"
#include "store/file.h"
#include "store/file_names.h"

namespace ordavo::store {

namespace {

using file::error;

// Keeps the journal as found beside it ("journal.kestoj.stale-yyyy-MM-dd"),
// synced; returns where.
std::string keepAside(const std::string& dir, const std::string& path, const std::string& bytes) {
  std::string kept;
  file::Fd out = file::createPrivateDated(names::staleJournalBase(path), kept);
  try {
    file::writeAll(out.get(), bytes, 0, kept);
    file::sync(out.get(), kept);
    file::syncFolder(dir);
  } catch (...) {
    file::system().unlink(kept);
    throw;
  }
  return kept;
}

// Puts every whole record of the journal open on `fd` into the box files
// that do not hold it yet, syncs them and empties the journal.
std::size_t applyRecords(const std::string& dir, int fd, const std::string& path, const Log& log) {
  const std::string bytes = file::readFully(fd, path);
  if (bytes.empty()) return 0;
  const JournalScan scan =
      scanJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (scan.damaged) {
    log("The journal ends in a record cut short; that last action was not stored.");
  }
  // Each box's sections, in record order, go in at one opening of its file.
  const JournalStanding standing = standingOf(
      scan, [&](const std::string& box, const std::vector<const JournalRecord::Section*>& sections) {
        return Box::applySections(box, dir, sections, log);
      });
  if (!standing.changedBoxes.empty()) {
    std::string names;
    for (const std::string& b : standing.changedBoxes) names += (names.empty() ? "" : ", ") + b;
    const std::string kept = keepAside(dir, path, bytes);
    log("The box files of " + names +
        " were changed while the program was stopped: the journal's older changes to them were "
        "not put over them. The journal is kept as found in " + kept + ".");
  }
  if (file::system().truncate(fd, 0) != 0) throw StoreError(error("Could not empty the journal", path));
  file::syncData(fd, path);
  if (standing.missing > 0) {
    log("Applied " + std::to_string(standing.missing) +
        " journal record(s) left by a program that stopped.");
  }
  return standing.missing;
}

}  // namespace

std::uint64_t Journal::syncCount() { return file::syncCount(); }

namespace {
std::atomic<std::uint64_t> gRecords{0};
}  // namespace

std::uint64_t Journal::recordCount() { return gRecords.load(std::memory_order_relaxed); }

Journal::Journal(std::string dir, Log log)
    : dir_(std::move(dir)), path_(names::journalFile(dir_)), log_(std::move(log)) {}

Journal::~Journal() {
  if (fd_ >= 0) file::system().close(fd_);  // closing the file lets the lock go
}

std::unique_ptr<Journal> Journal::open(const std::string& dir, Log log) {
  std::unique_ptr<Journal> j(new Journal(dir, std::move(log)));
  bool created = false;
  j->fd_ = file::createPrivate(j->path_, 0, &created).release();
  if (file::system().lock(j->fd_, LOCK_EX | LOCK_NB) != 0) {
    throw StoreError("The data folder " + dir + " is already open in another process (" +
                     j->path_ + " is locked).");
  }
  // A new journal is only there for good once its folder says so.
  if (created) file::syncFolder(j->dir_);
  applyRecords(j->dir_, j->fd_, j->path_, j->log_);
  j->end_ = 0;
  return j;
}

std::size_t settleJournal(const std::string& dir, int lockFd, const Log& log) {
  return applyRecords(dir, lockFd, names::journalFile(dir), log);
}

void Journal::cutBack(std::uint64_t to) {
  if (file::system().truncate(fd_, to) != 0 || file::trySyncData(fd_) != 0) {
    // The record may stay in the journal and be applied at the next opening,
    // though memory never took it: nothing more is written until then.
    stop(error("Could not take a failed action back out of the journal", path_));
  }
}

Journal::Scope::Scope(Journal& journal)
    : journal_(journal),
      savepoint_(journal.staged_.size()),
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

// Runs `then` at once outside any scope; inside one it waits for the outermost commit and is
// dropped if its scope rolls back.
void Journal::whenStored(std::function<void()> then) {
  if (depth_ == 0) {
    then();
  } else {
    then_.push_back(std::move(then));
  }
}

void Journal::rollbackTo(std::size_t savepoint) {
  // Each box takes back its own changes made since the savepoint.
  std::map<Box*, std::size_t> takenBack;
  while (staged_.size() > savepoint) {
    ++takenBack[staged_.back()];
    staged_.pop_back();
  }
  for (const auto& [box, n] : takenBack) box->rollbackTo(box->stagedChanges() - n);
}

void Journal::commitAll() {
  if (staged_.empty()) return;
  if (!failure_.empty()) {
    rollbackTo(0);
    throw StoreError(failure_);
  }
  // The boxes written, in the order first written.
  std::vector<Box*> boxes;
  for (Box* box : staged_) {
    if (std::find(boxes.begin(), boxes.end(), box) == boxes.end()) boxes.push_back(box);
  }
  bool sync = false;
  std::string record;
  try {
    std::vector<JournalRecord::Section> sections;
    for (Box* box : boxes) {
      sync = sync || box->syncs();
      sections.push_back({box->name(), box->pendingFrames(), box->pendingAt()});
    }
    encodeJournalRecord(sections, record);
  } catch (...) {
    rollbackTo(0);
    throw;
  }

  // The record, synced: from here the action is stored.
  const std::uint64_t start = end_;
  try {
    file::writeAll(fd_, record, start, path_);
    // A failed sync refuses the action; its bytes are cut off here and
    // the next record is written anew over them.
    if (sync) file::syncData(fd_, path_);
  } catch (...) {
    if (file::system().truncate(fd_, start) != 0) { /* nothing more to do */ }
    rollbackTo(0);
    throw;
  }

  // The box files, unsynced; a failure takes the whole action back out.
  std::size_t written = 0;
  try {
    for (; written < boxes.size(); ++written) boxes[written]->writePending();
  } catch (...) {
    for (std::size_t i = 0; i < written; ++i) boxes[i]->unwritePending();
    cutBack(start);
    rollbackTo(0);
    throw;
  }
  end_ = start + record.size();
  gRecords.fetch_add(1, std::memory_order_relaxed);

  staged_.clear();
  for (Box* box : boxes) {
    box->settlePending();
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
  if (!failure_.empty()) throw StoreError(failure_);
  for (Box* box : dirty_) {
    try {
      box->syncFile();
    } catch (const StoreError& e) {
      writeAgain(*box, e.what());
    }
  }
  if (end_ == 0 && dirty_.empty()) return;
  if (gBeforeWrite) gBeforeWrite();
  if (file::system().truncate(fd_, 0) != 0) throw StoreError(error("Could not empty the journal", path_));
  std::set<Box*> synced;
  synced.swap(dirty_);
  end_ = 0;
  if (file::trySyncData(fd_) != 0) {
    // What the journal holds on the disk is not known now: nothing more is
    // written over it.
    stop(error("Could not empty the journal", path_));
    throw StoreError(failure_);
  }
  // The boxes' bytes are synced: each gets a hint of them. A hint that
  // cannot be written costs only a longer opening.
  for (Box* box : synced) {
    try {
      box->refreshHint(true);
    } catch (const StoreError& e) {
      log_(e.what());
    }
  }
}

void Journal::writeAgain(Box& box, const std::string& why) {
  // The failed sync may have dropped the box's unwritten bytes for good, and
  // a second sync would not write them: they are written again from the
  // journal, which holds every frame appended since the last checkpoint.
  log_(why + "; writing its frames again from the journal.");
  try {
    const std::string bytes = file::readFully(fd_, path_);
    const JournalScan scan = scanJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), end_)));
    for (const JournalRecord& r : scan.records) {
      for (const JournalRecord::Section& s : r.sections) {
        if (s.box == box.name() && s.at) box.writeAgainAt(*s.at, s.frames);
      }
    }
    box.syncFile();
  } catch (const StoreError& e) {
    stop(std::string("The disk did not store the changes to ") + box.name() + " (" + e.what() + ")");
    throw StoreError(failure_);
  }
}

void Journal::stop(const std::string& why) {
  if (!failure_.empty()) return;
  failure_ = why + ". Nothing more is saved: close the program and check the disk. The journal "
                   "keeps every action done so far, and the next start puts them back.";
  log_(failure_);
}

void Journal::closing(Box& box) {
  // The list holds plain pointers, so a box must be off it before it goes away; the checkpoint
  // covers all listed boxes, not just this one.
  if (dirty_.count(&box)) checkpoint();
}

}  // namespace ordavo::store
