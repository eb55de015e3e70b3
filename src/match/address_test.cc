// Tests for the address test with and without the exact flag.
#include "match/address.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(AddressTest, EmptyExactOrWithin) {
  struct Case {
    const char* value;
    const char* address;
    bool exact;
    bool accepts;
  };
  const Case kCases[] = {
      {"W1AW", "W1AW", false, true},
      {"W1AWX", "W1AW", false, true},   // at the start
      {"XW1AW", "W1AW", false, true},   // at the end
      {"XW1AWX", "W1AW", false, true},  // in the middle
      {"W1A", "W1AW", false, false},
      {"W1AW", "W1AW", true, true},
      {"W1AWX", "W1AW", true, false},  // longer value beginning with it
      {"XW1AW", "W1AW", true, false},
      {"W1A", "W1AW", true, false},
      {"w1aw", "W1AW", false, false},  // the stored value is not folded
      {"w1aw", "W1AW", true, false},
      {"", "", false, true},           // empty address accepts every value
      {"ANY", "", false, true},
      {"", "", true, true},            // a lone "%" gives an empty exact address
      {"ANY", "", true, true},
      {"", "W1AW", false, false},
      {"", "W1AW", true, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(testing::Message() << "value \"" << row.value << "\" address \"" << row.address << "\""
                                    << (row.exact ? " exact" : ""));
    EXPECT_EQ(AddressAccepts(row.value, row.address, row.exact), row.accepts);
  }
}

}  // namespace
}  // namespace tarvex
