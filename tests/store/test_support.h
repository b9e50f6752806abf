// Small helpers shared by the store tests: a temporary data folder and raw
// file access.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ordavo::testing {

// The store and record suites are built twice; the second build
// (ORDAVO_TEST_HELD_ENCODED) opens every box with its values held encoded, so
// each case also runs through reads that decode from the file.
#ifdef ORDAVO_TEST_HELD_ENCODED
inline constexpr bool kHeldEncoded = true;
#else
inline constexpr bool kHeldEncoded = false;
#endif

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ordavo-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes a box file by hand as a file no hint describes: the hint a store
// left beside it ("N.kesto" + "h") is removed first. Damage written so is
// then found as on a file never synced, a torn tail.
inline void writeUnhintedBoxFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::remove(path + "h", ec);
  writeFile(path, bytes);
}

// While alive, no file of this process can grow beyond `limit` bytes: every
// write past it fails as on a full disk (EFBIG), for tests of failed writes.
class WritesFail {
 public:
  explicit WritesFail(std::uint64_t limit = 0) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~WritesFail() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  WritesFail(const WritesFail&) = delete;
  WritesFail& operator=(const WritesFail&) = delete;

 private:
  rlimit old_{};
  void (*previousSignal_)(int) = SIG_DFL;
};

}  // namespace ordavo::testing
