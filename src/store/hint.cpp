/*
 * Saves what is known of a box file's synced prefix in a small checksummed file, and later decides
 * whether that record still fits the box file. checkHint() reads the hint, passes it through
 * decodeHint() and compares it with the open box file; the first test that fails sets the state.
 * encodeHint() and decodeHint() share one fixed layout, low byte first, and must change together.
 * When a frame inside the covered prefix is bad, nextSoundFrame() finds where reading can resume.
 */
#include "store/hint.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "store/codec.h"
#include "store/error.h"
#include "store/file.h"
#include "store/frame_reader.h"

namespace ordavo::store {

namespace {

constexpr std::uint32_t kHintMagic = 0x3148524F;  // "ORH1"
constexpr std::uint32_t kKeysListed = 1;
// Six 4-byte and seven 8-byte fields, 24 + 56 bytes, ending with the key count; the key list
// starts right after.
constexpr std::size_t kHeaderSize = 80;
// A hint larger than this is no hint of ours (a key list of millions of keys).
constexpr std::uint64_t kMostHintBytes = std::uint64_t{1} << 30;

// How far a search for the next sound frame reads at a time.
constexpr std::size_t kSearchChunk = std::size_t{1} << 20;

// Writer and Reader ask for a registry, but a hint holds keys and no values, so an empty one
// serves.
const TypeRegistry& noTypes() {
  static const TypeRegistry kNone;
  return kNone;
}

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

// Takes in a frame's checksum instead of its bytes, so extending the digest costs 4 bytes whatever
// the frame's size. The result depends on the order of the frames.
std::uint32_t frameDigest(std::uint32_t digest, std::uint32_t checksum) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(checksum), static_cast<std::uint8_t>(checksum >> 8),
                             static_cast<std::uint8_t>(checksum >> 16), static_cast<std::uint8_t>(checksum >> 24)};
  // zlib's crc32 continues a running CRC: the digest of every frame so far.
  return static_cast<std::uint32_t>(crc32(digest, b, 4));
}

