/*
 * Pins down how decimal texts are read, written and calculated with. Parsing returns an empty
 * optional for a text it refuses, while arithmetic on such a text throws DecimalError. Formatting
 * is checked together with parsing: each finite value must survive the trip through text
 * unchanged. Tables drive the tests, and each failure message carries the text at fault.
 */
#include "classes/common/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace ordavo {
namespace {

TEST(DecimalTextTest, ParsesWhatTheDeskTypes) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Outer whitespace is accepted but inner whitespace is not, and a point needs a digit on at
  // least one side. The range ends differ: 1e-400 is too small for a double and reads as 0, while
  // 1e400 is too large and is refused.
  const Case cases[] = {
      {"0", 0.0},
      {"150", 150.0},
      {"150.0", 150.0},
      {"12.5", 12.5},
      {"-3", -3.0},
      {"+7", 7.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"  20 ", 20.0},
      {"\t-1.25\n", -1.25},
      {"1e+21", 1e21},
      {"1.5E-7", 1.5e-7},
      {"2e3", 2000.0},
      {"1e-400", 0.0},
      {"0.30000000000000004", 0.30000000000000004},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12a", std::nullopt},
      {"1,5", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {"-inf", std::nullopt},
      {"1e400", std::nullopt},
      {"١٢", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDecimal(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(DecimalTextTest, FormatsShortestTextThatReadsBack) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  };
  // Plain notation runs from 0.000001 up to just below 1e21 and keeps at least one decimal, so 9
  // gives "9.0". Outside that range an exponent is used, with a sign even when positive and no
  // ".0" added: 1e21 gives "1e+21".
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {9.0, "9.0"},
      {40.0, "40.0"},
      {-35.0, "-35.0"},
      {12.5, "12.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.000001, "0.000001"},
      {0.0000015, "0.0000015"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-10, "-2.5e-10"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {1e21, "1e+21"},
      {1.2345e22, "1.2345e+22"},
      {-1e21, "-1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::nan(""), "NaN"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDecimal(c.value), c.text) << c.text;
    // NaN and the infinities are written as words that parseDecimal refuses, so they can't be read
    // back.
    if (std::isfinite(c.value)) {
      auto back = parseDecimal(formatDecimal(c.value));
      ASSERT_TRUE(back) << c.text;
      EXPECT_EQ(*back, c.value) << c.text;
      // -0.0 == 0.0 holds, so the comparison above would miss a lost minus sign.
      EXPECT_EQ(std::signbit(*back), std::signbit(c.value)) << c.text;
    }
  }
}

TEST(DecimalTextTest, AddsAndSubtractsTexts) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;
  };
  const Case cases[] = {
      {"10", '-', "1", "9.0"},
      {"20", '+', "20", "40.0"},
      {"0.1", '+', "0.2", "0.30000000000000004"},
      {"0", '-', "20", "-20.0"},
      {"150.0", '+', "12.5", "162.5"},
      {" 5 ", '+', "+5", "10.0"},
      {"1e21", '+', "0", "1e+21"},
      {"-0", '+', "-0", "-0.0"},
  };
  for (const auto& c : cases) {
    std::string got = c.op == '+' ? addDecimal(c.a, c.b) : subtractDecimal(c.a, c.b);
    EXPECT_EQ(got, c.result) << c.a << ' ' << c.op << ' ' << c.b;
  }
}

TEST(DecimalTextTest, ArithmeticRefusesTextsThatAreNotNumbers) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* named;  // the text the error names; nullptr: the result overflows
  };
  // When both texts are bad, the left one is named: "1,5" + "2x" reports "1,5". In the overflow
  // rows both texts are valid and only the result leaves the range of a double.
  const Case cases[] = {
      {"12a", '+', "1", "12a"},          {"1", '-', "", ""},
      {"1,5", '+', "2x", "1,5"},         {"5", '-', "2x", "2x"},
      {"NaN", '+', "1", "NaN"},          {"1e308", '+', "1e308", nullptr},
      {"-1e308", '-', "1e308", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + ' ' + c.op + ' ' + c.b);
    try {
      c.op == '+' ? addDecimal(c.a, c.b) : subtractDecimal(c.a, c.b);
      ADD_FAILURE() << "did not throw";
    } catch (const DecimalError& e) {
      // An empty operand and an overflow both give an empty text(); the quoted "" looked for in
      // what() is what marks the empty operand.
      EXPECT_EQ(e.text(), c.named ? c.named : "");
      if (c.named) {
        EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.named + "\""), std::string::npos)
            << e.what();
      }
    }
  }
}

TEST(DecimalTextTest, WholeNumbersAreSignAndDigitsOnly) {
  struct Case {
    const char* text;
    bool whole;
  };
  // Stricter than parseDecimal: " 50", "50.0" and "1e3" parse as numbers but are not whole numbers
  // here.
  const Case cases[] = {
      {"0", true},    {"50", true},   {"-3", true},    {"+40", true},  {"007", true},
      {"", false},    {"-", false},   {"12.5", false}, {"12a", false}, {"50.0", false},
      {" 50", false}, {"1e3", false}, {"١٢", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWholeNumber(c.text), c.whole) << '"' << c.text << '"';
}

}  // namespace
}  // namespace ordavo
