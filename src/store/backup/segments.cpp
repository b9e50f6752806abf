// Backups in segments: writing a box file's new bytes as a compressed
// segment, reading one back whole, the marker that names them, putting a
// box back together from them, and removing those no marker names.
#include "store/backup/segments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <sstream>

#include "store/codec.h"
#include "store/file_names.h"
#include "store/frame.h"
#include "store/frame_reader.h"

namespace ordavo::store::backup_internal {

using file::Fd;

namespace {

// A segment file: a header of 40 bytes, then one zlib stream of the box
// file's bytes up to the end of the file (see docs/store-format.md).
constexpr char kSegmentMagic[8] = {'O', 'R', 'D', 'S', 'E', 'G', '0', '1'};
constexpr std::size_t kHeaderSize = 40;
// Level 3 takes about a fifth longer to compress than 1, but its segments
// are a fifth smaller and inflate a fifth faster, at every restore and every
// reading back. Higher levels cost more time than they save.
constexpr int kCompressionLevel = 3;

void putU64(std::uint8_t* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t getU64(const std::uint8_t* at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}
std::uint32_t getU32(const std::uint8_t* at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

std::uint32_t crcOf(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(size, std::size_t{1} << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, data, n));
    data += n;
    size -= n;
  }
  return crc;
}
std::uint32_t crcStart() { return static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0)); }
std::uint32_t crcJoin(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

std::string hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// Walks the frames of a run of box file bytes handed over in pieces: each
// frame's length and checksum, with a registry every value decoded too.
// Notes the frames and the last one (its offset, length and checksum). The
// pieces are walked where they lie; only a frame cut by the end of a piece is
// copied, to be finished from the next.
class FrameWalk {
 public:
  FrameWalk(std::uint64_t offset, const TypeRegistry* registry) : at_(offset), registry_(registry) {}

  // "" or what is wrong.
  std::string feed(const std::uint8_t* data, std::size_t size) {
    if (!pending_.empty()) {
      // The frame begun in an earlier piece: its length, then its bytes.
      const auto take = [&](std::size_t n) {
        n = std::min(n, size);
        pending_.insert(pending_.end(), data, data + n);
        data += n;
        size -= n;
      };
      if (pending_.size() < 4) take(4 - pending_.size());
      if (pending_.size() < 4) return {};
      const std::uint32_t length = uint32At(pending_.data());
      if (length > pending_.size()) take(length - pending_.size());
      std::size_t used = 0;
      if (std::string why = walk(pending_.data(), pending_.size(), used); !why.empty()) return why;
      if (used < pending_.size()) return {};  // the piece ended inside that frame
      pending_.clear();
    }
    std::size_t used = 0;
    if (std::string why = walk(data, size, used); !why.empty()) return why;
    pending_.assign(data + used, data + size);
    return {};
  }
  // "" when the bytes ended with a whole frame.
  std::string finish() const {
    if (pending_.empty()) return {};
    return "no whole frame at byte " + std::to_string(at_) + " (" + std::to_string(pending_.size()) +
           " bytes to the end)";
  }

  std::uint64_t frames = 0;
  std::uint64_t lastOffset = 0;
  std::uint32_t lastLength = 0;
  std::uint32_t lastCrc = 0;

 private:
  // Walks the whole frames at the start of `data` (at byte at_ of the file);
  // `used` is the bytes they fill. A frame running past the end is left for
  // the next piece.
  std::string walk(const std::uint8_t* data, std::size_t size, std::size_t& used) {
    bool any = false;
    std::uint64_t lastAt = 0;
    std::uint32_t lastLength = 0, lastChecksum = 0;
    ScanResult scan;
    try {
      scan = FrameReader(data, size).read([&](const RawFrame& f) {
        ++frames;
        any = true;
        lastAt = f.offset;
        lastLength = f.length;
        lastChecksum = f.storedChecksum();
        if (!registry_) return;
        const FrameView v = viewOf(*registry_, f);
        if (v.valueSize == 0) return;
        Reader r(*registry_, v.value, v.valueSize);
        r.skipValue();
      });
    } catch (const std::exception& e) {
      return "a value at byte " + std::to_string(at_ + lastAt) + " cannot be read (" + e.what() + ")";
    }
    if (any) {
      lastOffset = at_ + lastAt;
      this->lastLength = lastLength;
      lastCrc = lastChecksum;
    }
    if (scan.drop && scan.drop->reason != DropReason::LengthPastTheEnd &&
        scan.drop->reason != DropReason::LengthCutShort) {
      return "damaged at byte " + std::to_string(at_ + scan.drop->offset) + " (" + reasonText(scan.drop->reason) +
             ")";
    }
    used = static_cast<std::size_t>(scan.validLength);
    at_ += scan.validLength;
    return {};
  }

  std::vector<std::uint8_t> pending_;
  std::uint64_t at_;
  const TypeRegistry* registry_;
};

struct Deflater {
  z_stream z{};
  Deflater() {
    if (deflateInit(&z, kCompressionLevel) != Z_OK) throw BackupError("Could not start compressing a segment.");
  }
  ~Deflater() { deflateEnd(&z); }
};
struct Inflater {
  z_stream z{};
  bool ok;
  Inflater() { ok = inflateInit(&z) == Z_OK; }
  ~Inflater() {
    if (ok) inflateEnd(&z);
  }
};

// A new segment and what it ends with.
struct Written {
  SegmentRef ref;
  std::uint64_t lastOffset = 0;
  std::uint32_t lastLength = 0;
  std::uint32_t lastCrc = 0;
};

// Writes bytes [from, to) of the box file open on `in` as a segment in
// `segDir`: under a scratch name, synced, then renamed to its own name. The
// frames are checked as they are read; a file that is not whole frames there
// fails.
Written writeSegment(int in, const std::string& inPath, const std::string& box, std::uint64_t from,
                     std::uint64_t to, const fs::path& segDir) {
  const fs::path scratch = segDir / names::segmentScratchName(box, from, to - from);
  Written w;
  w.ref.offset = from;
  w.ref.length = to - from;
  w.ref.crc = crcStart();
  Fd out = asBackup([&] { return file::createPrivate(scratch.string(), O_TRUNC); });
  FrameWalk walk(from, nullptr);
  std::uint32_t adler = static_cast<std::uint32_t>(adler32(0L, Z_NULL, 0));
  Deflater d;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kReadWindow)));
  std::vector<std::uint8_t> packed(std::min<std::size_t>(raw.size() + 1024, kReadWindow));
  std::uint64_t outAt = kHeaderSize;
  const auto drain = [&](int flush) {
    int rc;
    do {
      d.z.next_out = packed.data();
      d.z.avail_out = static_cast<uInt>(packed.size());
      rc = deflate(&d.z, flush);
      if (rc == Z_STREAM_ERROR) throw BackupError("Could not compress " + inPath + ".");
      const std::size_t n = packed.size() - d.z.avail_out;
      if (n > 0) {
        asBackup([&] { file::writeAll(out.get(), reinterpret_cast<const char*>(packed.data()), n, outAt, scratch.string()); });
        outAt += n;
      }
    } while (d.z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  for (std::uint64_t at = from; at < to;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(raw.size(), to - at));
    const std::size_t n = asBackup([&] { return file::readAt(in, raw.data(), want, at, inPath); });
    if (n < want) throw BackupError(inPath + " became shorter while it was copied; the backup is not kept.");
    const std::string why = walk.feed(raw.data(), n);
    if (!why.empty()) throw BackupError("The backup does not check: " + box + ": " + why);
    w.ref.crc = crcOf(w.ref.crc, raw.data(), n);
    adler = static_cast<std::uint32_t>(adler32(adler, raw.data(), static_cast<uInt>(n)));
    d.z.next_in = raw.data();
    d.z.avail_in = static_cast<uInt>(n);
    drain(Z_NO_FLUSH);
    at += n;
  }
  d.z.next_in = nullptr;
  d.z.avail_in = 0;
  drain(Z_FINISH);
  const std::string why = walk.finish();
  if (!why.empty()) throw BackupError("The backup does not check: " + box + ": " + why);
  w.ref.frames = walk.frames;
  w.lastOffset = walk.lastOffset;
  w.lastLength = walk.lastLength;
  w.lastCrc = walk.lastCrc;

  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kSegmentMagic, 8);
  putU64(header + 8, w.ref.offset);
  putU64(header + 16, w.ref.length);
  putU64(header + 24, w.ref.frames);
  putU32(header + 32, w.ref.crc);
  putU32(header + 36, crcOf(crcStart(), header, 36));
  asBackup([&] {
    file::writeAll(out.get(), reinterpret_cast<const char*>(header), kHeaderSize, 0, scratch.string());
    file::sync(out.get(), scratch.string());
  });
  out.reset();
  // A new name, never one a kept backup holds already: a CRC-32 over whole
  // frames tells only their lengths, so the name carries an Adler-32.
  for (int k = 1;; ++k) {
    w.ref.name = names::segmentName(box, from, to - from, adler, k);
    if (!present(segDir / w.ref.name)) break;
  }
  renameOrThrow(scratch, segDir / w.ref.name);
  return w;
}

