// Fuzz target for loading box files: any bytes at all must either load, stop
// at damage, or fail with StoreError; never read outside the buffer or crash.
// Built as a libFuzzer target by scripts/fuzz, and replayed over mutated box
// files by the fuzz_loader_replay test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "adapters/adapters.h"
#include "store/frame.h"

namespace {

const ordavo::store::TypeRegistry& registry() {
  static const ordavo::store::TypeRegistry* reg = [] {
    auto* r = new ordavo::store::TypeRegistry();
    ordavo::registerRecordAdapters(*r);
    return r;
  }();
  return *reg;
}

std::string encode(const ordavo::store::Value& v) {
  std::string out;
  ordavo::store::Writer w(registry(), out);
  w.writeValue(v);
  return out;
}

ordavo::store::Value decode(const std::string& bytes) {
  ordavo::store::Reader r(registry(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          bytes.size());
  return r.readValue();
}

// Whatever decodes must encode again to bytes that decode to the same bytes.
void checkStable(const ordavo::store::Value& v) {
  const std::string first = encode(v);
  const std::string second = encode(decode(first));
  if (first != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ordavo::store;
  // As a whole box file.
  try {
    std::map<Key, Value, KeyLess> index;
    ScanResult scan = scanFrames(registry(), data, size, [&](ScannedFrame&& f) {
      if (f.value) {
        index.insert_or_assign(f.key, std::move(*f.value));
      } else {
        index.erase(f.key);
      }
    });
    if (scan.validLength > size) std::abort();
    for (const auto& [k, v] : index) checkStable(v);
  } catch (const StoreError&) {
  }
  // As one key and value, past the checksum that guards a file's frames.
  try {
    Reader r(registry(), data, size);
    r.readKey();
    checkStable(r.readValue());
  } catch (const StoreError&) {
  }
  return 0;
}
