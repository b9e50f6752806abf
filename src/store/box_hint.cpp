// A box and its hint: counting the file's frames as a hint describes them,
// writing and removing the hint, reading the covered bytes past a damaged
// frame, and what a scrub walks.
#include <algorithm>

#include "store/box.h"
#include "store/error.h"
#include "store/file.h"

namespace ordavo::store {

void Box::noteFrame(std::uint64_t offset, std::uint32_t length, std::uint32_t checksum) {
  ++frames_;
  digest_ = frameDigest(digest_, checksum);
  lastOffset_ = offset;
  lastLength_ = length;
  lastChecksum_ = checksum;
}

void Box::noteFrames(const std::string& bytes, std::uint64_t at) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i + 4 <= bytes.size();) {
    const std::uint32_t length = uint32At(p + i);
    if (length < kMinFrameLength || length > bytes.size() - i) break;  // never: the store made them
    noteFrame(at + i, length, uint32At(p + i + length - 4));
    i += length;
  }
}

void Box::dropHint(bool durable) {
  // Also when this box never saw one: a hint may be left by another program.
  removeHint(hintPath_, durable);
  hintCovers_.reset();
}

void Box::refreshHint(bool synced) {
  if (!writesHints_ || !pendingFrames_.empty()) return;
  // A hint of the whole file stands, unless the box is now held encoded and
  // its hint lists no keys (opening would read every frame).
  if (hintCovers_ && *hintCovers_ == writeOffset_ && (hintListsKeys_ || holding_ == Holding::Decoded)) return;
  if (!synced) syncFile();
  Hint h;
  std::tie(h.device, h.inode) = fileIdentity(fd_, path_);
  h.covered = writeOffset_;
  h.frames = frames_;
  h.digest = digest_;
  h.lastOffset = lastOffset_;
  h.lastLength = lastLength_;
  h.lastChecksum = lastChecksum_;
  h.deleted = deleted_;
  h.autoIncrement = autoIncrement_;
  h.keysListed = holding_ == Holding::Encoded;
  if (h.keysListed) {
    h.keys.reserve(index_.size());
    for (const auto& [k, e] : index_) h.keys.push_back({k, e.offset, e.length, e.checksum});
  }
  writeHint(hintPath_, h);
  hintCovers_ = writeOffset_;
  hintListsKeys_ = h.keysListed;
  hintFrames_ = frames_;
  hintDigest_ = digest_;
}

std::optional<Box::ScrubPlan> Box::scrubPlan() const {
  if (!hintCovers_ || *hintCovers_ == 0) return std::nullopt;
  const auto [device, inode] = fileIdentity(fd_, path_);
  ScrubPlan plan{name_, path_, device, inode, *hintCovers_, hintFrames_, hintDigest_, {}};
  for (const auto& [k, e] : index_) {
    if (!e.pending && e.offset < plan.covered) plan.keys.emplace(e.offset, k);
  }
  return plan;
}

void Box::scanCovered(const Hint& hint, std::vector<std::uint8_t>& window, const FrameReader::OnFrame& onFrame) {
  std::uint64_t at = 0;
  while (at < hint.covered) {
    const ScanResult scan = FrameReader(fd_, hint.covered, path_, window).from(at).read(onFrame);
    if (!scan.damaged) break;
    const std::uint64_t bad = scan.validLength;
    std::vector<std::uint64_t> listed;
    listed.reserve(hint.keys.size());
    for (const Hint::Entry& e : hint.keys) listed.push_back(e.offset);
    const std::uint64_t next = nextSoundFrame(fd_, path_, bad, hint.covered, listed);
    FrameDrop drop{path_, bad, next - bad, scan.drop ? scan.drop->reason : DropReason::ChecksumMismatch};
    log_("A damaged frame below the synced length was skipped: " + drop.describe() + ".");
    belowSynced_.push_back(std::move(drop));
    at = next;
  }
}

}  // namespace ordavo::store
