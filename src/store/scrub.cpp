/*
 * Walks a box file frame by frame as its plan lists it, testing lengths and checksums and
 * gathering damage as findings. The constructor sets where the walk starts and stops; step() then
 * moves at_ on and is called until it returns false. After a bad length or checksum the walk
 * resumes at the next sound frame. A whole walk that skipped nothing is lastly held against the
 * plan's frame count and digest.
 */
#include "store/scrub.h"

#include <fcntl.h>

#include <algorithm>

#include "store/codec.h"
#include "store/file.h"
#include "store/hint.h"

namespace ordavo::store {

namespace {
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kReadAhead = std::size_t{64} << 10;
}  // namespace

std::string ScrubFinding::describe() const {
  return box + ": " + (key.empty() ? std::string("a frame") : "the frame of \"" + key + "\"") + " at byte " +
         std::to_string(offset) + " (" + std::to_string(bytes) + " bytes) is damaged (" + why + ")";
}

Scrub::Scrub(Box::ScrubPlan plan, unsigned part, unsigned parts)
    : Scrub(std::make_shared<const Box::ScrubPlan>(std::move(plan)), part, parts) {}

// held_ is initialised first because plan_ refers to what it holds, and fd_ and end_ are set from
// plan_.
Scrub::Scrub(std::shared_ptr<const Box::ScrubPlan> plan, unsigned part, unsigned parts)
    : held_(std::move(plan)), plan_(*held_), fd_(file::openOrThrow(plan_.path, O_RDONLY)), end_(plan_.covered) {
  // With 1000 covered bytes and 7 parts a share is 142 bytes: part 0 stops at 142, and part 6 runs
  // from 852 to 1000, remainder included. A part not below parts walks everything.
  if (parts > 1 && part < parts) {
    whole_ = false;
    const std::uint64_t from = plan_.covered / parts * part;
    end_ = part + 1 == parts ? plan_.covered : plan_.covered / parts * (part + 1);
    // A walk starts at a frame: the first live one at or after its share.
    const auto first = plan_.keys.lower_bound(from);
    // A share may begin inside a frame, so the walk moves to an offset the plan lists; with none
    // left it is over at once.
    at_ = from == 0 ? 0 : first == plan_.keys.end() ? plan_.covered : first->first;
  }
  if (fileIdentity(fd_.get(), plan_.path) != std::pair{plan_.device, plan_.inode}) {
    at_ = plan_.covered;  // the file was replaced since: nothing of the plan is in it
    skipped_ = true;
  }
}

void Scrub::found(std::uint64_t offset, std::uint64_t bytes, const std::string& why) {
  const auto it = plan_.keys.find(offset);
  findings_.push_back({plan_.box, it == plan_.keys.end() ? std::string() : it->second.toString(), offset, bytes, why});
}

bool Scrub::step(std::uint64_t bytes) {
  const std::uint64_t end = plan_.covered;
  // A frame is checked when it starts before until, even if it ends after: with until at 100, a
  // 30-byte frame at 90 moves at_ to 120. The floor of 1 lets step(0) advance too.
  const std::uint64_t until = std::min(end_, at_ + std::max<std::uint64_t>(bytes, 1));
  const auto skip = [&](std::uint64_t at, const char* why) {
    if (listed_.empty()) {  // only once damage is met
      listed_.reserve(plan_.keys.size());
      for (const auto& [offset, key] : plan_.keys) listed_.push_back(offset);
    }
    const std::uint64_t next = nextSoundFrame(fd_.get(), plan_.path, at, end, listed_);
    found(at, next - at, why);
    skipped_ = true;
    at_ = next;
  };
  while (at_ < until) {
    // Read ahead a little past the slice, so its last frame is whole.
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>({kChunk, std::max<std::uint64_t>(until - at_, kReadAhead), end - at_}));
    if (chunk_->size() < want) chunk_->resize(want);
    const std::size_t got = file::readAt(fd_.get(), chunk_->data(), want, at_, plan_.path);
    std::size_t i = 0;
    const char* bad = nullptr;
    while (i + 4 <= got && at_ + i < until) {
      const std::uint32_t length = uint32At(chunk_->data() + i);
      if (length < kMinFrameLength || length > end - (at_ + i)) {
        bad = "impossible length";
        break;
      }
      if (i + length > got) break;  // read on from this frame
      const std::uint8_t* frame = chunk_->data() + i;
      if (!checksumHolds(frame, length)) {
        bad = "checksum mismatch";
        break;
      }
      ++frames_;
      digest_ = frameDigest(digest_, uint32At(frame + length - 4));
      i += length;
    }
    if (bad) {
      skip(at_ + i, bad);
      continue;
    }
    if (i > 0) {
      at_ += i;
      continue;
    }
    // The frame here is larger than the chunk, or the file ends here.
    const std::uint32_t length = got >= 4 ? uint32At(chunk_->data()) : 0;
    // A length other than 0 has passed the range check in the loop above, so the buffer grows to
    // no more than the covered bytes left.
    if (length > chunk_->size()) chunk_->resize(length);
    const std::size_t n = length > 0 ? file::readAt(fd_.get(), chunk_->data(), length, at_, plan_.path) : 0;
    if (length == 0 || n < length) {
      found(at_, end - at_, "the file ends early");
      skipped_ = true;
      at_ = end;
      break;
    }
    if (!checksumHolds(chunk_->data(), length)) {
      skip(at_, "checksum mismatch");
      continue;
    }
    ++frames_;
    digest_ = frameDigest(digest_, uint32At(chunk_->data() + length - 4));
    at_ += length;
  }
  if (at_ < end_) return true;
  // A part sees only some frames and a skipped stretch leaves frames uncounted, so neither can be
  // held against the totals. Setting skipped_ keeps a further step() from reporting the mismatch
  // again.
  if (whole_ && !skipped_ && (frames_ != plan_.frames || digest_ != plan_.digest)) {
    found(0, end, "the frames differ from those the hint counted");
    skipped_ = true;
  }
  return false;
}

std::vector<ScrubFinding> scrubAll(const std::vector<Box::ScrubPlan>& plans) {
  std::vector<ScrubFinding> out;
  for (const auto& plan : plans) {
    Scrub s(plan);
    while (s.step(kChunk * 16)) {
    }
    out.insert(out.end(), s.findings().begin(), s.findings().end());
  }
  return out;
}

}  // namespace ordavo::store
