// The one reader of box frames (see docs/store-format.md): from bytes in
// memory or from a file read through a reused window. It hands over each
// whole frame in order and stops at the first one that is cut short, has an
// impossible length or fails its checksum; everything before it is sound,
// and what it stopped at is reported once, with the file, the offset, the
// bytes dropped from there to the end and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ordavo::store {

inline constexpr std::uint32_t kMinFrameLength = 8;

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size);

// Why a reader dropped the bytes from a frame on.
enum class DropReason {
  LengthCutShort,    // fewer than the 4 bytes of a frame length are left
  LengthTooSmall,    // the length is below the 8 bytes of the least frame
  LengthPastTheEnd,  // the length runs past the end of the bytes
  ChecksumMismatch,  // the frame's bytes do not match its checksum
  ShorterThanSynced, // the file ends before the length its hint says was synced
};
const char* reasonText(DropReason reason);  // "checksum mismatch", …

// What a reader dropped: from `offset` to the end, `bytes` bytes.
struct FrameDrop {
  std::string file;  // the path read ("" for bytes with no file)
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  DropReason reason = DropReason::ChecksumMismatch;
  // "FILE: 12 bytes dropped from byte 345 (checksum mismatch)"
  std::string describe() const;
};

// Told of each drop as the reader meets it (at most one per read).
using Reporter = std::function<void(const FrameDrop&)>;

// One whole frame, valid during the call that hands it over.
struct RawFrame {
  const std::uint8_t* bytes = nullptr;  // the frame: length, key, value, checksum
  std::uint64_t offset = 0;             // in the file (or the bytes read)
  std::uint32_t length = 0;
  const std::uint8_t* body() const { return bytes + 4; }  // key and value
  std::size_t bodySize() const { return length - 8; }
  std::uint32_t storedChecksum() const;
};

struct ScanResult {
  std::uint64_t validLength = 0;   // bytes of whole, sound frames from the start
  std::size_t frames = 0;          // sound frames read
  bool damaged = false;            // validLength is short of the end
  std::optional<FrameDrop> drop;   // what was dropped, when damaged
  bool shrank = false;             // the file held fewer bytes than it was read for
};

// Whether the frame checks: its checksum matches (checks nothing else).
bool checksumHolds(const std::uint8_t* frame, std::uint32_t length);

class FrameReader {
 public:
  enum class Checksums { Check, Skip };  // Skip: lengths only (a walk over trusted bytes)
  using OnFrame = std::function<void(const RawFrame&)>;

  // Over `size` bytes in memory; `file` names them in a drop.
  FrameReader(const std::uint8_t* data, std::size_t size, std::string file = {});
  // Over the first `size` bytes of the file open on `fd`, read through
  // `window` (grown for a frame larger than it; reused from one file to the
  // next). A file found shorter than `size` ends the read there (shrank).
  FrameReader(int fd, std::uint64_t size, std::string file, std::vector<std::uint8_t>& window);

  FrameReader& checksums(Checksums c) {
    checks_ = c;
    return *this;
  }
  // A file reader starts at `offset` (a frame boundary) instead of 0;
  // validLength and a drop's offset still count from the file's start.
  FrameReader& from(std::uint64_t offset) {
    start_ = offset;
    return *this;
  }
  FrameReader& reporter(Reporter r) {
    reporter_ = std::move(r);
    return *this;
  }

  // Reads every frame, handing each whole, sound one to `onFrame`; what
  // `onFrame` throws ends the read. File errors throw StoreError.
  ScanResult read(const OnFrame& onFrame);

  // The window size a file reader starts with at most.
  static constexpr std::size_t kWindow = std::size_t{1} << 20;

 private:
  struct Walk;
  Walk walk(const std::uint8_t* data, std::size_t size, std::uint64_t base, const OnFrame& onFrame) const;
  ScanResult finish(ScanResult result, std::uint64_t end, std::optional<DropReason> why) const;

  const std::uint8_t* data_ = nullptr;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string file_;
  std::vector<std::uint8_t>* window_ = nullptr;
  Checksums checks_ = Checksums::Check;
  std::uint64_t start_ = 0;
  Reporter reporter_;
};

}  // namespace ordavo::store
