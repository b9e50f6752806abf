// The scrub: a walk over the bytes a box's hint says were synced, which
// opening no longer reads, checking every frame's checksum and, at the end,
// the frame count and digest the hint holds. It reads through a file handle
// of its own and only from its plan, so it may run on another thread while
// the box is written; a slice at a time, so a week can spread it out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/box.h"
#include "store/file.h"

namespace ordavo::store {

// A damaged frame found by a scrub: its box, the key whose latest frame it
// is ("" for an obsolete frame, or one the box does not know), where it lies
// and why. The key's value cannot be read until it is put again or restored;
// every other key is untouched.
struct ScrubFinding {
  std::string box;
  std::string key;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::string why;
  // "allhistory: the frame of \"2026-03-01\" at byte 1234 (77 bytes) is damaged (checksum mismatch)"
  std::string describe() const;
};

class Scrub {
 public:
  // Opens the plan's file; throws StoreError when it cannot. Walks the
  // covered bytes whole, or, given `part` of `parts`, only that share of
  // them (from the first live frame at or after its start to the first
  // frame ending past its end): a walk a day over `parts` days covers all.
  explicit Scrub(Box::ScrubPlan plan, unsigned part = 0, unsigned parts = 1);
  // The same of a plan shared with other walks (walked again, it is not
  // copied).
  explicit Scrub(std::shared_ptr<const Box::ScrubPlan> plan, unsigned part = 0, unsigned parts = 1);
  // Reads into `buffer` (kept by the caller, grown as needed) instead of a
  // buffer of its own: a thread walking one box after another allocates once.
  void readInto(std::vector<std::uint8_t>& buffer) { chunk_ = &buffer; }
  // Walks on by at least `bytes` bytes (a whole frame at least); false
  // once the plan is walked to its end.
  bool step(std::uint64_t bytes);
  std::uint64_t walked() const { return at_; }
  std::uint64_t end() const { return end_; }
  std::uint64_t covered() const { return plan_.covered; }
  const std::vector<ScrubFinding>& findings() const { return findings_; }

 private:
  void found(std::uint64_t offset, std::uint64_t bytes, const std::string& why);

  std::shared_ptr<const Box::ScrubPlan> held_;
  const Box::ScrubPlan& plan_;
  file::Fd fd_;
  std::uint64_t at_ = 0;
  std::uint64_t end_ = 0;   // where this walk stops
  bool whole_ = true;       // walks every covered byte: the count and digest tell
  std::uint64_t frames_ = 0;
  std::uint32_t digest_ = 0;
  bool skipped_ = false;  // a damaged stretch was skipped: the count no longer tells
  std::vector<std::uint8_t> own_;
  std::vector<std::uint8_t>* chunk_ = &own_;
  std::vector<std::uint64_t> listed_;  // the offsets of the live frames, once damage is met
  std::vector<ScrubFinding> findings_;
};

// Walks every plan whole; for tools and tests.
std::vector<ScrubFinding> scrubAll(const std::vector<Box::ScrubPlan>& plans);

}  // namespace ordavo::store
