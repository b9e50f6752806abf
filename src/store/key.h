// Box keys: unsigned 32-bit integers or texts of at most 255 UTF-8 bytes.
// Order: every integer key first, ascending; then text keys compared by
// their UTF-16 code units, as the stored files expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ordavo::store {

class Key {
 public:
  Key() = default;
  Key(std::uint32_t i) : isInt_(true), int_(i) {}
  Key(int i);           // throws StoreError when negative
  Key(std::int64_t i);  // throws StoreError outside 0 to 4294967295
  Key(std::string s) : text_(std::move(s)) {}
  Key(std::string_view s) : text_(s) {}
  Key(const char* s) : text_(s) {}

  bool isInt() const { return isInt_; }
  bool isText() const { return !isInt_; }
  std::uint32_t asInt() const { return int_; }
  const std::string& asText() const { return text_; }

  bool operator==(const Key& o) const {
    return isInt_ == o.isInt_ && (isInt_ ? int_ == o.int_ : text_ == o.text_);
  }

  // Human-readable form for messages and tools.
  std::string toString() const { return isInt_ ? std::to_string(int_) : text_; }

 private:
  bool isInt_ = false;
  std::uint32_t int_ = 0;
  std::string text_;
};

// Compares two UTF-8 texts by their UTF-16 code units: <0, 0 or >0.
int compareUtf16(std::string_view a, std::string_view b);

struct KeyLess {
  using is_transparent = void;
  bool operator()(const Key& a, const Key& b) const {
    if (a.isInt() != b.isInt()) return a.isInt();
    if (a.isInt()) return a.asInt() < b.asInt();
    return compareUtf16(a.asText(), b.asText()) < 0;
  }
};

}  // namespace ordavo::store
