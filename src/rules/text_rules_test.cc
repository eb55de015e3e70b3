// Tests for the text rules: case folding of the ASCII letters only, blank
// trimming, key matching, the left and right parts with their limits, and
// the argument checks that raise error 5.
#include "rules/text_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "rules/run_error.h"
#include "testing/error_of.h"

namespace tarvex {
namespace {

using namespace std::string_literals;

// The largest count a caller can pass; it shows that the length comparison holds at the end of the
// range.
constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

// Each text is folded both ways. A range bound wrong by one would show in the row of neighbours,
// because ` less 32 is @ and [ plus 32 is {.
TEST(TextRulesTest, CaseFoldingChangesOnlyAsciiLetters) {
  struct Case {
    std::string text;
    std::string upper;
    std::string lower;
  };
  // The row with \0 needs the s suffix: a plain literal would end the string at the NUL and test
  // "a" alone.
  const Case kCases[] = {
      {"", "", ""},
      {"azAZ", "AZAZ", "azaz"},
      // The neighbours of the letter ranges stay.
      {"@[`{", "@[`{", "@[`{"},
      // Bytes above 127 (Latin-1 and CP437 letters among them) stay.
      {"\xe4\xc4\x84\x8e\xff\x80", "\xe4\xc4\x84\x8e\xff\x80", "\xe4\xc4\x84\x8e\xff\x80"},
      // Any byte may occur; the length is kept.
      {"a\0b"s, "A\0B"s, "a\0b"s},
      {"w1xyz-9", "W1XYZ-9", "w1xyz-9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(UpperCase(c.text), c.upper);
    EXPECT_EQ(LowerCase(c.text), c.lower);
  }
}

// Each row gives the result of all three trims. A scan stops at the first byte that is not 20h, so
// blanks behind a tab or a NUL stay.
TEST(TextRulesTest, TrimsRemoveBlanksOnlyNeverTabs) {
  struct Case {
    std::string text;
    std::string left;
    std::string right;
    std::string both;
  };
  const Case kCases[] = {
      {"", "", "", ""},
      {"    ", "", "", ""},
      {"  a b  ", "a b  ", "  a b", "a b"},
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},
      {" \t x \t ", "\t x \t ", " \t x \t", "\t x \t"},
      {"\r\n x \r\n", "\r\n x \r\n", "\r\n x \r\n", "\r\n x \r\n"},
      {" \0 "s, "\0 "s, " \0"s, "\0"s},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(TrimLeft(c.text), c.left);
    EXPECT_EQ(TrimRight(c.text), c.right);
    EXPECT_EQ(Trim(c.text), c.both);
  }
}

// The key is in upper case in each row, because HasKey folds only the line. A caller that needs a
// whole word has to look at the byte after the key itself.
TEST(TextRulesTest, HasKeyComparesTheFirstCharactersUpperCased) {
  struct Case {
    std::string line;
    std::string key;
    bool expected;
  };
  const Case kCases[] = {
      {"BB_SIGN = W1AW", "BB_SIGN", true},
      {"bb_sign = w1aw", "BB_SIGN", true},
      {"Bb_SiGn", "BB_SIGN", true},
      {"BB_SIGNAL=X", "BB_SIGN", true},  // whatever follows the key
      {"BB_SIG", "BB_SIGN", false},      // shorter than the key
      {" BB_SIGN", "BB_SIGN", false},    // no trimming here
      {"BB-SIGN", "BB_SIGN", false},
      {";tarvex_dir=x", ";TARVEX_DIR", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line + " / " + c.key);
    EXPECT_EQ(HasKey(c.line, c.key), c.expected);
  }
}

TEST(TextRulesTest, PartsCutWhatThereIs) {
  struct Case {
    const char* what;
    std::string actual;
    std::string expected;
  };
  // The parts are computed while the table is built, so an exception from one of them would leave
  // the test before the loop starts.
  const Case kCases[] = {
      {"left 2", LeftPart("ABC", 2), "AB"},
      {"left 0", LeftPart("ABC", 0), ""},
      {"left all", LeftPart("ABC", 3), "ABC"},
      {"left 10", LeftPart("ABC", 10), "ABC"},
      {"left huge", LeftPart("ABC", kHuge), "ABC"},
      {"left of empty", LeftPart("", 5), ""},
      {"right 2", RightPart("ABC", 2), "BC"},
      {"right 0", RightPart("ABC", 0), ""},
      {"right all", RightPart("ABC", 3), "ABC"},
      {"right 10", RightPart("ABC", 10), "ABC"},
      {"right huge", RightPart("ABC", kHuge), "ABC"},
      {"right of empty", RightPart("", 1), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.actual, c.expected);
  }
}

// The row with the empty text shows that the sign is tested before the length: cast to unsigned,
// -1 exceeds the size and RightPart would return the text instead of throwing.
TEST(TextRulesTest, NegativeCountIsError5) {
  struct Case {
    const char* what;
    int error;
  };
  const Case kCases[] = {
      {"left -1", ErrorOf([] { LeftPart("ABC", -1); })},
      {"right -1", ErrorOf([] { RightPart("ABC", -1); })},
      {"right -1 of empty", ErrorOf([] { RightPart("", -1); })},
      {"blanks -1", ErrorOf([] { Blanks(-1); })},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.error, kIllegalFunctionCall);
  }
}

// Zero is a permitted count and gives an empty text; the error starts at -1.
TEST(TextRulesTest, BlanksGivesThatManyBlanks) {
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(3), "   ");
}

}  // namespace
}  // namespace tarvex
