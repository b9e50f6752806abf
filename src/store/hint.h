// A box file's hint (N.kestoh, docs/store-format.md): what a synced prefix
// of the box file holds, written after the file's bytes are synced, so that
// opening reads only what was appended after it. A hint is absent or
// describes a prefix of its own box file: every operation that replaces or
// cuts the file below it removes it first. One that fails any check is
// ignored and the file read whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/key.h"

namespace ordavo::store {

struct Hint {
  // The box file it describes (st_dev, st_ino).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t covered = 0;  // bytes from the start: whole frames
  std::uint64_t frames = 0;   // frames in them, tombstones and obsolete ones too
  std::uint32_t digest = 0;   // frameDigest() over those frames' checksums, in order
  // The last covered frame (all 0 when no frame is covered).
  std::uint64_t lastOffset = 0;
  std::uint32_t lastLength = 0;
  std::uint32_t lastChecksum = 0;
  std::uint64_t deleted = 0;  // obsolete frames
  std::int64_t autoIncrement = -1;
  // Every live key, in key order, with its frame: listed for a box held
  // encoded (keysListed), else empty and the covered bytes are read.
  struct Entry {
    Key key;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t checksum = 0;
  };
  bool keysListed = false;
  std::vector<Entry> keys;
};

// The digest of frames: CRC-32 over their stored checksums (4 bytes each,
// little-endian), in file order; `digest` is that of the frames before.
std::uint32_t frameDigest(std::uint32_t digest, std::uint32_t checksum);

std::string encodeHint(const Hint& hint);
// nullopt when the bytes are not one whole, sound hint.
std::optional<Hint> decodeHint(const std::uint8_t* data, std::size_t size);

// Why a hint cannot be used for a box file.
enum class HintState {
  Usable,
  Absent,
  Unreadable,     // not a sound hint (cut, flipped, another layout)
  OtherFile,      // made for another file (identity)
  Shorter,        // the file is shorter than the hint covers: damage below a synced point
  LastFrameDiffers,  // the last covered frame is not the one the hint names
};
const char* hintStateText(HintState state);

struct HintCheck {
  HintState state = HintState::Absent;
  std::optional<Hint> hint;  // as read, whatever the state (when it decoded)
};

// Reads the hint at `hintPath` and checks it against the box file open on
// `fd` (of `size` bytes, named `path` in errors): identity, length and the
// last covered frame (read through the file module).
HintCheck checkHint(const std::string& hintPath, int fd, std::uint64_t size, const std::string& path);

// The identity of the file open on `fd` (device, inode); throws StoreError.
std::pair<std::uint64_t, std::uint64_t> fileIdentity(int fd, const std::string& path);

// Where reading a synced prefix of `covered` bytes goes on after a damaged
// frame at `bad` in the file open on `fd`: after the frame by its own
// length when a sound frame (or the end) follows there, else the first of
// `listedOffsets` after it where a sound frame starts, or the first offset
// before that where one does; `covered` when none. Throws StoreError when
// the file cannot be read.
std::uint64_t nextSoundFrame(int fd, const std::string& path, std::uint64_t bad, std::uint64_t covered,
                             const std::vector<std::uint64_t>& listedOffsets);

// Puts `hint` in place durably (a scratch file synced and renamed, the
// folder synced). Throws StoreError.
void writeHint(const std::string& hintPath, const Hint& hint);
// Removes the hint; `durable`: and syncs its folder when there was one,
// so that no later change in place of the file can be undone to meet it
// (a file put in its place by a rename is another file, which a hint that
// came back would not match). Throws StoreError.
void removeHint(const std::string& hintPath, bool durable);

}  // namespace ordavo::store
