/*
 * Checks the escapes for tabs, line ends, control and high bytes, and the cut at the text's
 * length, just below it and below the ellipsis.
 */
#include "rules/shown_text.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(ShownTextTest, ShowsControlBytesAndHighBytesAsEscapes) {
  EXPECT_EQ(Shown(" a\tb\r\n\x1A\xE9 "), "\" a\\tb\\r\\n\\x1A\\xE9 \"");
  EXPECT_EQ(Escaped("plain"), "plain");
}

TEST(ShownTextTest, CutsToAWidthWithAnEllipsis) {
  EXPECT_EQ(CutToWidth("abcdef", 6), "abcdef");
  EXPECT_EQ(CutToWidth("abcdefg", 6), "abc...");
  EXPECT_EQ(CutToWidth("abcdefg", 2), "..");
}

}  // namespace
}  // namespace tarvex
