/*
 * Builds and reads back the length-prefixed, checksummed frames that make up a box file.
 * encodeFrame() appends one frame to a caller's buffer, while scanFrameViews() walks a buffer from
 * its start and passes on each frame whose length and checksum hold. scanFrames() is a layer over
 * that walk which also decodes the values. Damage ends a scan quietly and shows in the result,
 * whereas an undecodable key or value throws out of it.
 */
#include "store/frame.h"

#include <zlib.h>

#include <cstring>

#include "store/error.h"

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

namespace {
// The four bytes must already be in `out`; the low byte goes first, as uint32At() expects.
void putUint32At(std::string& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<char>(v);
  out[at + 1] = static_cast<char>(v >> 8);
  out[at + 2] = static_cast<char>(v >> 16);
  out[at + 3] = static_cast<char>(v >> 24);
}
}  // namespace

std::uint32_t encodeFrame(const TypeRegistry& registry, const Key& key, const Value* value,
                          std::string& out) {
  const std::size_t start = out.size();
  Writer w(registry, out);
  try {
    w.writeUint32(0);  // length, patched below
    w.writeKey(key);
    if (value) w.writeValue(*value);
  } catch (...) {
    // Only the partial frame goes; what the caller had in the buffer before stays.
    out.resize(start);
    throw;
  }
  // The 4 added is the checksum still to come: a key and value of 10 bytes together give 4 + 10 +
  // 4 = 18, and the checksum covers the first 14.
  std::size_t length = out.size() - start + 4;
  if (length > 0xFFFFFFFFu) {
    out.resize(start);
    throw StoreError("Value is too large to store in one frame.");
  }
  putUint32At(out, start, static_cast<std::uint32_t>(length));
  std::uint32_t crc =
      crc32Of(reinterpret_cast<const std::uint8_t*>(out.data()) + start, length - 4);
  w.writeUint32(crc);
  return static_cast<std::uint32_t>(length);
}

ScanResult scanFrameViews(const TypeRegistry& registry, const std::uint8_t* data,
                          std::size_t size, const std::function<void(FrameView&&)>& onFrame) {
  ScanResult result;
  std::size_t offset = 0;
  while (offset < size) {
    const std::size_t left = size - offset;
    if (left < 4) break;
    const std::uint32_t length = uint32At(data + offset);
    // The lower bound also keeps the subtractions of 4 and 8 below from wrapping.
    if (length < kMinFrameLength || length > left) break;
    const std::uint8_t* frame = data + offset;
    if (crc32Of(frame, length - 4) != uint32At(frame + length - 4)) break;

    // The frame is sound; its key must decode, or the box cannot open.
    Reader r(registry, frame + 4, length - 8);
    FrameView f;
    f.key = r.readKey();
    // Points into `data`, so a view is good only as long as the scanned buffer.
    f.value = r.position();
    f.valueSize = r.remaining();
    f.offset = offset;
    f.length = length;
    onFrame(std::move(f));
    ++result.frames;
    offset += length;
  }
  result.validLength = offset;
  result.damaged = offset < size;
  return result;
}

ScanResult scanFrames(const TypeRegistry& registry, const std::uint8_t* data, std::size_t size,
                      const std::function<void(ScannedFrame&&)>& onFrame) {
  return scanFrameViews(registry, data, size, [&](FrameView&& v) {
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
