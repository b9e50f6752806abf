// Frames of a box file: length, key, value, CRC-32 (docs/store-format.md).
// A frame with no value bytes is a tombstone. They are written here and read
// through FrameReader (store/frame_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/codec.h"
#include "store/frame_reader.h"
#include "store/key.h"
#include "store/value.h"

namespace ordavo::store {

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

// One sound frame with its value left encoded.
struct FrameView {
  Key key;
  const std::uint8_t* value = nullptr;  // into the scanned bytes
  std::size_t valueSize = 0;            // 0 for a tombstone
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

// The key of a sound frame, with its value bytes undecoded. Throws
// StoreError when the key does not decode.
FrameView viewOf(const TypeRegistry& registry, const RawFrame& frame);

// Walks the frames as scanFrames() does, checking lengths, checksums and keys,
// and hands each sound frame over with its value bytes undecoded.
ScanResult scanFrameViews(const TypeRegistry& registry, const std::uint8_t* data,
                          std::size_t size, const std::function<void(FrameView&&)>& onFrame);

// Walks the frames of a box file's bytes in order, handing each sound frame
// to `onFrame`. Stops at the first frame that is cut short, has an impossible
// length or fails its checksum; everything before it is sound, and the
// result's drop says what was dropped there and why. Undecodable keys or
// values inside a frame whose checksum holds throw StoreError. `file` names
// the bytes in the drop.
ScanResult scanFrames(const TypeRegistry& registry, const std::uint8_t* data, std::size_t size,
                      const std::function<void(ScannedFrame&&)>& onFrame, const std::string& file = {});

}  // namespace ordavo::store
