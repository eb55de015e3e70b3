// The compiled tests of a block's lists give the answers of the plain ones
// (testing/reference_selection.h) on random criteria and messages over a
// small alphabet where entries overlap, repeat and stand beyond the fifth
// place, shorter and longer than four bytes.
#include "match/compiled_selection.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

#include "rules/text_rules.h"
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

// The places of the entries a list tests, by the plain rules: entries 1 to 5
// that are not empty, none for the wildcard of a list that holds.
std::vector<size_t> TestedPlaces(const std::vector<std::string>& entries, ListRole role) {
  if (role == ListRole::kHolds && !entries.empty() && entries[0] == "*") return {};
  std::vector<size_t> places;
  for (size_t k = 0; k < entries.size() && k < kTestedEntries; ++k) {
    if (!entries[k].empty()) places.push_back(k);
  }
  return places;
}

bool OccursIn(const IndexRecord& message, MessageField field, const std::string& entry) {
  return UpperCase(FieldOf(message, field)).find(entry) != std::string::npos;
}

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
      IndexRecord message;
      message.title = RandomText(rng, 12);
      message.to_call = RandomText(rng, 6);
      message.sender = RandomText(rng, 12);
      SCOPED_TRACE("round " + std::to_string(round) + " title '" + message.title + "' to '" + message.to_call +
                   "' from '" + message.sender + "'");
      const bool accepted = IsAcceptedMessage(message, criteria.blocks);
      EXPECT_EQ(selection.IsAccepted(message), accepted);
      selection.SetMessage(message);
      bool may_hold = false;
      std::vector<CompiledSelection::EntryPlace> accepted_entries;
      for (size_t b = 0; b < criteria.blocks.size(); ++b) {
        for (size_t l = 0; l < kListCount; ++l) {
          SCOPED_TRACE(kListKeys[l].key);
          const ListKey& key = kListKeys[l];
          const std::vector<std::string>& entries = criteria.blocks[b].lists[l].entries;
          const std::vector<size_t> places = TestedPlaces(entries, key.role);
          const std::span<const size_t> tested = selection.TestedEntries(b, l);
          EXPECT_EQ(std::vector<size_t>(tested.begin(), tested.end()), places);
          if (key.role == ListRole::kAccepts) {
            for (size_t k : places) {
              if (OccursIn(message, key.field, entries[k])) accepted_entries.push_back({b, l, k});
            }
            continue;
          }
          EXPECT_EQ(selection.IsWildcard(b, l), !entries.empty() && entries[0] == "*");
          for (size_t k : places) EXPECT_EQ(selection.Occurs(b, l, k), OccursIn(message, key.field, entries[k])) << k;
          const std::optional<std::string> expected = ListMatch(UpperCase(FieldOf(message, key.field)), entries);
          EXPECT_EQ(Show(selection.Match(b, l)), Show(expected));
          may_hold = may_hold || expected.has_value();
        }
      }
      EXPECT_TRUE(selection.AcceptedEntries(message) == accepted_entries);
      EXPECT_EQ(accepted_entries.empty(), !accepted);
      // A message that no list can hold may end the blocks early.
      EXPECT_TRUE(selection.MayHold() || !may_hold);
    }
  }
}

TEST(CompiledSelectionTest, LongEntriesAndTitles) {
  ConfigCriteria criteria;
  criteria.blocks.resize(1);
  criteria.blocks[0].lists[kLookOne].entries = {"FOR SALE CHEAP", "SALE"};
  criteria.blocks[0].lists[kAcceptCall].entries = {"W1AW"};
  CompiledSelection selection(criteria);
  IndexRecord message;
  message.title = std::string(120, 'x') + "for sale cheap";
  selection.SetMessage(message);
  ASSERT_NE(selection.Match(0, kLookOne), nullptr);
  EXPECT_EQ(*selection.Match(0, kLookOne), "FOR SALE CHEAP");
  EXPECT_EQ(selection.Match(0, kLookTwo), nullptr);
  message.sender = "w1aw-1";
  EXPECT_TRUE(selection.IsAccepted(message));
  message.sender = "W1A";
  EXPECT_FALSE(selection.IsAccepted(message));
}

}  // namespace
}  // namespace tarvex
