// Small helpers shared by the generator and the measurements: dates in the
// desk's text forms, a reproducible random source, timing, memory readings
// and a one-line JSON writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordavo::bench {

// ---- dates and times ----

struct Date {
  int year = 2026;
  int month = 1;
  int day = 1;
};

// The day `offset` days after `base` (negative goes back).
Date addDays(Date base, int offset);

std::string ddMMyyyy(Date d);   // "05-03-2026"
std::string yyyyMMdd(Date d);   // "2026-03-05"

// A time of day on the 12-hour clock without padding, "h<sep>m<sep>s":
// 13:05:09 gives "1-5-9" with sep '-'.
std::string clock12(int secondOfDay, char sep);

// ---- random source with a fixed seed (same folder on every machine) ----

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Uniform in [lo, hi].
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
  }
  std::string digits(int n);

 private:
  std::uint64_t s_;
};

// ---- timing ----

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
inline double usSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double median(std::vector<double> v);
// Nearest-rank percentile, p in (0, 100].
double percentile(std::vector<double> v, double p);

// ---- files and memory ----

// Path of a box's file in a data folder.
std::string boxFilePath(const std::string& dir, std::string_view boxName);
// Size of a file, or 0 when it does not exist.
std::uint64_t fileBytes(const std::string& path);
bool fileExists(const std::string& path);
// A fresh folder under `parent` (created when missing); removed by the caller.
std::string makeTempDir(const std::string& parent, const std::string& prefix);
void removeTree(const std::string& path);

// A fresh scratch folder, under `parent` or else under TMPDIR (/tmp when
// unset), removed with everything in it when the object goes, thrown out of
// or not.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& parent = "");
  ~ScratchDir() { removeTree(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
// The file system type of a folder ("ext4", "tmpfs", "overlay", ...).
std::string fsTypeOf(const std::string& path);

struct MemoryReading {
  std::uint64_t rssBytes = 0;   // VmRSS
  std::uint64_t peakBytes = 0;  // VmHWM
};
MemoryReading readMemory();

// ---- JSON, written as one line ----

class Json {
 public:
  Json& field(std::string_view key, double v, int decimals = 3);
  Json& field(std::string_view key, std::uint64_t v);
  Json& field(std::string_view key, int v) { return field(key, static_cast<std::uint64_t>(v)); }
  Json& field(std::string_view key, bool v);
  Json& field(std::string_view key, std::string_view v);
  Json& field(std::string_view key, const char* v) { return field(key, std::string_view(v)); }
  // A nested object already rendered by another Json.
  Json& object(std::string_view key, const Json& nested);
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_;
};

std::string jsonQuote(std::string_view s);

}  // namespace ordavo::bench
