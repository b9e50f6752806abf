// Backups kept in segments: a box file only grows between compactions, so
// each day's backup writes only the bytes past what an earlier backup holds,
// as a compressed segment of whole frames shared by every marker naming it.
// Not for use outside src/store/backup/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/backup/internal.h"

namespace ordavo::store::backup_internal {

inline constexpr const char* kSegmentedMarkerFirstLine = "ordavo backup 2";

// One segment a marker names: bytes [offset, offset + length) of its box
// file, `frames` whole frames, `crc` their CRC-32.
struct SegmentRef {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t frames = 0;
  std::uint32_t crc = 0;
};

// One box of a segmented backup: the box file's length, frames and CRC-32,
// the file it was read from (device and inode), its last frame (offset,
// length and the checksum it carries), and its segments in order.
struct BoxEntry {
  std::string file;  // "students.kesto"
  std::uint64_t length = 0;
  std::uint64_t frames = 0;
  std::uint32_t crc = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t lastOffset = 0;
  std::uint32_t lastLength = 0;
  std::uint32_t lastCrc = 0;
  std::vector<SegmentRef> segments;
};

struct SegmentedMarker {
  std::vector<BoxEntry> boxes;
};

std::string markerText(const SegmentedMarker& m);
// The marker of a segmented backup folder; nullopt when the folder holds
// none (no marker, a full copy's, or one that cannot be read).
std::optional<SegmentedMarker> segmentedMarker(const fs::path& folder);
// The segments folder of a backup place.
fs::path segmentsOf(const fs::path& place);
// The backup place a dated backup folder lies in.
fs::path placeOf(const fs::path& backupDir);

// The windows a read of segments uses, kept from one segment to the next.
struct SegmentBuffers {
  std::vector<std::uint8_t> packed, raw;
};

// Reads the segment file `path` whole: its header against `ref`, its
// compressed bytes and their frames (checksums, and with `registry` every
// value decoded). `onBytes` is handed the box file's bytes in order as they
// are inflated; `buffers`, when given, are reused. Returns "" when sound,
// else what is wrong.
std::string readSegment(const fs::path& path, const SegmentRef& ref, const TypeRegistry* registry,
                        const std::function<void(const std::uint8_t*, std::size_t)>& onBytes = {},
                        SegmentBuffers* buffers = nullptr);

// Writes the day's backup of `source` in segments: the marker into `fresh`
// (a new folder), new segments into the place's segments folder. Each box
// continues the newest chain of an earlier backup in `place` whose last
// frame still lies where it was in the same file; else it starts a new base.
// New segments are read back and checked; of the old ones it names, those
// whose turn it is on `date` (a seventh each day) are checked too, and a box
// with a damaged one starts a new base.
BackupResult writeSegmentedBackup(const FolderSnapshot& source, const fs::path& place, const fs::path& fresh,
                                  const std::string& date, const TypeRegistry& registry, Steps& steps);

// Removes every segment (and scratch of one) in the place's segments folder
// that no marker in the place names. Runs while the place's lock is held.
void pruneSegments(const fs::path& place, Steps& steps);

// Puts the boxes of the segmented backup `backupDir` together as box files
// in `dest` (a new, empty folder), each synced, and the folder synced; every
// frame is checked as the loader checks it, its value decoded with
// `registry`. Throws BackupError naming a damaged segment.
void assembleSegments(const fs::path& backupDir, const fs::path& dest, const TypeRegistry& registry);

}  // namespace ordavo::store::backup_internal
