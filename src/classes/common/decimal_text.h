// Decimal texts: amounts and counts are stored as the text the desk typed or
// the system computed. Arithmetic reads them as double-precision numbers and
// writes the result as the shortest text that reads back to the same number,
// keeping ".0" on whole numbers ("10" minus 1 is "9.0").
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ordavo {

// A text that should have been a number, or a sum that is no longer a finite
// number. text() is the text that was not a number ("" for an overflow).
class DecimalError : public std::runtime_error {
 public:
  DecimalError(const std::string& message, std::string text)
      : std::runtime_error(message), text_(std::move(text)) {}
  // "Not a number: \"12a\"".
  static DecimalError notANumber(std::string_view text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Reads what a desk would type as a number: optional spaces around it, an
// optional "+" or "-", digits with an optional fraction ("12", "12.5", ".5",
// "5."), and an optional exponent ("1e+21", "1.5E-7"). Only ASCII digits and
// the point are accepted: "", "12a", "1,5", "0x10" give nothing. "NaN" and
// "Infinity" give nothing either: no amount is infinite, and arithmetic never
// writes them (it throws instead). A number too large for a double gives
// nothing; one too small to tell from zero reads as zero.
std::optional<double> parseDecimal(std::string_view text);

// The shortest text that reads back to `value`, with ".0" on whole numbers
// below 1e21 ("40.0", "0.30000000000000004", "-0.0", "0.000001"); from 1e21
// up and below 1e-6 in magnitude the exponent form ("1e+21", "1.5e-7").
// NaN is "NaN", the infinities "Infinity" and "-Infinity".
std::string formatDecimal(double value);

// a + b and a - b as decimal texts. Throw DecimalError naming the first text
// that is not a number, or when the result is not finite.
std::string addDecimal(std::string_view a, std::string_view b);
std::string subtractDecimal(std::string_view a, std::string_view b);

// An optional "+" or "-" followed by one or more ASCII digits, nothing else.
bool isWholeNumber(std::string_view text);

}  // namespace ordavo
