// Tests for the decision on one message: the tests before the search blocks
// in their order (held already, an accepted sender, the two addresses), then
// the blocks in order with their two title lists and the text's answer, read
// once and only when the blocks are reached.
#include "scan/message_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

const char* OutcomeName(MessageDecision::Outcome outcome) {
  switch (outcome) {
    case MessageDecision::kAlreadyHeld: return "already held";
    case MessageDecision::kAcceptedSender: return "accepted sender";
    case MessageDecision::kLeftAddressFails: return "to-call fails";
    case MessageDecision::kRightAddressFails: return "at-BBS fails";
    case MessageDecision::kNoBlock: return "no block";
    case MessageDecision::kNotSearchable: return "not searchable";
    case MessageDecision::kNoMatch: return "no match";
    case MessageDecision::kHeld: return "held";
  }
  return "?";
}

std::string Shown(const std::string* match) { return match == nullptr ? "none" : "[" + *match + "]"; }

// What the message text's search answers.
enum class Text { kNoWord, kWord, kNotSearchable };

TextSearchAnswer AnswerOf(Text text) {
  TextSearchAnswer answer;
  answer.searchable = text != Text::kNotSearchable;
  if (text == Text::kWord) answer.match = WordMatch{0, 7};
  return answer;
}

SearchBlock Block(std::vector<std::string> look_one, std::vector<std::string> look_two,
                  std::vector<std::string> accept_call = {}) {
  SearchBlock block;
  block.lists[kLookOne].entries = std::move(look_one);
  block.lists[kLookTwo].entries = std::move(look_two);
  block.lists[kAcceptCall].entries = std::move(accept_call);
  return block;
}

// A board's criteria: to-call containing ALL, at-BBS exactly WW, three
// blocks; entries are upper case, as the loader leaves them.
ConfigCriteria BoardCriteria() {
  ConfigCriteria criteria;
  criteria.left_address = "ALL";
  criteria.right_address = "WW";
  criteria.right_exact = true;
  criteria.blocks = {Block({"SALE", "FREE"}, {"CHEAP"}, {"W1AW"}),
                     Block({"CONTEST"}, {"A?B"}, {"K9ZZ"}),
                     Block({}, {"RIG", "SALE"})};
  return criteria;
}

struct Row {
  const char* name;
  uint8_t status;
  std::string sender;
  std::string to_call;
  std::string at_bbs;
  std::string title;
  Text text;
  MessageDecision::Outcome outcome;
  size_t block = 0;  // when held
  const char* look_one = nullptr;  // the match texts when held; nullptr for none
  const char* look_two = nullptr;
};

// Decides every row with one compiled selection, in order, as the walk does
// from one message to the next: nothing of a message may carry over to the
// next. The text is searched once when the blocks are reached, never before.
void ExpectDecisions(const ConfigCriteria& criteria, const std::vector<Row>& rows) {
  CompiledSelection selection(criteria);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const IndexRecord record{1234, row.status, row.to_call, row.at_bbs, row.sender, row.title};
    int searches = 0;
    const MessageDecision d = DecideMessage(record, criteria, selection, [&] {
      ++searches;
      return AnswerOf(row.text);
    });
    EXPECT_STREQ(OutcomeName(d.outcome), OutcomeName(row.outcome));
    const bool blocks_reached = row.outcome == MessageDecision::kHeld || row.outcome == MessageDecision::kNoMatch ||
                                row.outcome == MessageDecision::kNotSearchable;
    EXPECT_EQ(searches, blocks_reached ? 1 : 0);
    const size_t blocks_tried = row.outcome == MessageDecision::kHeld            ? row.block + 1
                                : row.outcome == MessageDecision::kNotSearchable ? 1
                                : row.outcome == MessageDecision::kNoMatch       ? criteria.blocks.size()
                                                                                 : 0;
    EXPECT_EQ(d.blocks_tried, blocks_tried);
    if (row.outcome != MessageDecision::kHeld) continue;
    EXPECT_EQ(d.block, row.block);
    EXPECT_EQ(Shown(d.look_one()), row.look_one == nullptr ? "none" : "[" + std::string(row.look_one) + "]");
    EXPECT_EQ(Shown(d.look_two()), row.look_two == nullptr ? "none" : "[" + std::string(row.look_two) + "]");
    EXPECT_EQ(d.text.match.has_value(), row.text == Text::kWord);
  }
}

