/*
 * Turns decimal texts into doubles and back, so that sums can be stored as text again. Adding and
 * subtracting parse both operands, compute in double precision, refuse a non-finite result and
 * format the rest. The parser returns nothing on bad input; the arithmetic turns that into a
 * DecimalError.
 */
#include "classes/common/decimal_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ordavo {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

double parseOrThrow(std::string_view text) {
  if (auto v = parseDecimal(text)) return *v;
  throw DecimalError::notANumber(text);
}

std::string finiteOrThrow(double result, std::string_view a, char op, std::string_view b) {
  if (!std::isfinite(result)) {
    throw DecimalError("Not a finite number: " + std::string(a) + " " + op + " " + std::string(b),
                       "");
  }
  return formatDecimal(result);
}

}  // namespace

DecimalError DecimalError::notANumber(std::string_view text) {
  return DecimalError("Not a number: \"" + std::string(text) + "\"", std::string(text));
}

std::optional<double> parseDecimal(std::string_view text) {
  std::string_view s = trimmed(text);
  bool negative = false;
  // The sign is taken off here because from_chars refuses a leading "+". Only one is removed, so
  // "+-5" fails the digit check below.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Check the whole form first: from_chars alone would also take "inf",
  // "nan" and stop quietly before trailing garbage.
  std::size_t i = 0;
  std::size_t intDigits = 0, fracDigits = 0;
  // Stays true when there are no integer digits, so ".5" counts as having a zero integer part.
  bool intAllZero = true;
  while (i < s.size() && isDigit(s[i])) {
    intAllZero = intAllZero && s[i] == '0';
    ++i, ++intDigits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, "." does not.
  if (intDigits + fracDigits == 0) return std::nullopt;
  bool hasExponent = false, negativeExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    hasExponent = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    std::size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small to tell from zero reads as zero; too large is refused. The
    // exponent's sign (or, without one, a zero integer part) tells which.
    bool tiny = hasExponent ? negativeExponent : intAllZero;
    // "1e-400" goes on to become zero, while "1e400" gives nothing.
    if (!tiny) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return std::nullopt;
  }
  // Negating the double keeps the sign of zero, so "-0" reads as -0.0.
  return negative ? -value : value;
}

std::string formatDecimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // The shortest round-trip digits in scientific form "d.ddde±x".
  char buf[64];
  // The sign is left out here and put back when `out` is started, so the digits can be cut by
  // position.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  // from_chars accepts a "-" but not a "+", and to_chars writes one for exponents of zero or more.
  if (expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the point sits after n digits
  std::string out = value < 0 ? "-" : "";
  // Whole number: 1500 has digits "15", k = 2 and n = 4, so two zeros are added to give "1500.0".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: 12.5 has "125" and n = 2.
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.00015 has digits "15" and n = -3, so three zeros follow the point.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += n - 1 < 0 ? '-' : '+';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string addDecimal(std::string_view a, std::string_view b) {
  // `a` is parsed before `b`, so when both are bad the error names `a`.
  double x = parseOrThrow(a);
  double y = parseOrThrow(b);
  return finiteOrThrow(x + y, a, '+', b);
}

std::string subtractDecimal(std::string_view a, std::string_view b) {
  double x = parseOrThrow(a);
  double y = parseOrThrow(b);
  return finiteOrThrow(x - y, a, '-', b);
}

bool isWholeNumber(std::string_view text) {
  // Spaces are not trimmed, unlike in parseDecimal: " 5" is refused here. The value is never
  // computed, so any length of digits passes.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

}  // namespace ordavo
