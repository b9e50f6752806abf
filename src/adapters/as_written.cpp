// The record bodies already walked as written, and the buyers map the
// book and online code readers share.
#include "adapters/as_written.h"

#include <cstring>

namespace ordavo::adapters {

namespace {

// A small cache of bodies by their first bytes: four ways in each of 128
// buckets, a body kept only when its first bytes were met once before.
class SeenBodies {
 public:
  std::size_t match(int typeId, const std::uint8_t* p, std::size_t available) const {
    if (available < kKeyBytes) return 0;
    const Bucket& b = buckets_[bucketOf(typeId, p)];
    for (const Slot& s : b.ways) {
      if (s.typeId == typeId && s.body.size() <= available &&
          std::memcmp(s.body.data(), p, s.body.size()) == 0) {
        return s.body.size();
      }
    }
    return 0;
  }
  void remember(int typeId, const std::uint8_t* p, std::size_t length) {
    if (length < kKeyBytes || length > kMaxBody) return;
    std::uint64_t key = keyOf(typeId, p);
    std::uint64_t& once = once_[key % kOnce];
    if (once != key) {  // kept from the second sighting on
      once = key;
      return;
    }
    Bucket& b = buckets_[key % kBuckets];
    Slot& s = b.ways[b.next];
    b.next = (b.next + 1) % kWays;
    s.typeId = typeId;
    s.body.assign(reinterpret_cast<const char*>(p), length);
  }

 private:
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kMaxBody = 4096;
  static constexpr std::size_t kBuckets = 128;
  static constexpr std::size_t kWays = 4;
  static constexpr std::size_t kOnce = 1024;
  static std::uint64_t keyOf(int typeId, const std::uint8_t* p) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(typeId);
    for (std::size_t i = 0; i < kKeyBytes; i += 8) {
      h = (h ^ store::uint64At(p + i)) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    return h;
  }
  static std::size_t bucketOf(int typeId, const std::uint8_t* p) { return keyOf(typeId, p) % kBuckets; }
  struct Slot {
    int typeId = 0;
    std::string body;
  };
  struct Bucket {
    Slot ways[kWays];
    std::size_t next = 0;
  };
  Bucket buckets_[kBuckets];
  std::uint64_t once_[kOnce] = {};
};

thread_local SeenBodies seen_;

}  // namespace

std::size_t seenBodyLength(int typeId, const std::uint8_t* p, std::size_t available) {
  return seen_.match(typeId, p, available);
}

void rememberSeenBody(int typeId, const std::uint8_t* p, std::size_t length) {
  seen_.remember(typeId, p, length);
}

std::vector<std::pair<std::string, Student>> WrittenReader::buyers() {
  const std::uint32_t n = count();
  std::vector<std::pair<std::string, Student>> out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto& [stamp, student] = out.emplace_back();
    stamp = text();
    record(student);
  }
  return out;
}

}  // namespace ordavo::adapters
