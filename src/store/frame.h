// Frames of a box file: length, key, value, CRC-32. A frame with no value
// bytes is a tombstone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/codec.h"
#include "store/key.h"
#include "store/value.h"

namespace ordavo::store {

inline constexpr std::uint32_t kMinFrameLength = 8;

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size);

// Appends one frame to `out`; a null `value` pointer makes a tombstone.
// Returns the frame's length.
std::uint32_t encodeFrame(const TypeRegistry& registry, const Key& key, const Value* value,
                          std::string& out);

// One frame met while scanning a box file.
struct ScannedFrame {
  Key key;
  std::optional<Value> value;  // empty for a tombstone
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

struct ScanResult {
  std::uint64_t validLength = 0;  // bytes of whole, sound frames from the start
  std::size_t frames = 0;         // sound frames read
  bool damaged = false;           // validLength is short of the buffer's end
};

// One sound frame with its value left encoded.
struct FrameView {
  Key key;
  const std::uint8_t* value = nullptr;  // into the scanned bytes
  std::size_t valueSize = 0;            // 0 for a tombstone
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

// Walks the frames as scanFrames() does, checking lengths, checksums and keys,
// and hands each sound frame over with its value bytes undecoded.
ScanResult scanFrameViews(const TypeRegistry& registry, const std::uint8_t* data,
                          std::size_t size, const std::function<void(FrameView&&)>& onFrame);

// Walks the frames of a box file's bytes in order, handing each sound frame
// to `onFrame`. Stops at the first frame that is cut short, has an impossible
// length or fails its checksum; everything before it is sound. Undecodable
// keys or values inside a frame whose checksum holds throw StoreError.
ScanResult scanFrames(const TypeRegistry& registry, const std::uint8_t* data, std::size_t size,
                      const std::function<void(ScannedFrame&&)>& onFrame);

}  // namespace ordavo::store
