// JSON forms of keys and values for the box tool. Every kind a box can hold
// has one fixed form, so the output can be compared and parsed by scripts.
#pragma once

#include <string>
#include <string_view>

#include "store/key.h"
#include "store/value.h"

namespace ordavo::boxtool {

// A JSON string literal. Bytes that are not valid UTF-8 become U+FFFD, one
// per maximal ill-formed subsequence, written as the escape \ufffd.
std::string jsonString(std::string_view s);

// A real as a JSON number in its shortest round-trip form; NaN and the
// infinities, which JSON has no number for, as the strings "NaN",
// "Infinity" and "-Infinity".
std::string jsonReal(double d);

// An integer key as a JSON number, a text key as a JSON string.
std::string jsonKey(const store::Key& key);

// The tagged JSON form of a value (null, true/false and texts bare; every
// other kind as an object naming its kind). Records must be RawRecords.
std::string jsonValue(const store::Value& v);

}  // namespace ordavo::boxtool