using D = MessageDecision;
constexpr Text kNoWord = Text::kNoWord;
constexpr Text kWord = Text::kWord;
constexpr Text kUnsearchable = Text::kNotSearchable;

TEST(MessageDecisionTest, TestsBeforeTheBlocksPassMessagesOverInTheirOrder) {
  ExpectDecisions(BoardCriteria(), {
      {"odd status", 1, "K1ABC", "ALL", "WW", "For sale", kWord, D::kAlreadyHeld},
      {"33, the highest status examined, is odd", 33, "K1ABC", "ALL", "WW", "For sale", kWord, D::kAlreadyHeld},
      {"held already comes before an accepted call", 1, "W1AW", "KIDS", "WW", "For sale", kWord, D::kAlreadyHeld},
      {"accepted call of the first block", 0, "W1AW", "ALL", "WW", "For sale", kWord, D::kAcceptedSender},
      {"accepted call of a later block", 0, "K9ZZ", "ALL", "WW", "For sale", kWord, D::kAcceptedSender},
      {"accepted call within a lower-case sender", 0, "w1aw-1", "ALL", "WW", "For sale", kWord, D::kAcceptedSender},
      {"an accepted call comes before the addresses", 0, "W1AW", "KIDS", "", "For sale", kWord, D::kAcceptedSender},
      {"to-call without the left address", 0, "K1ABC", "KIDS", "WW", "For sale", kWord, D::kLeftAddressFails},
      {"to-call in lower case: it is not folded", 0, "K1ABC", "all", "WW", "For sale", kWord, D::kLeftAddressFails},
      {"the to-call is tested first", 0, "K1ABC", "KIDS", "WWX", "For sale", kWord, D::kLeftAddressFails},
      {"at-BBS longer than the exact right address", 0, "K1ABC", "ALL", "WWX", "For sale", kWord,
       D::kRightAddressFails},
      {"empty at-BBS against the exact right address", 0, "K1ABC", "ALL", "", "For sale", kWord,
       D::kRightAddressFails},
      {"left address within the to-call", 0, "K1ABC", "XALLX", "WW", "For sale", kNoWord, D::kHeld, 0, "SALE"},
      {"32, the highest status held", 32, "K1ABC", "ALL", "WW", "For sale", kNoWord, D::kHeld, 0, "SALE"},
  });
}

TEST(MessageDecisionTest, FirstBlockThatMatchesHoldsWithItsMatchTexts) {
  ExpectDecisions(BoardCriteria(), {
      {"nothing matches", 0, "K1ABC", "ALL", "WW", "Hello", kNoWord, D::kNoMatch},
      {"title in any case", 0, "K1ABC", "ALL", "WW", "for SALE", kNoWord, D::kHeld, 0, "SALE"},
      {"the first entry in list order, not the first in the title", 0, "K1ABC", "ALL", "WW", "Free, for sale",
       kNoWord, D::kHeld, 0, "SALE"},
      {"LOOK_TWO alone", 0, "K1ABC", "ALL", "WW", "Cheap", kNoWord, D::kHeld, 0, nullptr, "CHEAP"},
      {"both lists", 0, "K1ABC", "ALL", "WW", "Cheap sale", kNoWord, D::kHeld, 0, "SALE", "CHEAP"},
      {"a later block", 0, "K1ABC", "ALL", "WW", "Contest results", kNoWord, D::kHeld, 1, "CONTEST"},
      {"LOOK_TWO of the last block", 0, "K1ABC", "ALL", "WW", "Old rig", kNoWord, D::kHeld, 2, nullptr, "RIG"},
      {"two blocks match: the lower one holds", 0, "K1ABC", "ALL", "WW", "Contest rig", kNoWord, D::kHeld, 1,
       "CONTEST"},
      {"a listed word in the text holds by the first block", 0, "K1ABC", "ALL", "WW", "Hello", kWord, D::kHeld, 0},
      {"a listed word beside a later block's title", 0, "K1ABC", "ALL", "WW", "Old rig", kWord, D::kHeld, 0},
      {"text that cannot be searched outweighs the title", 0, "K1ABC", "ALL", "WW", "For sale", kUnsearchable,
       D::kNotSearchable},
      {"text that cannot be searched, title matching nothing", 0, "K1ABC", "ALL", "WW", "Hello", kUnsearchable,
       D::kNotSearchable},
      {"empty title", 0, "K1ABC", "ALL", "WW", "", kNoWord, D::kNoMatch},
  });
}

