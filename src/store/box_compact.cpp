// Compaction and clearing of a box: a new file put in place of the old one.
#include <fcntl.h>

#include <algorithm>

#include "store/box.h"
#include "store/codec.h"
#include "store/error.h"
#include "store/file.h"
#include "store/journal.h"

namespace ordavo::store {

namespace {
constexpr std::size_t kCopyBufferSize = 64000;
using file::error;
}  // namespace

bool Box::needsCompaction() const {
  if (!pendingFrames_.empty()) return false;
  if (deleted_ <= kCompactionMinDeleted) return false;
  return index_.empty() ||
         static_cast<double>(deleted_) / static_cast<double>(index_.size()) > kCompactionRatio;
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

void Box::compact() {
  if (!pendingFrames_.empty()) return;  // runs again after the transaction's next write
  // The journal's records point into the file as it is; they are let go
  // first, so none is ever applied to the compacted file.
  if (journal_) journal_->checkpoint();
  std::vector<std::pair<const Key*, Entry*>> live;
  live.reserve(index_.size());
  for (auto& [k, e] : index_) live.emplace_back(&k, &e);
  std::sort(live.begin(), live.end(),
            [](const auto& a, const auto& b) { return a.second->offset < b.second->offset; });

  // The hint describes the file being replaced: it goes first.
  dropHint(false);
  std::uint64_t frames = 0;
  std::uint32_t digest = 0;
  {
    file::Fd out = file::createPrivate(compactPath_, O_TRUNC);
    // Each live frame is read (runs of adjacent frames in one go), checked
    // against its checksum, so a damaged frame never moves silently into
    // the new file, and written out in buffers of about kCopyBufferSize.
    Window in;
    std::string buffer;
    buffer.reserve(kCopyBufferSize * 2);
    std::uint64_t outOffset = 0;
    const auto flush = [&] {
      file::writeAll(out.get(), buffer, outOffset, compactPath_);
      outOffset += buffer.size();
      buffer.clear();
    };
    for (std::size_t i = 0; i < live.size(); ++i) {
      const Entry& e = *live[i].second;
      if (e.offset < in.base || e.offset + e.length > in.base + in.have) {
        // Read ahead to the end of this run of adjacent frames.
        std::uint64_t end = e.offset + e.length;
        for (std::size_t j = i + 1; j < live.size() && live[j].second->offset == end &&
                                    end - e.offset < kCopyBufferSize;
             ++j) {
          end += live[j].second->length;
        }
        const auto want = static_cast<std::size_t>(end - e.offset);
        if (in.bytes.size() < want) in.bytes.resize(want);
        in.base = e.offset;
        in.have = file::readAt(fd_, in.bytes.data(), want, e.offset, path_);
        if (e.offset + e.length > in.base + in.have) throw StoreError("Could not compact box: Unexpected EOF.");
      }
      const std::uint8_t* frame = in.bytes.data() + (e.offset - in.base);
      if (uint32At(frame) != e.length || !checksumHolds(frame, e.length) ||
          uint32At(frame + e.length - 4) != e.checksum) {
        throw StoreError("Could not compact box " + name_ + ": the frame of \"" + live[i].first->toString() +
                         "\" at byte " + std::to_string(e.offset) + " is damaged (checksum mismatch).");
      }
      buffer.append(reinterpret_cast<const char*>(frame), e.length);
      ++frames;
      digest = frameDigest(digest, uint32At(frame + e.length - 4));
      if (buffer.size() >= kCopyBufferSize) flush();
    }
    if (!buffer.empty()) flush();
    file::sync(out.get(), compactPath_);
  }

  if (file::system().rename(compactPath_, path_) != 0) {
    throw StoreError(error("Could not replace", path_));
  }
  placed();
  reopenFile();

  std::uint64_t offset = 0;
  for (auto& [k, e] : live) {
    e->offset = offset;
    offset += e->length;
  }
  writeOffset_ = offset;
  deleted_ = 0;
  frames_ = frames;
  digest_ = digest;
  if (live.empty()) {
    lastOffset_ = lastLength_ = lastChecksum_ = 0;
  } else {
    lastOffset_ = live.back().second->offset;
    lastLength_ = live.back().second->length;
    lastChecksum_ = live.back().second->checksum;
  }
  // The new file was synced before it took the name.
  try {
    refreshHint(true);
  } catch (const StoreError& e) {
    log_(e.what());  // opening reads the file whole instead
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
  dropHint(false);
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
  frames_ = 0;
  digest_ = 0;
  lastOffset_ = lastLength_ = lastChecksum_ = 0;
  ++changes_;
  return removed;
}

}  // namespace ordavo::store
