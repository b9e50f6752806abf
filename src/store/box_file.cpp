// The box file under a Box: its lock, a left-over compaction settled,
// loading the frames into the index, cutting off a damaged tail (kept as
// found first), and appending.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>

#include "store/box.h"
#include "store/error.h"
#include "store/file.h"
#include "store/file_names.h"
#include "store/frame.h"
#include "store/journal.h"

namespace ordavo::store {

namespace {

constexpr std::size_t kCopyBufferSize = 64000;

using file::error;

std::uint64_t sizeOf(int fd, const std::string& path) {
  struct stat st;
  if (file::system().stat(fd, st) != 0) throw StoreError(error("Could not read", path));
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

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

void Box::reopenFile() {
  if (fd_ >= 0) file::system().close(fd_);
  fd_ = -1;
  bool created = false;
  fd_ = file::createPrivate(path_, 0, &created).release();
  // A new box file is only there for good once its folder says so.
  if (created) file::syncFolder(dir_);
}

void Box::repair(const ScanResult& scan, bool keep) {
  damage_ = scan.drop;
  if (!scan.damaged) return;
  log_("Recovering corrupted box.");
  // The bytes cut off are in no backup yet: the file is kept as found
  // first, and the box is not opened when it cannot be.
  if (keep) keepDamagedFile(sizeOf(fd_, path_));
  if (hintCovers_ && scan.validLength < *hintCovers_) dropHint(true);
  if (file::system().truncate(fd_, scan.validLength) != 0) throw StoreError(error("Could not repair", path_));
  // Synced at once: otherwise a power cut brings the damage back, and the
  // next opening finds it again.
  syncFile();
}

std::uint64_t Box::soundLength() {
  // Only lengths and checksums are checked here: the values' types are not
  // known yet, and opening the box checks them later.
  std::vector<std::uint8_t> window;
  const std::uint64_t size = sizeOf(fd_, path_);
  // What a sound hint covers was synced: only the bytes after it may be a
  // torn tail. Any other hint is left for the opening to judge and report.
  const HintCheck hint = checkHint(hintPath_, fd_, size, path_);
  const std::uint64_t from = hint.state == HintState::Usable ? hint.hint->covered : 0;
  if (from > 0) hintCovers_ = from;
  const ScanResult scan = FrameReader(fd_, size, path_, window).from(from).read([](const RawFrame&) {});
  repair(scan, true);
  return scan.validLength;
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

void Box::load(std::uint64_t encodedFrom, std::vector<std::uint8_t>& window, bool keepDamaged, bool readHint) {
  const std::uint64_t fileSize = sizeOf(fd_, path_);
  holding_ = fileSize >= encodedFrom ? Holding::Encoded : Holding::Decoded;
  const bool keepValues = holding_ == Holding::Decoded;

  const auto onFrame = [this, keepValues](const RawFrame& raw) {
    noteFrame(raw.offset, raw.length, raw.storedChecksum());
    FrameView f = viewOf(registry_, raw);
    if (f.valueSize == 0) {
      if (index_.erase(f.key) != 0) ++deleted_;
      return;
    }
    // Every value must decode, or the box does not open; an Encoded box
    // walks the value without building it.
    Entry entry{Value(), f.offset, f.length, raw.storedChecksum(), keepValues};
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

  // A sound hint of this file: what it covers is taken from it (the keys of
  // an Encoded box), or read past any damaged frame; only the bytes after
  // it are read with every check and a damaged tail cut off.
  const HintCheck hint = readHint ? checkHint(hintPath_, fd_, fileSize, path_) : HintCheck{};
  hintFound_ = hint.state;
  std::uint64_t from = 0;
  if (hint.state == HintState::Usable) {
    const Hint& h = *hint.hint;
    if (holding_ == Holding::Encoded && h.keysListed) {
      for (const Hint::Entry& e : h.keys) {
        index_.emplace_hint(index_.end(), e.key, Entry{Value(), e.offset, e.length, e.checksum, false});
      }
      deleted_ = static_cast<std::size_t>(h.deleted);
      autoIncrement_ = h.autoIncrement;
      frames_ = h.frames;
      digest_ = h.digest;
      lastOffset_ = h.lastOffset;
      lastLength_ = h.lastLength;
      lastChecksum_ = h.lastChecksum;
    } else {
      scanCovered(h, window, onFrame);
    }
    from = h.covered;
    hintCovers_ = h.covered;
    hintListsKeys_ = h.keysListed;
    hintFrames_ = h.frames;
    hintDigest_ = h.digest;
  } else if (hint.state != HintState::Absent) {
    if (hint.state == HintState::Shorter) {
      FrameDrop drop{path_, fileSize, hint.hint->covered - fileSize, DropReason::ShorterThanSynced};
      log_("A box file is shorter than what was synced: " + drop.describe() + ".");
      belowSynced_.push_back(std::move(drop));
    }
    // Ignored, and gone before the file is read whole and perhaps cut.
    dropHint(true);
  }
  const ScanResult scan = FrameReader(fd_, fileSize, path_, window).from(from).read(onFrame);
  writeOffset_ = scan.validLength;
  repair(scan, keepDamaged);
}

void Box::keepDamagedFile(std::uint64_t size) {
  std::string kept;
  file::Fd out = file::createPrivateDated(names::damagedCopyBase(path_), kept);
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

void Box::writeAgainAt(std::uint64_t at, const std::string& frames) {
  file::writeAll(fd_, frames, at, path_);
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

}  // namespace ordavo::store
