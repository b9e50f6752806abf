// Which kept backup still holds a damaged frame of a box whole.
#include <fcntl.h>

#include <algorithm>

#include "store/backup/backup.h"
#include "store/backup/internal.h"
#include "store/backup/segments.h"
#include "store/frame.h"

namespace ordavo::store {

using namespace backup_internal;

namespace {

// Whether `bytes` (the backup's copy of [offset, offset + size)) is whole
// frames filling it exactly, each checksum holding, the first one `key`'s.
bool wholeFrames(const std::string& bytes, const std::string& key) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return false;
    const std::uint32_t length = uint32At(data + at);
    if (length < kMinFrameLength || length > bytes.size() - at) return false;
    if (!checksumHolds(data + at, length)) return false;
    if (at == 0 && !key.empty()) {
      try {
        static const TypeRegistry keysOnly;
        if (viewOf(keysOnly, RawFrame{data, 0, length}).key.toString() != key) return false;
      } catch (const StoreError&) {
        return false;
      }
    }
    at += length;
  }
  return !bytes.empty();
}

// The copy of [offset, offset + size) of the box the backup in `folder`
// holds, when it holds all of it and it may be that file's: a backup in
// segments read from the same file (device and inode), or a full copy.
std::optional<std::string> heldBytes(const fs::path& folder, const DamagedFrame& f) {
  const std::uint64_t end = f.offset + f.bytes;
  if (const auto m = segmentedMarker(folder)) {
    for (const BoxEntry& b : m->boxes) {
      if (b.file != f.boxFile) continue;
      if (b.device != f.device || b.inode != f.inode || b.length < end) return std::nullopt;
      std::string out;
      for (const SegmentRef& s : b.segments) {
        if (s.offset + s.length <= f.offset || s.offset >= end) continue;
        std::uint64_t at = s.offset;
        // Only the frames' own checksums vouch for the bytes taken.
        readSegment(segmentsOf(placeOf(folder)) / s.name, s, nullptr, [&](const std::uint8_t* d, std::size_t n) {
          const std::uint64_t from = std::max(at, f.offset), to = std::min(at + n, end);
          if (from < to) out.append(reinterpret_cast<const char*>(d + (from - at)), static_cast<std::size_t>(to - from));
          at += n;
        });
      }
      if (out.size() != f.bytes) return std::nullopt;
      return out;
    }
    return std::nullopt;
  }
  const auto files = markedFiles(folder);
  if (!files || std::find(files->begin(), files->end(), f.boxFile) == files->end()) return std::nullopt;
  const file::Fd fd = file::open((folder / f.boxFile).string(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd.valid()) return std::nullopt;
  std::string out(static_cast<std::size_t>(f.bytes), '\0');
  const std::size_t got =
      file::readAt(fd.get(), reinterpret_cast<std::uint8_t*>(out.data()), out.size(), f.offset, f.boxFile);
  if (got != out.size()) return std::nullopt;
  return out;
}

}  // namespace

std::string newestBackupHolding(const std::string& place, const DamagedFrame& frame) {
  if (place.empty() || frame.bytes == 0 || frame.bytes > (std::uint64_t{1} << 31)) return {};
  const auto entries = entriesOf(place);
  if (!entries) return {};
  std::vector<std::string> dated;
  for (const Entry& e : *entries) {
    if (e.isFolder() && monthIndex(e.name) >= 0) dated.push_back(e.name);
  }
  std::sort(dated.rbegin(), dated.rend());
  for (const std::string& date : dated) {
    try {
      const auto bytes = heldBytes(fs::path(place) / date, frame);
      if (bytes && wholeFrames(*bytes, frame.key)) return date;
    } catch (const StoreError&) {
      // A backup that cannot be read does not hold it.
    }
  }
  return {};
}

std::string whereStillWhole(const std::string& place, const DamagedFrame& frame) {
  if (place.empty()) return {};
  const std::string date = newestBackupHolding(place, frame);
  return date.empty() ? "; no kept backup holds it whole" : "; it is still whole in the backup of " + date;
}

}  // namespace ordavo::store
