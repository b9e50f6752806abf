// Fuzz target for loading box files (and their hints and journals): any bytes at all must either load, stop
// at damage, or fail with StoreError; never read outside the buffer or crash.
// Built as a libFuzzer target by scripts/fuzz, and replayed over mutated box
// files by the fuzz_loader_replay test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "adapters/adapters.h"
#include "store/frame.h"
#include "store/hint.h"
#include "store/journal.h"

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

const ordavo::store::TypeRegistry& rawRegistry() {
  static const ordavo::store::TypeRegistry* reg = [] {
    auto* r = new ordavo::store::TypeRegistry();
    ordavo::registerRawRecordAdapters(*r);
    return r;
  }();
  return *reg;
}

// Walking a value without building it (how a box held encoded checks its
// values at opening) must agree with decoding it: the same bytes consumed,
// or the same error.
void checkSkipAgrees(const ordavo::store::TypeRegistry& reg, const std::uint8_t* data,
                     std::size_t size) {
  using namespace ordavo::store;
  std::string readError = "none", skipError = "none";
  std::size_t readLeft = 0, skipLeft = 0;
  try {
    Reader r(reg, data, size);
    r.readValue();
    readLeft = r.remaining();
  } catch (const StoreError& e) {
    readError = e.what();
  }
  try {
    Reader r(reg, data, size);
    r.skipValue();
    skipLeft = r.remaining();
  } catch (const StoreError& e) {
    skipError = e.what();
  }
  if (readError != skipError || readLeft != skipLeft) {
    std::fprintf(stderr, "walking disagrees with decoding: read \"%s\" (%zu left), skip \"%s\" (%zu left)\n",
                 readError.c_str(), readLeft, skipError.c_str(), skipLeft);
    std::abort();
  }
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
  try {
    scanFrameViews(registry(), data, size, [](FrameView&& f) {
      if (f.valueSize == 0) return;
      checkSkipAgrees(registry(), f.value, f.valueSize);
      checkSkipAgrees(rawRegistry(), f.value, f.valueSize);
    });
  } catch (const StoreError&) {
  }
  // As one key and value, past the checksum that guards a file's frames.
  try {
    Reader r(registry(), data, size);
    r.readKey();
    checkSkipAgrees(registry(), r.position(), r.remaining());
    checkStable(r.readValue());
  } catch (const StoreError&) {
  }
  checkSkipAgrees(registry(), data, size);
  // As a hint: one that decodes encodes again to the same bytes.
  if (const auto hint = decodeHint(data, size)) {
    const std::string again = encodeHint(*hint);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
  }
  // As a journal: the whole records found encode again to the same bytes,
  // and their frames load as a box's would.
  {
    const JournalScan scan = scanJournal(data, size);
    if (scan.validLength > size) std::abort();
    std::string again;
    for (const auto& r : scan.records) {
      encodeJournalRecord(r.sections, again);
      for (const auto& s : r.sections) {
        try {
          scanFrames(registry(), reinterpret_cast<const std::uint8_t*>(s.frames.data()), s.frames.size(),
                     [](ScannedFrame&&) {});
        } catch (const StoreError&) {
        }
      }
    }
    if (again.size() != scan.validLength || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
  }
  return 0;
}
