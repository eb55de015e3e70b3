// Tests for the table of a directory's names: which entry a lookup without
// case gives, that the shortcut through the listing's order never passes a
// case twin by, and that added and removed entries stay right as it grows.
#include "files/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace tarvex {
namespace {

// The entry found for `name`, "" for none, with "=" in front when exact.
std::string Lookup(const NameTable& table, const std::string& name) {
  bool exact = false;
  const std::string* found = table.Find(name, &exact);
  if (found == nullptr) return "";
  return (exact ? "=" : "") + *found;
}

TEST(NameTableTest, ExactEntryElseTheLowerCaseElseTheFirstInByteOrder) {
  const NameTable table({"data.txt", "Data.txt", "DATA.TXT", "bb1.msg", "Bb2.Msg", "bB2.mSG", "x"});
  struct Case {
    const char* name;
    const char* found;
  };
  const Case kCases[] = {
      {"data.txt", "=data.txt"}, {"Data.txt", "=Data.txt"}, {"dAtA.TxT", "data.txt"},
      {"BB1.MSG", "bb1.msg"},    {"BB2.MSG", "Bb2.Msg"},     {"X", "x"},
      {"bb2.msg", "Bb2.Msg"},    {"BB3.MSG", ""},           {"data.tx", ""},            {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(Lookup(table, c.name), c.found) << c.name;
}

TEST(NameTableTest, LookupsInListingOrderStillSeeCaseTwins) {
  // The neighbour of the last entry found is taken without the table only
  // when no other entry has its letters: here every other one has a twin
  // further on that sorts first.
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back("bB" + std::to_string(i) + ".msg");
  for (int i = 0; i < 50; i += 2) names.push_back("Bb" + std::to_string(i) + ".msg");
  const NameTable table(names);
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 50; ++k) {
      const int i = pass == 0 ? k : 49 - k;
      const std::string n = std::to_string(i);
      EXPECT_EQ(Lookup(table, "BB" + n + ".MSG"), (i % 2 == 0 ? "Bb" : "bB") + n + ".msg");
    }
  }
}

TEST(NameTableTest, AddedAndRemovedEntriesStayRightAsTheTableGrows) {
  NameTable table({"old.txt"});
  for (int i = 0; i < 1000; ++i) table.Add("N" + std::to_string(i) + ".msg");
  table.Add("n7.Msg");  // a twin added after the first of its letters
  EXPECT_EQ(Lookup(table, "N999.MSG"), "N999.msg");
  EXPECT_EQ(Lookup(table, "n8.msg"), "N8.msg");
  EXPECT_EQ(Lookup(table, "N6.MSG"), "N6.msg");
  EXPECT_EQ(Lookup(table, "n7.Msg"), "=n7.Msg");
  EXPECT_EQ(Lookup(table, "N7.MSG"), "N7.msg");

  table.Remove("N7.MSG");  // not this letter case: nothing goes
  EXPECT_EQ(Lookup(table, "N7.MSG"), "N7.msg");
  table.Remove("N7.msg");
  EXPECT_EQ(Lookup(table, "N7.MSG"), "n7.Msg");
  table.Remove("old.txt");
  EXPECT_EQ(Lookup(table, "OLD.TXT"), "");
  EXPECT_EQ(Lookup(table, "N0.MSG"), "N0.msg");
}

// Threads that look names up at once, each with its own place in the
// listing, find what one thread alone finds (the suite's ThreadSanitizer run
// would see them share any state).
TEST(NameTableTest, ThreadsWithTheirOwnPlacesFindWhatOneFinds) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back((i % 3 == 0 ? "Bb" : "bb") + std::to_string(i) + ".msg");
  for (int i = 0; i < 2000; i += 7) names.push_back("BB" + std::to_string(i) + ".MSG");
  const NameTable table(names);
  std::vector<std::string> alone;
  for (int i = 0; i < 2000; ++i) alone.push_back(Lookup(table, "BB" + std::to_string(i) + ".MSG"));
  std::vector<std::vector<std::string>> found(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < found.size(); ++t) {
    threads.emplace_back([&, t] {
      size_t near = NameTable::kNoHint;
      for (int k = 0; k < 2000; ++k) {
        const int i = t % 2 == 0 ? k : 1999 - k;  // half of them the other way
        bool exact = false;
        const std::string* entry = table.Find("BB" + std::to_string(i) + ".MSG", &exact, &near);
        found[t].push_back(entry == nullptr ? "" : (exact ? "=" : "") + *entry);
      }
      if (t % 2 != 0) std::reverse(found[t].begin(), found[t].end());
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::string>& one : found) EXPECT_EQ(one, alone);
}

TEST(NameTableTest, EmptyTableFindsNothing) {
  NameTable table;
  EXPECT_EQ(Lookup(table, "A"), "");
  table.Add("a");
  EXPECT_EQ(Lookup(table, "A"), "a");
}

}  // namespace
}  // namespace tarvex