std::string encodeHint(const Hint& h) {
  std::string out;
  out.reserve(kHeaderSize + 4 + h.keys.size() * 24);
  putU32(out, kHintMagic);
  putU32(out, h.keysListed ? kKeysListed : 0);
  putU64(out, h.device);
  putU64(out, h.inode);
  putU64(out, h.covered);
  putU64(out, h.frames);
  putU32(out, h.digest);
  putU64(out, h.lastOffset);
  putU32(out, h.lastLength);
  putU32(out, h.lastChecksum);
  putU64(out, h.deleted);
  putU64(out, static_cast<std::uint64_t>(h.autoIncrement));
  putU32(out, static_cast<std::uint32_t>(h.keys.size()));
  Writer w(noTypes(), out);
  // The keys are written as they come: the caller must have them in strict KeyLess order, or
  // decodeHint() refuses the hint.
  for (const Hint::Entry& e : h.keys) {
    w.writeKey(e.key);
    putU64(out, e.offset);
    putU32(out, e.length);
    putU32(out, e.checksum);
  }
  putU32(out, crc32Of(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
  return out;
}

std::optional<Hint> decodeHint(const std::uint8_t* data, std::size_t size) {
  // Below 84 bytes the header and checksum do not fit, and the fixed offsets read below would run
  // past the end.
  if (size < kHeaderSize + 4) return std::nullopt;
  if (crc32Of(data, size - 4) != uint32At(data + size - 4)) return std::nullopt;
  if (uint32At(data) != kHintMagic) return std::nullopt;
  const std::uint32_t flags = uint32At(data + 4);
  // A flag this code does not know could change what the rest means, so the whole hint is refused.
  if ((flags & ~kKeysListed) != 0) return std::nullopt;
  Hint h;
  h.keysListed = (flags & kKeysListed) != 0;
  h.device = uint64At(data + 8);
  h.inode = uint64At(data + 16);
  h.covered = uint64At(data + 24);
  h.frames = uint64At(data + 32);
  h.digest = uint32At(data + 40);
  h.lastOffset = uint64At(data + 44);
  h.lastLength = uint32At(data + 52);
  h.lastChecksum = uint32At(data + 56);
  h.deleted = uint64At(data + 60);
  h.autoIncrement = static_cast<std::int64_t>(uint64At(data + 68));
  const std::uint32_t count = uint32At(data + 76);
  // What the numbers must say of each other, whatever the bytes.
  if (h.frames == 0 ? (h.covered != 0 || h.lastLength != 0 || h.lastOffset != 0)
                    : (h.lastLength < kMinFrameLength || h.lastOffset + h.lastLength != h.covered ||
                       h.frames > h.covered / kMinFrameLength)) {
    // With 100 bytes covered and the last frame at 80, its length must be 20, and there can be at
    // most 100 / 8 = 12 frames.
    return std::nullopt;
  }
  if (h.autoIncrement < -1 || h.autoIncrement > 0xFFFFFFFFLL) return std::nullopt;
  if (!h.keysListed && count != 0) return std::nullopt;
  if (count > h.frames) return std::nullopt;
  try {
    Reader r(noTypes(), data + kHeaderSize, size - 4 - kHeaderSize);
    h.keys.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      Hint::Entry e;
      e.key = r.readKey();
      // putU64() wrote the offset low half first, so it is read back as two 32-bit halves in that
      // order.
      const std::uint32_t lo = r.readUint32();
      const std::uint32_t hi = r.readUint32();
      e.offset = std::uint64_t{lo} | std::uint64_t{hi} << 32;
      e.length = r.readUint32();
      e.checksum = r.readUint32();
      // Comparing with what is left after the offset avoids a sum that could wrap: with 100
      // covered and an offset of 90, a length of 11 is refused.
      if (e.length < kMinFrameLength || e.offset > h.covered || e.length > h.covered - e.offset) return std::nullopt;
      // Strictly rising order also rules out the same key listed twice.
      if (!h.keys.empty() && !KeyLess{}(h.keys.back().key, e.key)) return std::nullopt;
      h.keys.push_back(std::move(e));
    }
    if (r.remaining() != 0) return std::nullopt;
  } catch (const StoreError&) {
    return std::nullopt;
  }
  return h;
}

const char* hintStateText(HintState state) {
  switch (state) {
    case HintState::Usable:
      return "usable";
    case HintState::Absent:
      return "absent";
    case HintState::Unreadable:
      return "not a sound hint";
    case HintState::OtherFile:
      return "made for another file";
    case HintState::Shorter:
      return "the file is shorter than the hint covers";
    case HintState::LastFrameDiffers:
      return "its last frame is not in the file";
  }
  return "unknown";
}

// Asks the open descriptor, not the path, so the answer is about the file being read even if
// another was renamed over its name. The path serves only the error message.
std::pair<std::uint64_t, std::uint64_t> fileIdentity(int fd, const std::string& path) {
  struct stat st;
  if (file::system().stat(fd, st) != 0) throw FileError("Could not read", path, std::strerror(errno));
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Trouble with the hint file itself becomes a state, but failing to stat the box file throws. The
// hint stays filled in for OtherFile, Shorter and LastFrameDiffers, so callers must go by the
// state, not by whether a hint is there.
HintCheck checkHint(const std::string& hintPath, int fd, std::uint64_t size, const std::string& path) {
  HintCheck c;
  file::Fd in = file::open(hintPath, O_RDONLY);
  if (!in.valid()) {
    c.state = errno == ENOENT ? HintState::Absent : HintState::Unreadable;
    return c;
  }
  std::string bytes;
  try {
    struct stat st;
    if (file::system().stat(in.get(), st) != 0 || static_cast<std::uint64_t>(st.st_size) > kMostHintBytes) {
      c.state = HintState::Unreadable;
      return c;
    }
    bytes = file::readFully(in.get(), hintPath);
  } catch (const StoreError&) {
    c.state = HintState::Unreadable;
    return c;
  }
  c.hint = decodeHint(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!c.hint) {
    c.state = HintState::Unreadable;
    return c;
  }
  const Hint& h = *c.hint;
  if (fileIdentity(fd, path) != std::pair{h.device, h.inode}) {
    c.state = HintState::OtherFile;
    return c;
  }
  // A longer file is fine: frames appended since the hint was made lie past the covered bytes.
  if (size < h.covered) {
    c.state = HintState::Shorter;
    return c;
  }
  // Only the last covered frame is read, so Usable says nothing about damage in the frames before
  // it.
  if (h.frames > 0) {
    std::string frame(h.lastLength, '\0');
    const std::size_t n = file::readAt(fd, frame.data(), frame.size(), h.lastOffset, path);
    const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data());
    // The order matters: the bytes must all be there before they are read as a frame. decodeHint()
    // has made sure the length is at least 8, so taking 4 off cannot wrap.
    if (n != frame.size() || uint32At(p) != h.lastLength || !checksumHolds(p, h.lastLength) ||
        uint32At(p + h.lastLength - 4) != h.lastChecksum) {
      c.state = HintState::LastFrameDiffers;
      return c;
    }
  }
  c.state = HintState::Usable;
  return c;
}

void writeHint(const std::string& hintPath, const Hint& hint) {
  file::replaceDurably(hintPath, encodeHint(hint));
}

// A hint that is already gone counts as removed, and then no folder sync is done. With `durable`,
// the folder is synced so that the removal itself outlasts a crash.
void removeHint(const std::string& hintPath, bool durable) {
  if (file::system().unlink(hintPath) != 0) {
    if (errno == ENOENT) return;
    throw FileError("Could not remove", hintPath, std::strerror(errno));
  }
  if (durable) file::syncFolder(file::folderOf(hintPath));
}

// Tries three ways in turn, cheapest first, and returns `covered` when no sound frame is found
// before it. `bad` must not lie past `covered`, since the lengths are checked against their
// difference.
std::uint64_t nextSoundFrame(int fd, const std::string& path, std::uint64_t bad, std::uint64_t covered,
                             const std::vector<std::uint64_t>& listedOffsets) {
  std::vector<std::uint8_t> frame;
  const auto soundAt = [&](std::uint64_t p) {
    std::uint8_t head[4];
    if (p + 4 > covered || file::readAt(fd, head, 4, p, path) != 4) return false;
    const std::uint32_t length = uint32At(head);
    if (length < kMinFrameLength || length > covered - p) return false;
    frame.resize(length);
    return file::readAt(fd, frame.data(), length, p, path) == length && checksumHolds(frame.data(), length);
  };
  // The frame's own length, when the frame after it checks.
  std::uint8_t head[4];
  if (file::readAt(fd, head, 4, bad, path) == 4) {
    const std::uint32_t length = uint32At(head);
    // A bad frame at 100 with length 40 is skipped to 140 only if 140 is the end of the covered
    // bytes or a sound frame starts there; otherwise the length may be what is damaged.
    if (length >= kMinFrameLength && length <= covered - bad &&
        (bad + length == covered || soundAt(bad + length))) {
      return bad + length;
    }
  }
  // The next live frame the hint lists.
  std::vector<std::uint64_t> after;
  for (const std::uint64_t offset : listedOffsets) {
    if (offset > bad && offset < covered) after.push_back(offset);
  }
  // The offsets may come in key order; sorted, the first sound one is the nearest in the file.
  std::sort(after.begin(), after.end());
  std::uint64_t listed = covered;
  for (const std::uint64_t offset : after) {
    if (soundAt(offset)) {
      listed = offset;
      break;
    }
  }
  // Else the first offset after it where a sound frame starts.
  std::vector<std::uint8_t> chunk;
  // Frames the hint does not list may lie before the listed one, so every offset up to it is
  // tried, except too close to the end to hold a length.
  for (std::uint64_t from = bad + 1; from < listed;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kSearchChunk, listed - from));
    chunk.resize(want);
    const std::size_t got = file::readAt(fd, chunk.data(), want, from, path);
    for (std::size_t i = 0; i + 4 <= got; ++i) {
      const std::uint32_t length = uint32At(chunk.data() + i);
      if (length < kMinFrameLength || length > covered - (from + i)) continue;
      // A frame running past this chunk is read whole from the file instead.
      const bool holds = i + length <= got ? checksumHolds(chunk.data() + i, length) : soundAt(from + i);
      if (holds) return from + i;
    }
    if (got < want) break;
    // The last 3 bytes are read again, because a length starting there was not whole in this
    // chunk. With 3 bytes or fewer the step takes them all, or the loop would never move on.
    from += got > 3 ? got - 3 : got;
  }
  return listed;
}

}  // namespace ordavo::store
