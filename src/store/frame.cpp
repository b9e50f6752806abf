/*
 * Builds a box file's frames in the caller's buffer and turns the frames a FrameReader hands over
 * back into keys and values. On the way in, viewOf() decodes the key of a checked frame;
 * scanFrameViews() passes the value on as bytes, while scanFrames() decodes it too. Nothing is
 * kept between calls.
 */
#include "store/frame.h"

#include <cstring>

#include "store/error.h"

namespace ordavo::store {

namespace {
void putUint32At(std::string& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<char>(v);
  out[at + 1] = static_cast<char>(v >> 8);
  out[at + 2] = static_cast<char>(v >> 16);
  out[at + 3] = static_cast<char>(v >> 24);
}
}  // namespace

std::uint32_t encodeFrame(const TypeRegistry& registry, const Key& key, const Value* value,
                          std::string& out) {
  // The buffer may already hold other frames, so positions count from here and a failure cuts back
  // to here, leaving those frames as they were.
  const std::size_t start = out.size();
  Writer w(registry, out);
  try {
    w.writeUint32(0);  // length, patched below
    w.writeKey(key);
    if (value) w.writeValue(*value);
  } catch (...) {
    out.resize(start);
    throw;
  }
  // The 4 bytes added are the checksum still to come: a 5-byte key with no value gives 4 + 5 + 4 =
  // 13.
  std::size_t length = out.size() - start + 4;
  if (length > 0xFFFFFFFFu) {
    out.resize(start);
    throw StoreError("Value is too large to store in one frame.");
  }
  // The checksum covers the length field too, so the length must be in place before it is
  // computed.
  putUint32At(out, start, static_cast<std::uint32_t>(length));
  std::uint32_t crc =
      crc32Of(reinterpret_cast<const std::uint8_t*>(out.data()) + start, length - 4);
  w.writeUint32(crc);
  return static_cast<std::uint32_t>(length);
}

FrameView viewOf(const TypeRegistry& registry, const RawFrame& frame) {
  // The frame is sound; its key must decode, or the box cannot open.
  Reader r(registry, frame.body(), frame.bodySize());
  FrameView f;
  f.key = r.readKey();
  // Points into the frame's own bytes, so it lasts only as long as they do.
  f.value = r.position();
  f.valueSize = r.remaining();
  f.offset = frame.offset;
  f.length = frame.length;
  return f;
}

ScanResult scanFrameViews(const TypeRegistry& registry, const std::uint8_t* data,
                          std::size_t size, const std::function<void(FrameView&&)>& onFrame) {
  return FrameReader(data, size).read([&](const RawFrame& frame) { onFrame(viewOf(registry, frame)); });
}

ScanResult scanFrames(const TypeRegistry& registry, const std::uint8_t* data, std::size_t size,
                      const std::function<void(ScannedFrame&&)>& onFrame, const std::string& file) {
  return FrameReader(data, size, file).read([&](const RawFrame& frame) {
    FrameView v = viewOf(registry, frame);
    ScannedFrame f;
    f.key = std::move(v.key);
    if (v.valueSize > 0) {
      // What a sound frame holds must decode, or the box cannot open.
      Reader r(registry, v.value, v.valueSize);
      f.value = r.readValue();
    }
    f.offset = v.offset;
    f.length = v.length;
    onFrame(std::move(f));
  });
}

}  // namespace ordavo::store
