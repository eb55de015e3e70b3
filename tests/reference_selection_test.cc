// Tests for the plain selection rules the compiled selection is checked
// against: the accepted-call test over the ACCEPT_CALL lists of every search
// block, and the match of a list that holds, with its wildcard.
#include "testing/reference_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvex {
namespace {

using Entries = std::vector<std::string>;

// Builds one block per inner list, in the same order. An empty inner list still gives a block, one
// with no accepted calls, while an empty outer list gives no blocks at all.
std::vector<SearchBlock> BlocksAccepting(const std::vector<Entries>& lists) {
  std::vector<SearchBlock> blocks;
  for (const Entries& list : lists) {
    SearchBlock block;
    block.lists[kAcceptCall].entries = list;
    // Gives a rejecting row something to catch: the test sets this same text as the title, so a
    // row expecting false would fail if a title match counted as acceptance.
    block.lists[kLookOne].entries = {"NEVER"};
    blocks.push_back(block);
  }
  return blocks;
}

// The entry is sought in the sender, not the reverse: "1AB" occurs in "K1ABCD", but "K1ABC" cannot
// occur in "K1AB". The limit of five entries starts anew in each block: in the "later block" row
// W1AW is the sixth entry overall but the fifth of its own block, so it counts.
TEST(ReferenceSelectionTest, AcceptedCallIsAnyTestedEntryWithinTheUpperCasedSender) {
  struct Case {
    const char* name;
    const char* sender;
    std::vector<Entries> lists;
    bool accepted;
  };
  // The empty-entry row matters because an empty string occurs in every text; a plain substring
  // search without the skip would accept N0CALL there.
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
    IndexRecord message;
    message.sender = row.sender;
    message.title = "NEVER";  // each block's LOOK_ONE entry: a title that matches accepts nothing
    EXPECT_EQ(IsAcceptedMessage(message, BlocksAccepting(row.lists)), row.accepted);
  }
}

TEST(ReferenceSelectionTest, ListMatchIsTheFirstTestedEntryInListOrder) {
  struct Case {
    const char* name;
    const char* title;  // already upper case, as the scan hands it over
    Entries entries;
    // The text of the matching entry, or nullopt when none matches.
    std::optional<std::string> match;
  };
  // A star is a wildcard only when it is the whole first entry. As entry 2 it is literal text, so
  // it misses "FOR SALE" but is found in "5* RIG".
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
    // Comparing optionals fails on a wrong entry as well as on a missing or unexpected match,
    // which is what pins the list order.
    EXPECT_EQ(ListMatch(row.title, row.entries), row.match);
  }
}

}  // namespace
}  // namespace tarvex
