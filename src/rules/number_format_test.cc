// Tests for the number conversions: the form and rounding of value text, and
// the leniency and exact rounding of text to number.

#include "rules/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tarvex {
namespace {

using namespace std::string_view_literals;

struct ValueTextCase {
  float value;
  std::string_view expected;
};

void ExpectValueTexts(const ValueTextCase* begin, const ValueTextCase* end) {
  for (const ValueTextCase* row = begin; row != end; ++row) {
    SCOPED_TRACE(testing::Message() << "value " << row->value);
    EXPECT_EQ(ValueText(row->value), row->expected);
  }
}

TEST(ValueTextTest, ChoosesPlainOrExponentForm) {
  const ValueTextCase kCases[] = {
      {0.0f, " 0"},
      {7.0f, " 7"},
      {65535.0f, " 65535"},
      {-3.0f, "-3"},
      {1000000.0f, " 1000000"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345670.0f, " 1.234567E+07"},
      {100000000.0f, " 1E+08"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {0.1f, " .1"},
      {123456.7f, " 123456.7"},
      {-1234.5f, "-1234.5"},
      {0.1234567f, " .1234567"},
      {1.2e-6f, " .0000012"},
      {1e-7f, " .0000001"},
      // Seven digits but the last one ten to the minus 9: exponent form.
      {0.01234567f, " 1.234567E-02"},
      {1.5e-7f, " 1.5E-07"},
      {1e-8f, " 1E-08"},
      {-2.5e-20f, "-2.5E-20"},
  };
  ExpectValueTexts(std::begin(kCases), std::end(kCases));
}

TEST(ValueTextTest, RoundsHalfUpOnTheExactExpansion) {
  const ValueTextCase kCases[] = {
      // The eighth digit of the exact value decides: 4 and 5.
      {1.2345674037933349609375f, " 1.234567"},
      {1.23456752300262451171875f, " 1.234568"},
      // 123.45674896...: rounding first to eight digits would give ...68.
      {123.45674896240234375f, " 123.4567"},
      {0.99999994f, " .9999999"},
      // Exact halves go up, even from an even last digit.
      {1000000.5f, " 1000001"},
      {-1000000.5f, "-1000001"},
      {1234568.5f, " 1234569"},
      {10000005.0f, " 1.000001E+07"},
      {16777215.0f, " 1.677722E+07"},
      // The carry runs through the nines; the form follows the rounded
      // digits, not the unrounded value.
      {1.2999999523162841796875f, " 1.3"},
      {0.00999999977648258209228515625f, " .01"},
      {9.9999997e-5f, " .0001"},
      {9.99999994e-9f, " 1E-08"},
      {99999997952.0f, " 1E+11"},
  };
  ExpectValueTexts(std::begin(kCases), std::end(kCases));
}

TEST(ValueTextTest, HandlesExtremesInfinityAndNaN) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const ValueTextCase kCases[] = {
      {-0.0f, " 0"},
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {-3 * std::numeric_limits<float>::denorm_min(), "-4.203895E-45"},
      {kInfinity, " 3.402823E+38"},
      {-kInfinity, "-3.402823E+38"},
      {std::numeric_limits<float>::quiet_NaN(), " 0"},
  };
  ExpectValueTexts(std::begin(kCases), std::end(kCases));
}

TEST(PrintedNumberTest, IsValueTextAndOneBlank) {
  EXPECT_EQ(PrintedNumber(17.0f), " 17 ");
  EXPECT_EQ(PrintedNumber(-0.5f), "-.5 ");
}

struct TextToNumberCase {
  std::string_view text;
  float expected;
};

void ExpectNumbers(const TextToNumberCase* begin, const TextToNumberCase* end) {
  for (const TextToNumberCase* row = begin; row != end; ++row) {
    SCOPED_TRACE(testing::Message() << "text \"" << row->text << "\"");
    const float actual = TextToNumber(row->text);
    EXPECT_EQ(actual, row->expected);
    EXPECT_EQ(std::signbit(actual), std::signbit(row->expected));
  }
}

TEST(TextToNumberTest, ReadsDecimalNumbersLeniently) {
  const TextToNumberCase kCases[] = {
      {"", 0.0f},
      {"   ", 0.0f},
      {"abc", 0.0f},
      {"  12abc", 12.0f},
      {"1,000", 1.0f},
      // Layout characters are skipped anywhere; other controls end the number.
      {"1 2", 12.0f},
      {"\t1\r\n2 ", 12.0f},
      {"\v1", 0.0f},
      {"\0001"sv, 0.0f},
      {"- 3", -3.0f},
      {"+3", 3.0f},
      {"+-3", 0.0f},
      {"--3", 0.0f},
      {"-", 0.0f},
      {".", 0.0f},
      {"-.5", -0.5f},
      {"1.2.3", 1.2f},
      {"0x1F", 0.0f},
      {"1.5D2", 150.0f},
      {"1.5d2", 150.0f},
      {"1.5e2", 150.0f},
      {"25E-1", 2.5f},
      {"1 E - 2", 0.01f},
      {"1E", 1.0f},
      {"1E+", 1.0f},
      {"1E5E3", 100000.0f},
      {"1e2.5", 100.0f},
      // Zero has no sign, however it comes about.
      {"-0", 0.0f},
      {"-0.0E5", 0.0f},
  };
  ExpectNumbers(std::begin(kCases), std::end(kCases));
}

TEST(TextToNumberTest, TellsHowMuchOfTheTextItRead) {
  struct Case {
    std::string_view text;
    size_t used;
  };
  const Case cases[] = {{"1000", 4}, {"10O0", 2}, {" 1 2 ", 5}, {"12abc", 2}, {"abc", 0}, {"", 0}, {"&H1fz", 4}};
  for (const Case& c : cases) {
    size_t used = 99;
    TextToNumber(c.text, &used);
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(TextToNumberTest, ReadsHexadecimalAndOctal) {
  const TextToNumberCase kCases[] = {
      {"&H1F", 31.0f},
      {"&h1f", 31.0f},
      {"& H 1 F", 31.0f},
      {"&HFFFF", 65535.0f},
      {"&H1F.5", 31.0f},
      {"&HG", 0.0f},
      {"&H", 0.0f},
      {"&", 0.0f},
      {"&O17", 15.0f},
      {"&o17", 15.0f},
      {"&17", 15.0f},
      {"&18", 1.0f},
      {"&8", 0.0f},
      {"&O8", 0.0f},
      {"-&H1F", 0.0f},
      // Odd values above 2^24 round to the even neighbour on a tie.
      {"&H1000001", 16777216.0f},
      {"&H1000003", 16777220.0f},
      {"&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", FLT_MAX},
  };
  ExpectNumbers(std::begin(kCases), std::end(kCases));
}

TEST(TextToNumberTest, RoundsCorrectlyAndSaturates) {
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();
  const TextToNumberCase kCases[] = {
      {"65534.9999", 65535.0f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      {"16777219", 16777220.0f},
      {"16777217.000001", 16777218.0f},
      // Exact midpoints with the most significant digits a float boundary
      // can have: the one just below FLT_MIN (113 digits) ties to even...
      {"11754942807573642917278829910357665133228589927589904276829631184250030"
       "649651730385585324256680905818939208984375E-150",
       FLT_MIN},
      // ...and a hair below it rounds down to the largest subnormal.
      {"11754942807573642917278829910357665133228589927589904276829631184250030"
       "649651730385585324256680905818939208984374E-150",
       FLT_MIN - kTiny},
      // 2.5 times the smallest subnormal: a tie, then just above it.
      {"35032461608120426773093239582247903282006548546912894293926707097244777"
       "06714651503716595470905303955078125E-150",
       2 * kTiny},
      {"35032461608120426773093239582247903282006548546912894293926707097244777"
       "06714651503716595470905303955078125000000000000000000000000001E-177",
       3 * kTiny},
      {"1E-45", kTiny},
      {"1E-46", 0.0f},
      {"-1E-46", 0.0f},
      {"1E-99999999999999999999", 0.0f},
      {"3.4028235E38", FLT_MAX},
      {"3.4028236E38", FLT_MAX},
      {"1E39", FLT_MAX},
      {"-1E39", -FLT_MAX},
      {"1E99999999999999999999", FLT_MAX},
  };
  ExpectNumbers(std::begin(kCases), std::end(kCases));
}

// Inputs far longer than any float needs: each must be read correctly and
// in linear time.
TEST(TextToNumberTest, ReadsVeryLongDigitRuns) {
  constexpr size_t kMany = 2000000;
  const std::string zeros(kMany, '0');
  const std::string many = std::to_string(kMany);
  const std::string many_plus_one = std::to_string(kMany + 1);
  struct LongCase {
    std::string text;
    float expected;
  };
  const LongCase kCases[] = {
      {zeros + "5", 5.0f},
      {"1" + zeros + "E-" + many, 1.0f},
      {"0." + zeros + "1E" + many_plus_one, 1.0f},
      {"1" + zeros, FLT_MAX},
      {"-" + std::string(kMany, '9'), -FLT_MAX},
      {"0." + zeros + "1", 0.0f},
      // A tie stays a tie when only zeros follow, and is broken by any
      // non-zero digit, however far back, before or after the point.
      {"16777217" + zeros + "E-" + many, 16777216.0f},
      {"16777217" + zeros + "1E-" + many_plus_one, 16777218.0f},
      {"16777217." + zeros + "1", 16777218.0f},
      {"&H" + zeros + "1F", 31.0f},
      {"&H" + std::string(kMany, 'F'), FLT_MAX},
      {"&O" + std::string(kMany, '7'), FLT_MAX},
      {"&H1000001" + std::string(16, '0'), std::ldexp(16777216.0f, 64)},
      {"&H1000001" + std::string(15, '0') + "1", std::ldexp(16777218.0f, 64)},
      {"&O100000001" + std::string(31, '0'), std::ldexp(16777216.0f, 93)},
      {"&O100000001" + std::string(30, '0') + "1",
       std::ldexp(16777218.0f, 93)},
  };
  for (const LongCase& row : kCases) {
    SCOPED_TRACE(testing::Message() << "text \"" << row.text.substr(0, 24)
                                    << "...\" of " << row.text.size()
                                    << " characters");
    EXPECT_EQ(TextToNumber(row.text), row.expected);
  }
}

}  // namespace
}  // namespace tarvex
