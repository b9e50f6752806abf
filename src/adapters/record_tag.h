// The tag under which a record type's values are stored in a registry.
// Internal to the adapters.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "store/codec.h"

namespace ordavo::adapters {

// The tag under which values decode as exactly a T in this registry, or 0
// when the registry has no adapter for T's type id or one that builds
// something else (raw records for tools).
template <class T>
std::uint8_t exactTag(const store::TypeRegistry& registry) {
  const store::TypeAdapter* a = registry.byTypeId(T::kTypeId);
  return a && a->type() == typeid(T) ? static_cast<std::uint8_t>(store::kTagFirstRecord + T::kTypeId)
                                     : 0;
}

}  // namespace ordavo::adapters