// A base larger than this is cut into segments of about this size at frame
// boundaries, so a restore inflates them side by side.
constexpr std::uint64_t kPieceBytes = std::uint64_t{4} << 20;

// The runs of bytes [from, to) of a box file is written as: one, or for a
// base (from 0) of more than two pieces, runs of whole frames of about
// kPieceBytes. Only the frames' lengths are read to find where they end.
std::vector<std::pair<std::uint64_t, std::uint64_t>> piecesOf(int fd, const std::string& path, std::uint64_t from,
                                                            std::uint64_t to) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (from != 0 || to - from <= 2 * kPieceBytes) return {{from, to}};
  std::vector<std::uint8_t> window;
  std::uint64_t start = 0;
  const ScanResult scan = asBackup([&] {
    return FrameReader(fd, to, path, window).checksums(FrameReader::Checksums::Skip).read([&](const RawFrame& f) {
      if (f.offset - start >= kPieceBytes) {
        out.emplace_back(start, f.offset);
        start = f.offset;
      }
    });
  });
  // Bytes that are no whole frames fail when written, as a single run.
  if (scan.damaged || scan.shrank) return {{from, to}};
  out.emplace_back(start, to);
  return out;
}

// Days since 1970-01-01 of "yyyy-MM-dd" (the date is checked by the caller).
long daysOf(const std::string& date) {
  int y = std::stoi(date.substr(0, 4));
  const int m = std::stoi(date.substr(5, 2));
  const int d = std::stoi(date.substr(8, 2));
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Which day of seven an old segment is read back on.
int turnOf(const std::string& segment) {
  return static_cast<int>(crcOf(crcStart(), reinterpret_cast<const std::uint8_t*>(segment.data()), segment.size()) % 7);
}

// Whether the last frame an earlier backup holds of this box still lies
// where it was in the open file: then the file is the one it was, grown.
bool lastFrameHolds(int fd, const std::string& path, const BoxEntry& e) {
  if (e.length == 0) return true;
  std::vector<std::uint8_t> frame(e.lastLength);
  try {
    if (file::readAt(fd, frame.data(), frame.size(), e.lastOffset, path) < frame.size()) return false;
  } catch (const StoreError&) {
    return false;
  }
  // The frame's own checksum names its bytes (a CRC-32 over a whole frame,
  // its checksum included, is the same for every sound frame).
  return e.lastOffset + e.lastLength == e.length && e.lastLength >= kMinFrameLength &&
         checksumHolds(frame.data(), e.lastLength) &&
         RawFrame{frame.data(), e.lastOffset, e.lastLength}.storedChecksum() == e.lastCrc;
}

std::optional<SegmentedMarker> parseMarker(const std::vector<std::string>& lines) {
  if (lines.empty() || lines[0] != kSegmentedMarkerFirstLine) return std::nullopt;
  SegmentedMarker m;
  const auto hex = [](const std::string& t, std::uint32_t& v) {
    if (t.size() != 8 || t.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    v = static_cast<std::uint32_t>(std::stoul(t, nullptr, 16));
    return true;
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::istringstream in(lines[i]);
    std::string what, crc, lastCrc;
    in >> what;
    if (what == "box") {
      BoxEntry e;
      in >> e.file >> e.length >> e.frames >> crc >> e.device >> e.inode >> e.lastOffset >> e.lastLength >> lastCrc;
      if (!in || !isPlainName(e.file) || !names::isBoxFileName(e.file) || !hex(crc, e.crc) ||
          !hex(lastCrc, e.lastCrc)) {
        return std::nullopt;
      }
      m.boxes.push_back(std::move(e));
    } else if (what == "segment" && !m.boxes.empty()) {
      SegmentRef s;
      in >> s.name >> s.offset >> s.length >> s.frames >> crc;
      if (!in || !isPlainName(s.name) || !names::isSegmentFileName(s.name) || !hex(crc, s.crc)) return std::nullopt;
      m.boxes.back().segments.push_back(std::move(s));
    } else {
      return std::nullopt;
    }
  }
  // Each box's segments follow on from one another and make up its length.
  for (const BoxEntry& e : m.boxes) {
    std::uint64_t at = 0;
    for (const SegmentRef& s : e.segments) {
      if (s.offset != at) return std::nullopt;
      at += s.length;
    }
    if (at != e.length) return std::nullopt;
  }
  return m;
}

}  // namespace

std::string markerText(const SegmentedMarker& m) {
  std::string t = std::string(kSegmentedMarkerFirstLine) + "\n";
  for (const BoxEntry& e : m.boxes) {
    t += "box " + e.file + " " + std::to_string(e.length) + " " + std::to_string(e.frames) + " " + hex8(e.crc) + " " +
         std::to_string(e.device) + " " + std::to_string(e.inode) + " " + std::to_string(e.lastOffset) + " " +
         std::to_string(e.lastLength) + " " + hex8(e.lastCrc) + "\n";
    for (const SegmentRef& s : e.segments) {
      t += "segment " + s.name + " " + std::to_string(s.offset) + " " + std::to_string(s.length) + " " +
           std::to_string(s.frames) + " " + hex8(s.crc) + "\n";
    }
  }
  return t;
}

std::optional<SegmentedMarker> segmentedMarker(const fs::path& folder) {
  const auto lines = readLines(names::backupMarkerFile(folder.string()));
  if (!lines) return std::nullopt;
  return parseMarker(*lines);
}

fs::path segmentsOf(const fs::path& place) { return place / names::kSegmentsFolder; }

fs::path placeOf(const fs::path& backupDir) {
  fs::path p = backupDir.lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  return p.parent_path();
}

std::string readSegment(const fs::path& path, const SegmentRef& ref, const TypeRegistry* registry,
                        const std::function<void(const std::uint8_t*, std::size_t)>& onBytes,
                        SegmentBuffers* buffers) {
  SegmentBuffers own;
  SegmentBuffers& b = buffers ? *buffers : own;
  try {
    const Fd fd = file::open(path.string(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (!fd.valid() || file::system().stat(fd.get(), st) != 0) return file::error("could not read", path.string());
    if (!S_ISREG(st.st_mode)) return "it is no regular file";
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t header[kHeaderSize];
    if (size < kHeaderSize || file::readAt(fd.get(), header, kHeaderSize, 0, path.string()) < kHeaderSize ||
        std::memcmp(header, kSegmentMagic, 8) != 0 || getU32(header + 36) != crcOf(crcStart(), header, 36)) {
      return "its header is damaged";
    }
    if (getU64(header + 8) != ref.offset || getU64(header + 16) != ref.length || getU64(header + 24) != ref.frames ||
        getU32(header + 32) != ref.crc) {
      return "its header does not match the marker";
    }
    Inflater z;
    if (!z.ok) return "it cannot be decompressed";
    // The stream's own Adler-32 is not computed: the walk checks the CRC-32
    // of every frame, and the frames are every byte of the segment.
    if (inflateValidate(&z.z, 0) != Z_OK) return "it cannot be decompressed";
    FrameWalk walk(ref.offset, registry);
    // Windows no larger than the segment: most are a day's few kilobytes.
    const auto packedSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - kHeaderSize + 1, kReadWindow));
    const auto rawSize = static_cast<std::size_t>(std::min<std::uint64_t>(ref.length + 1, kReadWindow));
    if (b.packed.size() < packedSize) b.packed.resize(packedSize);
    if (b.raw.size() < rawSize) b.raw.resize(rawSize);
    std::uint8_t* const packed = b.packed.data();
    std::uint8_t* const raw = b.raw.data();
    // The bytes' CRC-32 is not computed again: over whole frames whose own
    // checksums hold (the walk checks each) it follows from their lengths.
    std::uint64_t at = kHeaderSize, total = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      if (z.z.avail_in == 0) {
        if (at >= size) return "it is cut short";
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(packedSize, size - at));
        const std::size_t n = file::readAt(fd.get(), packed, want, at, path.string());
        if (n < want) return "it became shorter while it was read";
        at += n;
        z.z.next_in = packed;
        z.z.avail_in = static_cast<uInt>(n);
      }
      z.z.next_out = raw;
      z.z.avail_out = static_cast<uInt>(rawSize);
      rc = inflate(&z.z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) return "its compressed bytes are damaged";
      const std::size_t n = rawSize - z.z.avail_out;
      total += n;
      if (total > ref.length) return "it holds more bytes than its header says";
      const std::string why = walk.feed(raw, n);
      if (!why.empty()) return why;
      if (onBytes && n > 0) onBytes(raw, n);
    }
    if (z.z.avail_in != 0 || at != size) return "bytes follow its compressed stream";
    if (total != ref.length) return "it holds fewer bytes than its header says";
    if (const std::string why = walk.finish(); !why.empty()) return why;
    if (walk.frames != ref.frames) return "it holds another number of frames than its header says";
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

BackupResult writeSegmentedBackup(const FolderSnapshot& source, const fs::path& place, const fs::path& fresh,
                                  const std::string& date, const TypeRegistry& registry, Steps& steps) {
  const auto& files = source.files();
  if (files.empty()) throw BackupError("No box files in " + source.dir() + ".");
  if (present(fresh)) {
    const auto entries = entriesOf(fresh);
    if (!entries || !entries->empty()) {
      throw BackupError("The backup folder " + fresh.string() + " exists already and is not empty.");
    }
  }
  const fs::path segDir = segmentsOf(place);
  makeFolders(segDir);

  // Every box as earlier backups of the place hold it, the longest first.
  std::map<std::string, std::vector<BoxEntry>> earlier;
  for (const Entry& e : entriesOf(place).value_or(std::vector<Entry>{})) {
    if (!e.isFolder()) continue;
    if (auto m = segmentedMarker(place / e.name)) {
      for (BoxEntry& b : m->boxes) earlier[b.file].push_back(std::move(b));
    }
  }
  for (auto& [file, entries] : earlier) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BoxEntry& a, const BoxEntry& b) { return a.length > b.length; });
  }

  const int today = static_cast<int>(((daysOf(date) % 7) + 7) % 7);
  BackupResult result{fresh.string(), 0, 0, {}};
  SegmentedMarker marker;
  std::vector<SegmentRef> fresher;  // written now
  std::set<std::string> checked;    // old segments read back today
  const auto note = [&result](const std::string& text) {
    result.note += (result.note.empty() ? "" : "; ") + text;
  };
  for (const auto& f : files) {
    steps.stopIfGivenUp();
    const std::string path = (fs::path(source.dir()) / f.name).string();
    BoxEntry box;
    box.file = f.name;
    box.crc = crcStart();
    // The longest earlier chain this very file continues; of those read from
    // the same file, at most a few are tried, each by one frame read.
    int tried = 0;
    for (const BoxEntry& c : earlier[f.name]) {
      if (c.device != f.device || c.inode != f.inode || c.length > f.length) continue;
      if (++tried > 3) break;
      if (!lastFrameHolds(f.fd, path, c)) continue;
      std::string damaged;
      for (const SegmentRef& s : c.segments) {
        const bool turn = turnOf(s.name) == today;
        if (checked.count(s.name)) continue;
        const std::string why = !present(segDir / s.name) ? std::string("it is missing")
                                : turn ? readSegment(segDir / s.name, s, &registry)
                                       : std::string();
        if (!why.empty()) {
          damaged = s.name + ": " + why;
          break;
        }
        if (turn) checked.insert(s.name);
      }
      if (!damaged.empty()) {
        note("the segment " + damaged + "; " + f.name + " is backed up whole again");
        break;
      }
      box = c;
      break;
    }
    box.device = f.device;
    box.inode = f.inode;
    if (f.length > box.length) {
      const std::uint64_t from = box.length;
      for (const auto& [start, end] : piecesOf(f.fd, path, from, f.length)) {
        const Written w = writeSegment(f.fd, path, names::boxNameOf(f.name), start, end, segDir);
        box.segments.push_back(w.ref);
        box.crc = crcJoin(box.crc, w.ref.crc, w.ref.length);
        box.frames += w.ref.frames;
        box.lastOffset = w.lastOffset;
        box.lastLength = w.lastLength;
        box.lastCrc = w.lastCrc;
        fresher.push_back(w.ref);
        steps.done();
      }
      box.length = f.length;
      result.bytes += f.length - from;
    }
    marker.boxes.push_back(std::move(box));
  }
  if (!fresher.empty()) syncFolder(segDir);

  // What was written is read back from the disk and checked as the loader
  // would check it, before any marker names it.
  std::string problems;
  for (const SegmentRef& s : fresher) {
    const std::string why = readSegment(segDir / s.name, s, &registry);
    if (!why.empty()) problems += (problems.empty() ? "" : "; ") + s.name + ": " + why;
    steps.done();
  }
  if (!problems.empty()) throw BackupError("The backup does not check: " + problems);
  steps.stopIfGivenUp();
  // The marker comes last: a folder without it was never finished.
  try {
    makeFolders(fresh);
    writeDurably(names::backupMarkerFile(fresh.string()), markerText(marker));
  } catch (...) {
    removeStaging(fresh);
    throw;
  }
  steps.done();
  result.files = files.size();
  return result;
}

