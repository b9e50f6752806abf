// Compaction and clearing of a box: a new file put in place of the old one.
#include <fcntl.h>

#include <algorithm>

#include "store/box.h"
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
