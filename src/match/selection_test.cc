// Tests for the selection rules on one message: the accepted-call test over
// the ACCEPT_CALL lists of every search block, the address tests with and
// without the exact flag, and the subject match with its wildcard.

#include "match/selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvex {
namespace {

using Entries = std::vector<std::string>;

// Makes one block per list, in order. No sender in the table below contains NEVER, so an expected
// acceptance can come only from accept_call.
std::vector<SearchBlock> BlocksAccepting(const std::vector<Entries>& lists) {
  std::vector<SearchBlock> blocks;
  for (const Entries& list : lists) {
    SearchBlock block;
    block.accept_call = list;
    block.look_one = {"NEVER"};
    blocks.push_back(block);
  }
  return blocks;
}

// The entry has to lie within the sender, not the other way round: 1AB is found in K1ABCD, but
// K1ABC is not found in K1AB.
TEST(SelectionTest, AcceptedCallIsAnyTestedEntryWithinTheUpperCasedSender) {
  struct Case {
    const char* name;
    const char* sender;
    std::vector<Entries> lists;
    bool accepted;
  };
  // The limit of five counts within each block: in the later-block row W1AW is the sixth entry
  // overall but the fifth of its own list, so it is accepted. The empty-entry row matters because
  // a plain substring search finds an empty string in any text, which would accept every sender.
  const Case kCases[] = {
      {"equal", "K1ABC", {{"K1ABC"}}, true},
      {"within", "K1ABCD", {{"1AB"}}, true},
      {"sender folded to upper case", "k1abc", {{"K1ABC"}}, true},
      {"entry longer than the sender", "K1AB", {{"K1ABC"}}, false},
      {"no entry occurs", "N0CALL", {{"K1ABC", "W1AW"}}, false},
      {"fifth entry tested", "N0CALL", {{"X1", "X2", "X3", "X4", "N0CALL"}}, true},
      {"sixth entry never tested", "N0CALL", {{"X1", "X2", "X3", "X4", "X5", "N0CALL"}}, false},
      {"empty entry skipped", "N0CALL", {{"", "X"}}, false},
      {"found in a later block", "W1AW", {{"K1ABC"}, {}, {"X1", "X2", "X3", "X4", "W1AW"}}, true},
      {"sixth entry of a later block never tested", "W1AW", {{"K1ABC"}, {"X1", "X2", "X3", "X4", "X5", "W1AW"}}, false},
      {"no blocks", "W1AW", {}, false},
      {"empty sender", "", {{"W1AW"}}, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsAcceptedCall(row.sender, BlocksAccepting(row.lists)), row.accepted);
  }
}

// The exact flag replaces containment with equality, and neither form folds case. An empty address
// has to be handled before the equality test, since ANY does not equal "" yet is accepted with the
// flag set. An empty value gets no such treatment: it fails against W1AW either way.
TEST(SelectionTest, AddressTest) {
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
    // The trace adds the flag because the same value and address appear in rows with and without
    // it.
    SCOPED_TRACE(testing::Message() << "value \"" << row.value << "\" address \"" << row.address << "\""
                                    << (row.exact ? " exact" : ""));
    EXPECT_EQ(AddressAccepts(row.value, row.address, row.exact), row.accepts);
  }
}

// The order of the list decides, not the place in the title: {"WORLD", "HELLO"} on HELLO WORLD
// gives WORLD, although HELLO stands first in the title.
TEST(SelectionTest, SubjectMatchIsTheFirstTestedEntryInListOrder) {
  struct Case {
    const char* name;
    const char* title;  // already upper case, as the scan hands it over
    Entries entries;
    // The text of the entry that matched, or nullopt for no match. For {"", "B"} on AB it is B, so
    // an empty entry neither matches nor ends the search.
    std::optional<std::string> match;
  };
  // A result of "*" can arise in two ways: from the wildcard, which must be the whole first entry
  // and matches even an empty title, or from a later star found as a plain character, as in 5*
  // RIG. The entry " *" is never the wildcard, even in first place, and needs both its blank and
  // its star in the title.
  const Case kCases[] = {
      {"within the title", "ANTENNA FOR SALE", {"SALE"}, "SALE"},
      {"none occurs", "ANTENNA FOR SALE", {"WANTED", "SWAP"}, std::nullopt},
      {"no entries", "ANTENNA", {}, std::nullopt},
      {"list order wins over title order", "HELLO WORLD", {"WORLD", "HELLO"}, "WORLD"},
      {"later entry when the first misses", "HELLO WORLD", {"BYE", "HELLO"}, "HELLO"},
      {"fifth entry tested", "HIT", {"A1", "A2", "A3", "A4", "HIT"}, "HIT"},
      {"sixth entry never tested", "HIT", {"A1", "A2", "A3", "A4", "A5", "HIT"}, std::nullopt},
      {"empty entry skipped", "AB", {"", "B"}, "B"},
      {"empty title matches no entry", "", {"A", " "}, std::nullopt},
      {"wildcard as first entry, whatever the title", "", {"*"}, "*"},
      {"wildcard before an entry that occurs", "SALE", {"*", "SALE"}, "*"},
      {"blank before the star is no wildcard", "FOR SALE", {" *"}, std::nullopt},
      {"blank and star as ordinary text", "A * B", {" *"}, " *"},
      {"star as entry 2 is ordinary", "FOR SALE", {"WANTED", "*"}, std::nullopt},
      {"star as entry 2 matches a star", "5* RIG", {"WANTED", "*"}, "*"},
      {"entry blanks must match", "FORSALE", {"FOR SALE"}, std::nullopt},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Comparing the optionals checks both whether there is a match and which entry's text is
    // returned.
    EXPECT_EQ(SubjectMatch(row.title, row.entries), row.match);
  }
}

}  // namespace
}  // namespace tarvex
