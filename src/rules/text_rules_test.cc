// Tests for the text rules: case folding of the ASCII letters only, blank
// trimming, key matching, find and the left, right and middle parts with
// their limits, and the argument checks that raise error 5.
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

constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

TEST(TextRulesTest, CaseFoldingChangesOnlyAsciiLetters) {
  struct Case {
    std::string text;
    std::string upper;
    std::string lower;
  };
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

TEST(TextRulesTest, FindGivesFirstPositionAtOrAfterStart) {
  struct Case {
    std::string s;
    std::string t;
    int64_t start;
    int64_t expected;
  };
  const Case kCases[] = {
      {"ABC", "BC", 1, 2},
      {"ABC", "BC", 2, 2},
      {"ABC", "BC", 3, 0},
      {"ABCABC", "BC", 3, 5},
      {"ABC", "ABC", 1, 1},
      {"ABC", "ABCD", 1, 0},
      {"ABC", "C", 100, 0},
      {"ABC", "C", kHuge, 0},
      {"abc", "B", 1, 0},  // exact comparison
      {"A\0B"s, "\0"s, 1, 2},
      // An empty pattern: the start while it lies within the text.
      {"ABC", "", 1, 1},
      {"ABC", "", 3, 3},
      {"ABC", "", 4, 0},
      // An empty text gives 0, also for an empty pattern.
      {"", "", 1, 0},
      {"", "A", 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.t) << " in "
                                    << testing::PrintToString(c.s) << " from " << c.start);
    EXPECT_EQ(Find(c.s, c.t, c.start), c.expected);
  }
  EXPECT_EQ(Find("ABC", "C"), 3);  // from 1 when no start is given
}

TEST(TextRulesTest, FindWithStartBelowOneIsError5) {
  for (const int64_t start : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(ErrorOf([&] { Find("ABC", "B", start); }), kIllegalFunctionCall);
    EXPECT_EQ(ErrorOf([&] { Find("", "", start); }), kIllegalFunctionCall);
  }
}

TEST(TextRulesTest, PartsCutWhatThereIs) {
  struct Case {
    const char* what;
    std::string actual;
    std::string expected;
  };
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
      {"middle 2,1", MiddlePart("ABC", 2, 1), "B"},
      {"middle 1,3", MiddlePart("ABC", 1, 3), "ABC"},
      {"middle 2,10", MiddlePart("ABC", 2, 10), "BC"},
      {"middle 3,1", MiddlePart("ABC", 3, 1), "C"},
      {"middle 3,huge", MiddlePart("ABC", 3, kHuge), "C"},
      {"middle 1,0", MiddlePart("ABC", 1, 0), ""},
      {"middle beyond 4,2", MiddlePart("ABC", 4, 2), ""},
      {"middle far beyond", MiddlePart("ABC", kHuge, 2), ""},
      {"middle of empty", MiddlePart("", 1, 1), ""},
      {"bytes kept", MiddlePart("\0\xff\r\n"s, 2, 2), "\xff\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(TextRulesTest, NegativeCountOrStartBelowOneIsError5) {
  struct Case {
    const char* what;
    int error;
  };
  const Case kCases[] = {
      {"left -1", ErrorOf([] { LeftPart("ABC", -1); })},
      {"right -1", ErrorOf([] { RightPart("ABC", -1); })},
      {"right -1 of empty", ErrorOf([] { RightPart("", -1); })},
      {"middle from 0", ErrorOf([] { MiddlePart("ABC", 0, 2); })},
      {"middle from -3", ErrorOf([] { MiddlePart("ABC", -3, 2); })},
      {"middle count -1", ErrorOf([] { MiddlePart("ABC", 1, -1); })},
      {"middle count -1 beyond the end", ErrorOf([] { MiddlePart("ABC", 9, -1); })},
      {"blanks -1", ErrorOf([] { Blanks(-1); })},
      {"code -1", ErrorOf([] { CharOfCode(-1); })},
      {"code 256", ErrorOf([] { CharOfCode(256); })},
      {"code of empty", ErrorOf([] { CodeOfFirst(""); })},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.error, kIllegalFunctionCall);
  }
}

TEST(TextRulesTest, BlanksAndCharacterCodesCoverTheWholeByteRange) {
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(CharOfCode(0), "\0"s);
  EXPECT_EQ(CharOfCode(65), "A");
  EXPECT_EQ(CharOfCode(255), "\xff");
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CodeOfFirst(CharOfCode(code) + "x"), code);  // bytes above 127 are not negative
  }
}

}  // namespace
}  // namespace tarvex
