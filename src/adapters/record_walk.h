// read() and skip() as every record adapter has them: a body laid out as
// written goes through the fast walk (and is read straight into its struct);
// any other body goes field by field, and fails exactly as decoding it does.
// Each record family's file includes this and instantiates its adapter.
// Internal to the adapters.
#pragma once

#include <array>
#include <memory>

#include "adapters/adapters.h"
#include "adapters/as_written.h"
#include "adapters/field_wants.h"
#include "adapters/fields.h"

namespace ordavo {

template <class T>
std::shared_ptr<store::Record> RecordAdapter<T>::read(store::Reader& r) const {
  if constexpr (adapters::kReadAsWritten<T>) {
    if (r.depth() + adapters::kAsWrittenDepth <= store::Reader::kMaxNesting) {
      adapters::AsWritten walk(r.registry(), r.position(), r.end());
      if (walk.body<T>()) {
        auto record = std::make_shared<T>();
        adapters::WrittenReader(r.position()).readAsWritten(*record);
        r.rewind(walk.position());
        return record;
      }
    }
  }
  return std::make_shared<T>(fromFields(readFieldList(r)));
}

template <class T>
void RecordAdapter<T>::skip(store::Reader& r) const {
  using adapters::FieldWant;
  constexpr int kFields = T::kFieldCount;
  static_assert(kFields <= 32);
  const FieldWant* wants = adapters::fieldWants<T>();
  if (r.depth() + adapters::kAsWrittenDepth <= store::Reader::kMaxNesting) {
    adapters::AsWritten walk(r.registry(), r.position(), r.end());
    if (walk.body<T>()) {
      r.rewind(walk.position());
      return;
    }
  }
  const std::uint8_t* start = r.position();
  std::array<store::Reader::Shape, kFields> shapes;
  std::uint32_t seen = 0;     // fields present, by number
  std::uint32_t walked = 0;   // of those, the ones walked generically into `shapes`
  const int n = r.readByte();
  for (int i = 0; i < n; ++i) {
    const int no = r.readByte();
    if (no >= kFields) {
      r.skipValue();
      continue;
    }
    const std::uint32_t bit = 1u << no;
    seen |= bit;  // a later field of the same number replaces an earlier one
    if (adapters::skipUsual(r, wants[no])) {
      walked &= ~bit;
    } else {
      r.skipValue(&shapes[static_cast<std::size_t>(no)]);
      walked |= bit;
    }
  }
  for (int i = 0; i < kFields; ++i) {
    const std::uint32_t bit = 1u << i;
    if ((seen & bit) && !(walked & bit)) continue;  // of the wanted kind
    const store::Reader::Shape shape = (seen & bit) ? shapes[static_cast<std::size_t>(i)]
                                                    : store::Reader::Shape{};
    if (!adapters::fits(shape, wants[i], r.registry())) {
      // Let the decoder say what is wrong (or build what the check refused).
      r.rewind(start);
      read(r);
      return;
    }
  }
}

}  // namespace ordavo
