/*
 * Turns stored keys and values into JSON text. A value is walked recursively by its kind, and each
 * step appends to one shared string, so nested lists, maps and records are written in place
 * without joining partial results. Texts go through one quoting step, which checks UTF-8 one
 * sequence at a time and replaces what is ill-formed. Reals go through one formatter, which also
 * covers NaN and the infinities.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "adapters/adapters.h"

namespace ordavo::boxtool {

using store::Kind;
using store::Value;

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or, when it is
// ill-formed, 0 with `skip` set to the length of its maximal ill-formed
// prefix (at least 1), which becomes one replacement character.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i, std::size_t& skip) {
  // Read as unsigned, because a plain char may be signed and a byte such as 0xE2 would then
  // compare below 0x80.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 could start only overlong forms, so they fall through to the last branch, as do
  // stray continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;       // no overlong forms
    else if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;       // no overlong forms
    else if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    skip = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    // The end of the text is tested before the byte is read. `skip` counts the lead and the bytes
    // accepted so far: E2 82 41 gives 2, and 41 is then read afresh as "A". ED A0 80 fails at its
    // second byte, so skip is 1.
    if (i + k >= s.size() || byte(i + k) < min || byte(i + k) > max) {
      skip = k;
      return 0;
    }
  }
  return length;
}

// Writes {"name": [a, b]}. `name` is not escaped, so it must need no escaping; `item` has to
// append to the same `out`. An empty list gives {"name": []}.
void appendList(std::string& out, std::string_view name, const auto& items, auto&& item) {
  out += "{\"";
  out += name;
  out += "\": [";
  bool first = true;
  for (const auto& e : items) {
    if (!first) out += ", ";
    first = false;
    item(e);
  }
  out += "]}";
}

void appendValue(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Kind::Text:
      out += jsonString(v.asText());
      return;
    case Kind::Int:
      // The tag keeps an integer apart from a real of the same size: 1 becomes {"int": 1}, 1.0
      // becomes {"real": 1}.
      out += "{\"int\": " + std::to_string(v.asInt()) + "}";
      return;
    case Kind::Real:
      out += "{\"real\": " + jsonReal(v.asReal()) + "}";
      return;
    case Kind::Bytes:
      appendList(out, "bytes", v.asBytes(), [&](std::uint8_t b) { out += std::to_string(b); });
      return;
    case Kind::IntList:
      appendList(out, "intList", v.asIntList(),
                 [&](std::int64_t i) { out += std::to_string(i); });
      return;
    case Kind::RealList:
      appendList(out, "realList", v.asRealList(), [&](double d) { out += jsonReal(d); });
      return;
    case Kind::BoolList:
      appendList(out, "boolList", v.asBoolList(), [&](bool b) { out += b ? "true" : "false"; });
      return;
    case Kind::TextList:
      appendList(out, "textList", v.asTextList(),
                 [&](const std::string& s) { out += jsonString(s); });
      return;
    case Kind::List:
      appendList(out, "list", v.asList(), [&](const Value& e) { appendValue(out, e); });
      return;
    case Kind::Map:
      // Written as pairs, not as a JSON object, because a key here can be of a kind other than
      // text. The integer 1 mapped to "a" gives {"map": [[{"int": 1}, "a"]]}.
      appendList(out, "map", v.asMap(), [&](const std::pair<Value, Value>& e) {
        out += '[';
        appendValue(out, e.first);
        out += ", ";
        appendValue(out, e.second);
        out += ']';
      });
      return;
    case Kind::DateTime:
      out += "{\"dateTime\": " + std::to_string(v.asDateTime().millis) +
             ", \"utc\": " + (v.asDateTime().utc ? "true" : "false") + "}";
      return;
    case Kind::DateTimeNoTz:
      out += "{\"dateTimeNoTz\": " + std::to_string(v.asDateTimeNoTz().millis) + "}";
      return;
    case Kind::BigInt:
      // Quoted, so that a reader which parses numbers as doubles does not round the digits.
      out += "{\"bigInt\": " + jsonString(v.asBigInt().digits) + "}";
      return;
    case Kind::Record: {
      // Null when the record was decoded into another type, whose fields cannot be listed
      // generically here.
      const auto* raw = v.record<RawRecord>();
      if (!raw) {
        throw std::invalid_argument("Only records read as raw fields can be shown, not " +
                                    store::recordTypeName(v.asRecord()) + ".");
      }
      out += "{\"record\": " + jsonString(recordTypeNameOf(raw->typeId)) +
             ", \"typeId\": " + std::to_string(raw->typeId) + ", \"fields\": [";
      bool first = true;
      // Each field is a pair of its number and its value, in the order `fields` yields them.
      for (const auto& [fieldNo, field] : raw->fields) {
        if (!first) out += ", ";
        first = false;
        out += '[' + std::to_string(fieldNo) + ", ";
        appendValue(out, field);
        out += ']';
      }
      out += "]}";
      return;
    }
  }
}

}  // namespace

std::string jsonString(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The `continue` in these cases goes on with the while loop, past the checks below.
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
      continue;
    }
    std::size_t skip = 0;
    const std::size_t n = utf8SequenceAt(s, i, skip);
    if (n == 0) {
      // Written as an escape, so it stays distinct from a U+FFFD that was in the text and is
      // copied as its own bytes.
      out += "\\ufffd";
      i += skip;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  out += '"';
  return out;
}

std::string jsonReal(double d) {
  if (std::isnan(d)) return "\"NaN\"";
  if (std::isinf(d)) return d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  // Large enough for the shortest form of any double; the longest, such as
  // -2.2250738585072014e-308, has 24 characters.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  if (ec != std::errc()) throw std::runtime_error("Could not format a real number.");
  return std::string(buf, end);
}

std::string jsonKey(const store::Key& key) {
  // The integer 7 gives 7 and the text "7" gives "7" in quotes, so the two keys stay apart.
  return key.isInt() ? std::to_string(key.asInt()) : jsonString(key.asText());
}

std::string jsonValue(const Value& v) {
  std::string out;
  appendValue(out, v);
  return out;
}

}  // namespace ordavo::boxtool
