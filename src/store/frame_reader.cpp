#include "store/frame_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "store/codec.h"
#include "store/file.h"

namespace ordavo::store {

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; feed large buffers in pieces.
  while (size > 0) {
    uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

const char* reasonText(DropReason reason) {
  switch (reason) {
    case DropReason::LengthCutShort:
      return "frame length cut short";
    case DropReason::LengthTooSmall:
      return "length below the least frame";
    case DropReason::LengthPastTheEnd:
      return "length past the end";
    case DropReason::ChecksumMismatch:
      return "checksum mismatch";
    case DropReason::ShorterThanSynced:
      return "the file is shorter than what was synced";
  }
  return "unknown";
}

std::string FrameDrop::describe() const {
  return (file.empty() ? std::string() : file + ": ") + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes") + " dropped from byte " + std::to_string(offset) + " (" +
         reasonText(reason) + ")";
}

std::uint32_t RawFrame::storedChecksum() const { return uint32At(bytes + length - 4); }

bool checksumHolds(const std::uint8_t* frame, std::uint32_t length) {
  return crc32Of(frame, length - 4) == uint32At(frame + length - 4);
}

FrameReader::FrameReader(const std::uint8_t* data, std::size_t size, std::string file)
    : data_(data), size_(size), file_(std::move(file)) {}

FrameReader::FrameReader(int fd, std::uint64_t size, std::string file, std::vector<std::uint8_t>& window)
    : fd_(fd), size_(size), file_(std::move(file)), window_(&window) {}

// How a walk over bytes at hand ended.
struct FrameReader::Walk {
  enum class Stop { End, NeedLength, NeedFrame, Bad };
  std::size_t at = 0;  // bytes of whole, sound frames walked
  std::size_t frames = 0;
  Stop stop = Stop::End;
  DropReason reason = DropReason::ChecksumMismatch;  // when Bad
  std::uint32_t length = 0;                          // when NeedFrame
};

FrameReader::Walk FrameReader::walk(const std::uint8_t* data, std::size_t size, std::uint64_t base,
                                    const OnFrame& onFrame) const {
  Walk w;
  const bool check = checks_ == Checksums::Check;
  while (w.at < size) {
    const std::size_t left = size - w.at;
    if (left < 4) {
      w.stop = Walk::Stop::NeedLength;
      return w;
    }
    const std::uint8_t* frame = data + w.at;
    const std::uint32_t length = uint32At(frame);
    if (length < kMinFrameLength) {
      w.stop = Walk::Stop::Bad;
      w.reason = DropReason::LengthTooSmall;
      return w;
    }
    if (length > left) {
      w.stop = Walk::Stop::NeedFrame;
      w.length = length;
      return w;
    }
    if (check && !checksumHolds(frame, length)) {
      w.stop = Walk::Stop::Bad;
      w.reason = DropReason::ChecksumMismatch;
      return w;
    }
    onFrame(RawFrame{frame, base + w.at, length});
    ++w.frames;
    w.at += length;
  }
  return w;
}

ScanResult FrameReader::finish(ScanResult result, std::uint64_t end, std::optional<DropReason> why) const {
  result.damaged = result.validLength < end;
  if (result.damaged) {
    result.drop = FrameDrop{file_, result.validLength, end - result.validLength,
                            why.value_or(DropReason::LengthPastTheEnd)};
    if (reporter_) reporter_(*result.drop);
  }
  return result;
}

ScanResult FrameReader::read(const OnFrame& onFrame) {
  // What stopped a walk that reached the end of the bytes.
  const auto endReason = [](const Walk& w) -> std::optional<DropReason> {
    switch (w.stop) {
      case Walk::Stop::End:
        return std::nullopt;
      case Walk::Stop::NeedLength:
        return DropReason::LengthCutShort;
      case Walk::Stop::NeedFrame:
        return DropReason::LengthPastTheEnd;
      case Walk::Stop::Bad:
        return w.reason;
    }
    return std::nullopt;
  };

  ScanResult result;
  if (!window_) {
    const Walk w = walk(data_, static_cast<std::size_t>(size_), 0, onFrame);
    result.validLength = w.at;
    result.frames = w.frames;
    return finish(std::move(result), size_, endReason(w));
  }

  // Frames are read through one reused window rather than a buffer of the
  // whole file: for a large file, fresh memory of its size costs more in
  // page faults than reading it does.
  std::vector<std::uint8_t>& window = *window_;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - std::min(start_, size_), kWindow));
  if (window.size() < wanted) window.resize(wanted);
  std::uint64_t base = std::min(start_, size_);  // file offset of window[0]
  std::size_t have = 0;    // bytes of the window read
  std::uint64_t end = size_;
  std::optional<DropReason> why;
  for (;;) {
    if (have < window.size() && base + have < size_) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(window.size() - have, size_ - base - have));
      const std::size_t got = file::readAt(fd_, window.data() + have, want, base + have, file_);
      have += got;
      if (got < want) {
        result.shrank = true;
        end = base + have;
      }
    }
    const Walk w = walk(window.data(), have, base, onFrame);
    result.frames += w.frames;
    const std::size_t rest = have - w.at;
    result.validLength = base + w.at;
    if (base + have >= end) {
      if (rest > 0) why = endReason(w);
      break;
    }
    // The window ends inside a frame: unless that frame is bad already,
    // keep its start and read on, growing the window for a large frame.
    if (w.stop == Walk::Stop::Bad) {
      why = w.reason;
      break;
    }
    if (w.stop == Walk::Stop::NeedFrame) {
      if (result.validLength + w.length > end) {
        why = DropReason::LengthPastTheEnd;
        break;
      }
      if (w.length > window.size()) window.resize(w.length);
    }
    std::memmove(window.data(), window.data() + w.at, rest);
    base += w.at;
    have = rest;
  }
  // A window grown for a very large frame is not kept for the next file.
  if (window.size() > kWindow) {
    window.clear();
    window.shrink_to_fit();
  }
  return finish(std::move(result), end, why);
}

}  // namespace ordavo::store