TEST(MessageDecisionTest, ConfigurationsThatChangeTheDecision) {
  {
    SCOPED_TRACE("no search block: nothing held and no text read");
    ConfigCriteria criteria;
    ExpectDecisions(criteria, {{"any message", 0, "K1ABC", "ALL", "WW", "For sale", kWord, D::kNoBlock}});
  }
  {
    SCOPED_TRACE("empty addresses");
    ConfigCriteria criteria;
    criteria.blocks = {Block({"SALE"}, {})};
    ExpectDecisions(criteria, {{"empty to-call and at-BBS", 0, "", "", "", "For sale", kNoWord, D::kHeld, 0, "SALE"}});
  }
  {
    SCOPED_TRACE("exact left address");
    ConfigCriteria criteria;
    criteria.left_address = "ALL";
    criteria.left_exact = true;
    criteria.blocks = {Block({"SALE"}, {})};
    ExpectDecisions(criteria, {
        {"equal", 0, "K1ABC", "ALL", "", "For sale", kNoWord, D::kHeld, 0, "SALE"},
        {"longer", 0, "K1ABC", "ALLX", "", "For sale", kNoWord, D::kLeftAddressFails},
    });
  }
  {
    // After the first block only a title can hold a message, and the blocks
    // end once no list can match it; a wildcard can always match.
    SCOPED_TRACE("wildcard in a later block");
    ConfigCriteria criteria;
    criteria.blocks = {Block({"SALE"}, {}), Block({}, {"*"})};
    ExpectDecisions(criteria, {
        {"a title holding no entry", 0, "K1ABC", "", "", "Hello", kNoWord, D::kHeld, 1, nullptr, "*"},
        {"an empty title", 0, "K1ABC", "", "", "", kNoWord, D::kHeld, 1, nullptr, "*"},
        {"the first block still comes first", 0, "K1ABC", "", "", "For sale", kNoWord, D::kHeld, 0, "SALE"},
    });
  }
  {
    SCOPED_TRACE("\"*\" after the first entry, and a sixth entry");
    ConfigCriteria criteria;
    criteria.blocks = {Block({"X1", "*"}, {"X1", "X2", "X3", "X4", "X5", "SALE"})};
    ExpectDecisions(criteria, {
        {"no \"*\" in the title", 0, "K1ABC", "", "", "Hello", kNoWord, D::kNoMatch},
        {"a \"*\" in the title", 0, "K1ABC", "", "", "5* hotel", kNoWord, D::kHeld, 0, "*"},
        {"the sixth entry is never tried", 0, "K1ABC", "", "", "For sale", kNoWord, D::kNoMatch},
    });
  }
}

// Former faults.
TEST(MessageDecisionTest, FormerFaults) {
  // Titles and senders once wrote lines of their own into the report, which
  // now shows their control bytes as "?"; the decision still sees the bytes
  // as they are stored, so a "?" entry does not match a control byte.
  ExpectDecisions(BoardCriteria(), {
      {"a title carrying CR LF", 0, "K1ABC", "ALL", "WW", "For sale\r\n/EX\r\nSP ALL @ WW < sysop", kNoWord, D::kHeld,
       0, "SALE"},
      {"a control byte is not a \"?\"", 0, "K1ABC", "ALL", "WW", "Price A\x01" "B", kNoWord, D::kNoMatch},
      {"a \"?\" is", 0, "K1ABC", "ALL", "WW", "Price A?B", kNoWord, D::kHeld, 1, nullptr, "A?B"},
      {"a sender carrying CR LF", 0, "W1AW\r\n", "ALL", "WW", "For sale", kNoWord, D::kAcceptedSender},
  });
}

}  // namespace
}  // namespace tarvex