void pruneSegments(const fs::path& place, Steps& steps) {
  const fs::path segDir = segmentsOf(place);
  if (!present(segDir)) return;
  std::set<std::string> named;
  for (const Entry& e : entriesOf(place).value_or(std::vector<Entry>{})) {
    if (!e.isFolder()) continue;
    const fs::path folder = place / e.name;
    if (auto m = segmentedMarker(folder)) {
      for (const BoxEntry& b : m->boxes) {
        for (const SegmentRef& s : b.segments) named.insert(s.name);
      }
    } else if (auto lines = readLines(names::backupMarkerFile(folder.string()));
               lines && !lines->empty() && (*lines)[0] == kSegmentedMarkerFirstLine) {
      return;  // a marker of segments that cannot be read: nothing is removed while it may name one
    }
  }
  const auto entries = entriesOf(segDir);
  if (!entries) return;
  bool removed = false;
  for (const Entry& e : *entries) {
    if (!e.isFile()) continue;
    const bool unnamed = names::isSegmentFileName(e.name) && !named.count(e.name);
    if (!unnamed && !names::isSegmentScratchName(e.name)) continue;
    file::system().unlink((segDir / e.name).string());
    removed = true;
    steps.done();
  }
  if (removed) syncFolder(segDir);
}

void assembleSegments(const fs::path& backupDir, const fs::path& dest, const TypeRegistry& registry) {
  const auto marker = segmentedMarker(backupDir);
  if (!marker) throw BackupError("The marker of " + backupDir.string() + " cannot be read; nothing was restored.");
  const fs::path segDir = segmentsOf(placeOf(backupDir));
  makeFolders(dest);
  // The segments are inflated side by side: inflating is what takes the
  // time. Every frame is checked and its value decoded on the way. The disk
  // starts on each segment's bytes once they are written, and a thread of
  // its own syncs each box file as soon as all of its segments are in, so
  // the syncs wait while the other boxes are being inflated. The small boxes
  // go first, for their syncs to start early; the pieces of the largest are
  // left to the end, where they share out evenly.
  struct Task {
    std::size_t box;
    const SegmentRef* segment;
  };
  std::vector<Fd> outs;
  std::vector<std::string> paths;
  std::vector<std::size_t> left;   // segments of each box not yet in
  std::vector<std::size_t> order;  // boxes, the smallest first
  for (const BoxEntry& b : marker->boxes) {
    paths.push_back((dest / b.file).string());
    outs.push_back(asBackup([&] { return file::createPrivate(paths.back(), O_EXCL); }));
    if (b.crc != [&] {
          std::uint32_t crc = crcStart();
          for (const SegmentRef& s : b.segments) crc = crcJoin(crc, s.crc, s.length);
          return crc;
        }()) {
      throw BackupError("The backup " + backupDir.string() + " does not put " + b.file +
                        " back together as its marker says; nothing was restored.");
    }
    left.push_back(b.segments.size());
    order.push_back(order.size());
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return marker->boxes[a].length < marker->boxes[b].length;
  });
  std::vector<Task> tasks;
  std::vector<std::size_t> ready;  // boxes whose bytes are all in, to be synced
  for (const std::size_t i : order) {
    if (marker->boxes[i].segments.empty()) ready.push_back(i);
    for (const SegmentRef& s : marker->boxes[i].segments) tasks.push_back({i, &s});
  }

  std::mutex mutex;
  std::condition_variable readyOrDone;
  std::size_t next = 0;
  std::size_t working = 0;  // threads still inflating
  std::string failure;
  const auto fail = [&](const std::string& why) {
    const std::lock_guard<std::mutex> hold(mutex);
    if (failure.empty()) failure = why;
    readyOrDone.notify_all();
  };
  const auto work = [&] {
    // Each thread decodes with a registry copy of its own.
    const TypeRegistry mine = registry;
    SegmentBuffers buffers;
    for (;;) {
      const Task* task = nullptr;
      {
        const std::lock_guard<std::mutex> hold(mutex);
        if (next == tasks.size() || !failure.empty()) {
          if (--working == 0) readyOrDone.notify_all();
          return;
        }
        task = &tasks[next++];
      }
      const SegmentRef& segment = *task->segment;
      const int out = outs[task->box].get();
      const std::string& to = paths[task->box];
      try {
        std::uint64_t at = segment.offset;
        const std::string bad = readSegment(
            segDir / segment.name, segment, &mine,
            [&](const std::uint8_t* data, std::size_t n) {
              asBackup([&] { file::writeAll(out, reinterpret_cast<const char*>(data), n, at, to); });
              at += n;
            },
            &buffers);
        if (!bad.empty()) {
          fail("The backup " + backupDir.string() + " is damaged: the segment " + segment.name + " of " +
               marker->boxes[task->box].file + ": " + bad + "; nothing was restored.");
          continue;
        }
        file::startWriteback(out, segment.offset, segment.length);
        const std::lock_guard<std::mutex> hold(mutex);
        if (--left[task->box] == 0) {
          ready.push_back(task->box);
          readyOrDone.notify_all();
        }
      } catch (const std::exception& e) {
        fail(e.what());
      }
    }
  };
  const auto syncAll = [&] {
    for (std::size_t synced = 0; synced < outs.size();) {
      std::size_t box;
      {
        std::unique_lock<std::mutex> hold(mutex);
        readyOrDone.wait(hold, [&] { return !failure.empty() || synced < ready.size() || working == 0; });
        if (!failure.empty() || synced == ready.size()) return;
        box = ready[synced++];
      }
      try {
        asBackup([&] { file::sync(outs[box].get(), paths[box]); });
      } catch (const std::exception& e) {
        fail(e.what());
        return;
      }
    }
  };
  const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(tasks.size(), 4));
  working = count;
  std::vector<std::thread> threads;
  threads.emplace_back(syncAll);
  for (std::size_t i = 1; i < count; ++i) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (!failure.empty()) throw BackupError(failure);
  if (ready.size() != outs.size()) {
    throw BackupError("The backup " + backupDir.string() + " was not put back whole; nothing was restored.");
  }
  syncFolder(dest);
}

}  // namespace ordavo::store::backup_internal

