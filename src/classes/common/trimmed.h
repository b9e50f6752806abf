// A name as the desk compares it with those already stored: without the
// spaces, tabs and line ends at either end.
#pragma once

#include <string>

namespace ordavo {

inline std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace ordavo
