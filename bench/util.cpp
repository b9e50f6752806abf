/*
 * Turns dates into text, sums up timings, looks after scratch folders, reads file and memory
 * sizes, and builds JSON text. The functions keep no shared state; what lasts between calls sits
 * in the objects declared in the header: the random source's seed state, a scratch folder's path
 * and the text of a JSON object under construction. Lookups that fail give 0, false or "unknown",
 * while failing to create a folder throws.
 */
#include "util.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "store/file_names.h"
#include "store/store.h"

namespace ordavo::bench {

// ---- dates and times ----

Date addDays(Date base, int offset) {
  using namespace std::chrono;
  // Going through a count of days makes month ends and leap years carry over: 31 January 2026 plus
  // 1 comes out as 1 February.
  sys_days start{year{base.year} / month{static_cast<unsigned>(base.month)} /
                 day{static_cast<unsigned>(base.day)}};
  year_month_day ymd{start + days{offset}};
  return Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
              static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string ddMMyyyy(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.day, d.month, d.year);
  return buf;
}

std::string yyyyMMdd(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string clock12(int secondOfDay, char sep) {
  // Seconds past midnight wrap round, so 90000 gives hour 1, not 25.
  int h = secondOfDay / 3600 % 24;
  int m = secondOfDay / 60 % 60;
  int s = secondOfDay % 60;
  // Hours 0 and 12 both show as 12; 300 seconds with '-' gives "12-5-0".
  int h12 = h % 12 == 0 ? 12 : h % 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%c%d%c%d", h12, sep, m, sep, s);
  return buf;
}

std::string Rng::digits(int n) {
  std::string out(static_cast<std::size_t>(n), '0');
  // One draw per digit: drawing more or fewer would shift every later value from the same seed.
  for (auto& c : out) c = static_cast<char>('0' + below(10));
  return out;
}

// ---- timing ----

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  // Ranks count from 1: ten values at p = 95 give ceil(9.5) = 10, so v[9]. The lower bound keeps a
  // tiny p from reaching index -1.
  rank = std::clamp<std::size_t>(rank, 1, v.size());
  return v[rank - 1];
}

// ---- files and memory ----

std::string boxFilePath(const std::string& dir, std::string_view boxName) {
  return store::names::boxFile(dir, store::Store::lowerName(boxName));
}

std::uint64_t fileBytes(const std::string& path) {
  struct stat st;
  // A missing file and an empty one both give 0; fileExists() tells them apart.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string makeTempDir(const std::string& parent, const std::string& prefix) {
  std::filesystem::create_directories(parent);
  std::string templ = parent + "/" + prefix + "XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("Could not create a folder in " + parent);
  return buf.data();
}

void removeTree(const std::string& path) {
  std::error_code ec;
  // The error code form keeps file system errors from throwing, which matters because
  // ~ScratchDir() calls this.
  std::filesystem::remove_all(path, ec);
}

ScratchDir::ScratchDir(const std::string& parent) {
  const char* tmp = std::getenv("TMPDIR");
  path_ = makeTempDir(!parent.empty() ? parent : tmp && *tmp ? tmp : "/tmp", "ordavo-bench-");
}

std::string fsTypeOf(const std::string& path) {
  struct statfs st;
  if (::statfs(path.c_str(), &st) != 0) return "unknown";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x794C7630: return "overlay";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x2FC12FC1: return "zfs";
    case 0x6969: return "nfs";
    default: break;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(st.f_type));
  return buf;
}

MemoryReading readMemory() {
  MemoryReading m;
  std::ifstream in("/proc/self/status");
  std::string line;
  auto kb = [](const std::string& l) {
    // The number is in kB; strtoull skips the blanks before it and stops at the unit.
    return std::strtoull(l.c_str() + l.find(':') + 1, nullptr, 10) * 1024ull;
  };
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rssBytes = kb(line);
    if (line.rfind("VmHWM:", 0) == 0) m.peakBytes = kb(line);
  }
  return m;
}

// ---- JSON ----

std::string jsonQuote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // Compared as unsigned so that UTF-8 bytes from 0x80 up, negative where char is signed,
        // pass through unescaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void Json::key(std::string_view k) {
  // The body is kept without its braces, which str() adds, so an empty body means the first member
  // and no comma.
  if (!body_.empty()) body_ += ",";
  body_ += jsonQuote(k);
  body_ += ":";
}

Json& Json::field(std::string_view k, double v, int decimals) {
  key(k);
  // JSON has no form for NaN or infinity.
  if (!std::isfinite(v)) {
    body_ += "null";
    return *this;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  body_ += buf;
  return *this;
}

Json& Json::field(std::string_view k, std::uint64_t v) {
  key(k);
  body_ += std::to_string(v);
  return *this;
}

Json& Json::field(std::string_view k, bool v) {
  key(k);
  body_ += v ? "true" : "false";
  return *this;
}

Json& Json::field(std::string_view k, std::string_view v) {
  key(k);
  body_ += jsonQuote(v);
  return *this;
}

Json& Json::object(std::string_view k, const Json& nested) {
  key(k);
  body_ += nested.str();
  return *this;
}

}  // namespace ordavo::bench