namespace ordavo::store {

using namespace backup_internal;

std::vector<std::string> backupBoxNames(const std::string& backupDir) {
  if (auto m = segmentedMarker(backupDir)) {
    std::vector<std::string> out;
    for (const BoxEntry& b : m->boxes) out.push_back(b.file);
    std::sort(out.begin(), out.end());
    return out;
  }
  return boxFileNames(backupDir);
}

std::string backupBoxBytes(const std::string& backupDir, const std::string& boxFile) {
  const auto m = segmentedMarker(backupDir);
  if (!m) return asBackup([&] { return file::readFully((fs::path(backupDir) / boxFile).string()); });
  const fs::path segDir = segmentsOf(placeOf(backupDir));
  for (const BoxEntry& b : m->boxes) {
    if (b.file != boxFile) continue;
    std::string out;
    out.reserve(static_cast<std::size_t>(b.length));
    for (const SegmentRef& s : b.segments) {
      const std::string why = readSegment(segDir / s.name, s, nullptr, [&out](const std::uint8_t* d, std::size_t n) {
        out.append(reinterpret_cast<const char*>(d), n);
      });
      if (!why.empty()) throw BackupError("The segment " + s.name + " of " + boxFile + " is damaged: " + why);
    }
    return out;
  }
  throw BackupError("The backup " + backupDir + " holds no " + boxFile + ".");
}

std::vector<std::string> checkBackup(const std::string& backupDir, const TypeRegistry& registry) {
  const auto m = segmentedMarker(backupDir);
  if (!m) return checkCopy(backupDir, registry);
  const fs::path segDir = segmentsOf(placeOf(backupDir));
  std::vector<std::string> problems;
  for (const BoxEntry& b : m->boxes) {
    for (const SegmentRef& s : b.segments) {
      const std::string why = readSegment(segDir / s.name, s, &registry);
      if (!why.empty()) problems.push_back(b.file + ": the segment " + s.name + ": " + why);
    }
  }
  return problems;
}

}  // namespace ordavo::store
