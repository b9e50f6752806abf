/*
 * Searches and compares the contents of values, and derives a record's name from its runtime type.
 */
#include "store/value.h"

#include <cxxabi.h>

#include <cstdlib>

namespace ordavo::store {

const Value* Value::find(std::string_view key) const {
  if (!isMap()) return nullptr;
  // The first match wins; an integer key 5 never matches "5".
  for (const auto& [k, v] : asMap()) {
    if (k.isText() && k.asText() == key) return &v;
  }
  return nullptr;
}

bool Value::operator==(const Value& o) const {
  if (kind() != o.kind()) return false;
  if (isRecord()) return recordPtr() == o.recordPtr();
  // Lists and maps recurse into this operator, so the order of pairs counts.
  return v_ == o.v_;
}

std::string recordTypeName(const Record& r) {
  const char* mangled = typeid(r).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the mangled name when demangling fails.
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace ordavo::store
