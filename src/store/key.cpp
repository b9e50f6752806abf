#include "store/key.h"

#include <algorithm>

#include "store/error.h"

namespace ordavo::store {

Key::Key(int i) : Key(static_cast<std::int64_t>(i)) {}

Key::Key(std::int64_t i) : isInt_(true) {
  if (i < 0 || i > 0xFFFFFFFFLL) {
    throw StoreError("Integer keys must lie between 0 and 4294967295, not " +
                     std::to_string(i) + ".");
  }
  int_ = static_cast<std::uint32_t>(i);
}

namespace {

// Decodes the code point at s[i], advancing i. Bytes that do not form a
// valid sequence stand for themselves, so the order stays total.
std::uint32_t decodeAt(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  std::uint32_t cp = extra == 3 ? (b0 & 0x07) : extra == 2 ? (b0 & 0x0F) : extra == 1 ? (b0 & 0x1F) : b0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b0;
  }
  for (int k = 1; k <= extra; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// First and second UTF-16 code units of a code point (second 0 when none).
inline std::uint32_t highUnit(std::uint32_t cp) {
  return cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10);
}
inline std::uint32_t lowUnit(std::uint32_t cp) {
  return cp < 0x10000 ? 0 : 0xDC00 + ((cp - 0x10000) & 0x3FF);
}

}  // namespace

int compareUtf16(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == a.size() || i == b.size()) {
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  // Back up to the start of the code point holding the first difference.
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  std::size_t ia = i, ib = i;
  while (ia < a.size() && ib < b.size()) {
    std::uint32_t ca = decodeAt(a, ia);
    std::uint32_t cb = decodeAt(b, ib);
    if (ca == cb) continue;
    std::uint32_t ha = highUnit(ca), hb = highUnit(cb);
    if (ha != hb) return ha < hb ? -1 : 1;
    std::uint32_t la = lowUnit(ca), lb = lowUnit(cb);
    if (la != lb) return la < lb ? -1 : 1;
  }
  bool aDone = ia >= a.size(), bDone = ib >= b.size();
  if (aDone && bDone) return 0;
  return aDone ? -1 : 1;
}

}  // namespace ordavo::store
