// The compiled accepted-call and subject tests give the answers of the plain
// ones (testing/reference_selection.h) on random criteria, titles and senders over a small
// alphabet where entries overlap, repeat and stand beyond the fifth place,
// shorter and longer than four bytes.
#include "match/compiled_selection.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/reference_selection.h"

namespace tarvex {
namespace {

const std::string kAlphabet = "aAbB*\xe9\xc9 ";

std::string RandomText(std::mt19937& rng, size_t max_len) {
  std::string s(rng() % (max_len + 1), ' ');
  for (char& c : s) c = kAlphabet[rng() % kAlphabet.size()];
  return s;
}

std::vector<std::string> RandomList(std::mt19937& rng) {
  std::vector<std::string> list(rng() % 8);
  for (std::string& e : list) {
    // Entries are upper case, as the loader cuts them from upper-cased lines.
    for (char& c : e = RandomText(rng, 6)) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (rng() % 6 == 0) e = "*";
  }
  return list;
}

std::string Show(const std::optional<std::string>& m) { return m ? "[" + *m + "]" : "none"; }
std::string Show(const std::string* m) { return m ? "[" + *m + "]" : "none"; }

TEST(CompiledSelectionTest, AgreesWithThePlainTests) {
  std::mt19937 rng(20261223);
  for (int round = 0; round < 400; ++round) {
    ConfigCriteria criteria;
    criteria.blocks.resize(rng() % 4);
    for (SearchBlock& block : criteria.blocks) {
      for (EntryList& list : block.lists) list.entries = RandomList(rng);
    }
    CompiledSelection selection(criteria);
    for (int t = 0; t < 40; ++t) {
      const std::string title = RandomText(rng, 12);
      SCOPED_TRACE("round " + std::to_string(round) + " title '" + title + "'");
      EXPECT_EQ(selection.IsAccepted(title), IsAcceptedCall(title, criteria.blocks));
      selection.SetTitle(title);
      std::string upper = title;
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      for (size_t b = 0; b < criteria.blocks.size(); ++b) {
        EXPECT_EQ(Show(selection.LookOne(b)), Show(SubjectMatch(upper, criteria.blocks[b].look_one())));
        EXPECT_EQ(Show(selection.LookTwo(b)), Show(SubjectMatch(upper, criteria.blocks[b].look_two())));
      }
    }
  }
}

TEST(CompiledSelectionTest, LongEntriesAndTitles) {
  ConfigCriteria criteria;
  criteria.blocks.resize(1);
  criteria.blocks[0].lists[kLookOne].entries = {"FOR SALE CHEAP", "SALE"};
  criteria.blocks[0].lists[kAcceptCall].entries = {"W1AW"};
  CompiledSelection selection(criteria);
  selection.SetTitle(std::string(120, 'x') + "for sale cheap");
  ASSERT_NE(selection.LookOne(0), nullptr);
  EXPECT_EQ(*selection.LookOne(0), "FOR SALE CHEAP");
  EXPECT_EQ(selection.LookTwo(0), nullptr);
  EXPECT_TRUE(selection.IsAccepted("w1aw-1"));
  EXPECT_FALSE(selection.IsAccepted("W1A"));
}

}  // namespace
}  // namespace tarvex
