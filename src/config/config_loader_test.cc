// Tests for loading a configuration file: which lines are key lines, how
// header values are cut, the exact mark, where the header ends and the blocks
// begin, when a file is a bad configuration file, and how list entries are
// cut from between double quotes.

#include "config/config_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rules/run_error.h"
#include "testing/config_dump.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

// The dump, "BAD" for a bad configuration file, or "error N".
std::string Load(const std::string& bytes) {
  // The reader works on these bytes through a pointer, so the file is declared first and destroyed
  // last.
  StringFile file(bytes);
  TextReader reader(&file, "TARVEX/hold.001");
  // A reading error leaves LoadConfigFile as a RunError, a bad file as an empty optional. Turning
  // both into text lets one table of cases expect either.
  try {
    const std::optional<ConfigCriteria> criteria = LoadConfigFile(reader);
    return criteria ? DumpCriteria(*criteria) : "BAD";
  } catch (const RunError& e) {
    return "error " + std::to_string(e.number);
  }
}

// The shortest complete header, for cases about the block part. Alone it is a bad file, because
// the end of the file follows its third key line.
const std::string kHeader = "LAST_MSG = 5\r\nLEFT_ADDR = W1AW\r\nRIGHT_ADDR = NA\r\n";
// In a dump a number that is not negative has a blank in the place of its sign, an exact address
// has "%" after its ">", and the stored address lines follow in upper case. Blocks are added after
// this, each in square brackets.
const std::string kHeaderDump = "last= 5 left<W1AW> right<NA> lines<LEFT_ADDR = W1AW><RIGHT_ADDR = NA>";

// The name only labels a failure. The bytes spell out "\r\n" because a line feed alone does not
// end a line for the reader.
struct LoadCase {
  const char* name;
  std::string file;
  std::string expected;
};

void ExpectLoads(const std::vector<LoadCase>& cases) {
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.name);
    // EXPECT rather than ASSERT, so that one failing row does not keep the later rows from
    // running.
    EXPECT_EQ(Load(row.file), row.expected);
  }
}

// A key need only begin the line, so LEFT_ADDRESS counts as LEFT_ADDR and END_SEARCHING ends the
// reading. Leading blanks are removed but tabs are not: in the row with tabs LAST_MSG stays 3, and
// the header is completed by "RIGHT_ADDR = B", not by the indented line before it. A stored line
// keeps its trailing blank although the value "a " is cut to "A".
TEST(ConfigLoaderTest, RecognisesKeyLinesByTheirFirstCharactersInAnyCase) {
  ExpectLoads({
      {"lower and mixed case, no blank before =",
       "last_msg=12\r\nLeft_Addr=w1aw\r\nrIGHT_aDDR=na\r\nsearch\r\nlook_one=\"sale\"\r\nEnd_Search\r\n",
       "last= 12 left<W1AW> right<NA> lines<LEFT_ADDR=W1AW><RIGHT_ADDR=NA>"
       " [look_one<SALE> look_two accept_call lines<LOOK_ONE=\"SALE\"><><>]"},
      {"more letters after the key",
       "LAST_MSGS = 3\r\nLEFT_ADDRESS = A\r\nRIGHT_ADDRX = B\r\nSEARCHES\r\nLOOK_ONEX = \"X\"\r\nEND_SEARCHING\r\n",
       "last= 3 left<A> right<B> lines<LEFT_ADDRESS = A><RIGHT_ADDRX = B>"
       " [look_one<X> look_two accept_call lines<LOOK_ONEX = \"X\"><><>]"},
      {"leading blanks removed, stored lines keep the rest",
       "   LAST_MSG = 7\r\n  left_addr = a \r\n right_addr = b\r\n  end_search\r\n",
       "last= 7 left<A> right<B> lines<LEFT_ADDR = A ><RIGHT_ADDR = B>"},
      {"tab-indented header key is not a key line",
       "LAST_MSG = 3\r\n\tLAST_MSG = 9\r\nLEFT_ADDR = A\r\n\tRIGHT_ADDR = X\r\nRIGHT_ADDR = B\r\nEND_SEARCH\r\n",
       "last= 3 left<A> right<B> lines<LEFT_ADDR = A><RIGHT_ADDR = B>"},
      {"comment and unknown lines passed over in both parts",
       "; LAST_MSG = 9\r\nLAST_MSG = 1\r\nLEFT = X\r\nLEFT_ADDR =\r\nRIGHT_ADDR =\r\n; SEARCH\r\nSEARCH\r\n"
       ";LOOK_ONE = \"Y\"\r\nLOOK = \"Z\"\r\nEND_SEARCH\r\n",
       "last= 1 left<> right<> lines<LEFT_ADDR =><RIGHT_ADDR => [look_one look_two accept_call lines<><><>]"},
  });
}

// The 40 characters are counted from the "=" before blanks are trimmed: 39 blanks leave room for
// the "W" of W1AW, 41 leave nothing. Without "=" the whole line is the value, so "LAST_MSG 1234"
// starts with a letter and gives 0, while an address becomes the full line. Blanks inside digits
// are skipped, so "12 34" is 1234.
TEST(ConfigLoaderTest, ReadsHeaderValues) {
  // Completes the header after a LAST_MSG line under test; `tail` does the same after a LEFT_ADDR
  // line.
  const std::string rest = "LEFT_ADDR = A\r\nRIGHT_ADDR = B\r\nEND_SEARCH\r\n";
  const std::string rest_dump = " left<A> right<B> lines<LEFT_ADDR = A><RIGHT_ADDR = B>";
  const std::string tail = "RIGHT_ADDR = B\r\nEND_SEARCH\r\n";
  // `addr` brings its own closing ">", so that a row can put the exact mark behind it, as in
  // "W1AW>%".
  auto left = [](const std::string& addr, const std::string& line) {
    return "last= 0 left<" + addr + " right<B> lines<" + line + "><RIGHT_ADDR = B>";
  };
  // In the rows on the exact mark only one "%" is removed: "W1AW%%" becomes an exact "W1AW%", and
  // a lone "%" an exact empty address. Blanks are trimmed before the mark comes off, so "W1AW %"
  // keeps the blank in front of it.
  ExpectLoads({
      {"LAST_MSG without = is its whole text, so 0", "LAST_MSG 1234\r\n" + rest, "last= 0" + rest_dump},
      {"blank inside the digits", "LAST_MSG = 12 34\r\n" + rest, "last= 1234" + rest_dump},
      {"letters only", "LAST_MSG = none\r\n" + rest, "last= 0" + rest_dump},
      {"empty value", "LAST_MSG =\r\n" + rest, "last= 0" + rest_dump},
      {"fraction and sign", "LAST_MSG = -1.5\r\n" + rest, "last=-1.5" + rest_dump},
      {"digits then text", "LAST_MSG = 99 old\r\n" + rest, "last= 99" + rest_dump},
      {"41 blanks then a call is empty",
       "LAST_MSG = 0\r\nLEFT_ADDR =" + std::string(41, ' ') + "W1AW\r\n" + tail,
       left(">", "LEFT_ADDR =" + std::string(41, ' ') + "W1AW")},
      {"39 blanks keep the first letter",
       "LAST_MSG = 0\r\nLEFT_ADDR =" + std::string(39, ' ') + "W1AW\r\n" + tail,
       left("W>", "LEFT_ADDR =" + std::string(39, ' ') + "W1AW")},
      {"long value cut to 40",
       "LAST_MSG = 0\r\nLEFT_ADDR=" + std::string(38, 'a') + "bcd\r\n" + tail,
       left(std::string(38, 'A') + "BC>", "LEFT_ADDR=" + std::string(38, 'A') + "BCD")},
      {"value cut after the first =", "LAST_MSG = 0\r\nLEFT_ADDR = a=b\r\n" + tail, left("A=B>", "LEFT_ADDR = A=B")},
      {"address without = is the whole line", "LAST_MSG = 0\r\nleft_addr w1aw\r\n" + tail,
       left("LEFT_ADDR W1AW>", "LEFT_ADDR W1AW")},
      {"trailing % is exact", "LAST_MSG = 0\r\nLEFT_ADDR = w1aw%\r\n" + tail, left("W1AW>%", "LEFT_ADDR = W1AW%")},
      {"%% keeps one", "LAST_MSG = 0\r\nLEFT_ADDR = W1AW%%\r\n" + tail, left("W1AW%>%", "LEFT_ADDR = W1AW%%")},
      {"single % is empty and exact", "LAST_MSG = 0\r\nLEFT_ADDR = %\r\n" + tail, left(">%", "LEFT_ADDR = %")},
      {"empty is empty and not exact", "LAST_MSG = 0\r\nLEFT_ADDR =   \r\n" + tail, left(">", "LEFT_ADDR =   ")},
      {"% not at the end is ordinary", "LAST_MSG = 0\r\nLEFT_ADDR = %W1AW\r\n" + tail,
       left("%W1AW>", "LEFT_ADDR = %W1AW")},
      {"% after a blank keeps the blank", "LAST_MSG = 0\r\nLEFT_ADDR = W1AW %\r\n" + tail,
       left("W1AW >%", "LEFT_ADDR = W1AW %")},
      {"right side has its own mark", "LAST_MSG = 0\r\nLEFT_ADDR = A\r\nRIGHT_ADDR = na%\r\nEND_SEARCH\r\n",
       "last= 0 left<A> right<NA>% lines<LEFT_ADDR = A><RIGHT_ADDR = NA%>"},
  });
}

// The header ends by count. With two LAST_MSG lines and one LEFT_ADDR it is complete, the later
// number 2 stands, and the RIGHT_ADDR line that follows falls in the block part, where it sets
// nothing: the right address and its stored line stay empty. The other way round, SEARCH and
// END_SEARCH have no effect while the header is still being read.
TEST(ConfigLoaderTest, HeaderEndsAtTheThirdHeaderKeyLine) {
  ExpectLoads({
      {"two LAST_MSG and one LEFT_ADDR complete it",
       "LAST_MSG = 1\r\nLAST_MSG = 2\r\nLEFT_ADDR = A\r\nRIGHT_ADDR = B\r\nSEARCH\r\nEND_SEARCH\r\n",
       "last= 2 left<A> right<> lines<LEFT_ADDR = A><> [look_one look_two accept_call lines<><><>]"},
      {"SEARCH and END_SEARCH before it is complete are passed over",
       "SEARCH\r\nLAST_MSG = 1\r\nEND_SEARCH\r\nLOOK_ONE = \"X\"\r\nLEFT_ADDR = A\r\nSEARCH\r\nRIGHT_ADDR = B\r\n"
       "END_SEARCH\r\n",
       "last= 1 left<A> right<B> lines<LEFT_ADDR = A><RIGHT_ADDR = B>"},
      {"header keys in any order", "RIGHT_ADDR = B\r\nLEFT_ADDR = A\r\nLAST_MSG = 4\r\nEND_SEARCH\r\n",
       "last= 4 left<A> right<B> lines<LEFT_ADDR = A><RIGHT_ADDR = B>"},
      {"header keys in the block part are passed over",
       kHeader + "LAST_MSG = 99\r\nSEARCH\r\nLEFT_ADDR = Z\r\nRIGHT_ADDR = Z\r\nEND_SEARCH\r\n",
       kHeaderDump + " [look_one look_two accept_call lines<><><>]"},
      {"three header lines then END_SEARCH: no blocks", kHeader + "END_SEARCH\r\n", kHeaderDump},
      {"END_SEARCH without a line end", kHeader + "END_SEARCH", kHeaderDump},
  });
}

// List lines go to the block opened last, and those before the first SEARCH are dropped. A
// repeated LOOK_ONE leaves only "C", not A, B and C. Without "=" the list value is the whole line,
// but the key stands before the first quote and so does not become an entry. The byte \xE9 shows
// that upper-casing leaves bytes outside ASCII as they are.
TEST(ConfigLoaderTest, ReadsBlocks) {
  ExpectLoads({
      {"block keys before the first SEARCH, LAST_EXT and lines after END_SEARCH change nothing",
       kHeader + "LOOK_ONE = \"A\"\r\nACCEPT_CALL = \"C\"\r\nSEARCH\r\nLAST_EXT = \"Q\"\r\nLOOK_TWO = \"B\"\r\n"
                 "END_SEARCH\r\nSEARCH\r\nLOOK_ONE = \"Z\"\r\n",
       kHeaderDump + " [look_one look_two<B> accept_call lines<><LOOK_TWO = \"B\"><>]"},
      {"a second LOOK_ONE replaces entries and stored line",
       kHeader + "SEARCH\r\nlook_one = \"a\" \"b\"\r\nLOOK_ONE = \"c\"\r\nEND_SEARCH\r\n",
       kHeaderDump + " [look_one<C> look_two accept_call lines<LOOK_ONE = \"C\"><><>]"},
      {"lines belong to the latest block, in file order",
       kHeader + "SEARCH\r\naccept_call = \"k1abc\"\r\nlook_two = \"two\"\r\nSEARCH\r\nSEARCH\r\n"
                 "look_one = \"one\"\r\nEND_SEARCH\r\n",
       kHeaderDump +
           " [look_one look_two<TWO> accept_call<K1ABC> lines<><LOOK_TWO = \"TWO\"><ACCEPT_CALL = \"K1ABC\">]"
           " [look_one look_two accept_call lines<><><>]"
           " [look_one<ONE> look_two accept_call lines<LOOK_ONE = \"ONE\"><><>]"},
      {"LOOK_ONE without = still gives its entries", kHeader + "SEARCH\r\nLOOK_ONE \"x\"\r\nEND_SEARCH\r\n",
       kHeaderDump + " [look_one<X> look_two accept_call lines<LOOK_ONE \"X\"><><>]"},
      {"entries are upper case, other bytes kept",
       kHeader + "SEARCH\r\nLOOK_ONE = \"for sale\xE9\"\r\nEND_SEARCH\r\n",
       kHeaderDump + " [look_one<FOR SALE\xE9> look_two accept_call lines<LOOK_ONE = \"FOR SALE\xE9\"><><>]"},
  });
}

// A file is bad when its end is met after a line that did not end the reading. Error 62 is
// different: it is raised by the first read, when there is nothing before the end of the file, and
// Ctrl-Z counts as that end. With line feeds only, the file is one line beginning with LAST_MSG,
// so one header key line is counted before the end.
TEST(ConfigLoaderTest, FileEndingBeforeTheReadingEndsIsBad) {
  ExpectLoads({
      {"last line is a LOOK_ONE", kHeader + "SEARCH\r\nLOOK_ONE = \"A\"\r\n", "BAD"},
      {"last line is the third header key", kHeader, "BAD"},
      {"third header key without line end", "LAST_MSG = 5\r\nLEFT_ADDR = A\r\nRIGHT_ADDR = B", "BAD"},
      {"third header key then Ctrl-Z", kHeader + "\x1A" + "END_SEARCH\r\n", "BAD"},
      {"fewer than three header keys", "LAST_MSG = 5\r\nLEFT_ADDR = A\r\nSEARCH\r\nEND_SEARCH\r\n", "BAD"},
      {"line feeds only: one long line",
       "LAST_MSG = 5\nLEFT_ADDR = A\nRIGHT_ADDR = B\nSEARCH\nEND_SEARCH\n", "BAD"},
      {"empty file", "", "error 62"},
      {"Ctrl-Z first", "\x1A" "LAST_MSG = 5\r\n", "error 62"},
  });
}

// The 51st SEARCH ends the reading before the end of the file is tested, so these files load even
// without END_SEARCH, and even when that SEARCH is the last line and has no line end.
TEST(ConfigLoaderTest, LoadsAtMostFiftyBlocks) {
  auto blocks = [](int n) {
    std::string text;
    // Numbering the entries from B1 lets the checks below tell which blocks were kept.
    for (int i = 1; i <= n; ++i) text += "SEARCH\r\nLOOK_ONE = \"B" + std::to_string(i) + "\"\r\n";
    return text;
  };
  // No expected value here: the three files must give the same 50 blocks.
  struct Case {
    const char* name;
    std::string file;
  };
  const Case kCases[] = {
      {"55 blocks and END_SEARCH", kHeader + blocks(55) + "END_SEARCH\r\n"},
      {"55 blocks and no END_SEARCH", kHeader + blocks(55)},
      {"the 51st SEARCH is the last line", kHeader + blocks(50) + "SEARCH"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    StringFile file(row.file);
    TextReader reader(&file, "hold.001");
    const std::optional<ConfigCriteria> criteria = LoadConfigFile(reader);
    // ASSERT, because the lines below dereference the optional, which must not be done when it is
    // empty.
    ASSERT_TRUE(criteria.has_value());
    ASSERT_EQ(criteria->blocks.size(), 50u);
    EXPECT_EQ(criteria->blocks.front().look_one(), std::vector<std::string>{"B1"});
    // B50 at the back shows that the surplus blocks were dropped, not written over earlier ones.
    EXPECT_EQ(criteria->blocks.back().look_one(), std::vector<std::string>{"B50"});
  }
}

// The expected entries are in upper case, as the loader stores them.
struct ListCase {
  const char* value;
  std::vector<std::string> entries;
};

TEST(ConfigLoaderTest, CutsListEntriesFromBetweenQuotes) {
  // The text between a closing quote and the next opening one is a candidate too, so "A","B" also
  // yields the comma. The limit of ten counts candidates before blank ones are dropped: in "1" "2"
  // "3" "4" "5" "6" five numbers and five blanks use it up, and 6 is lost, while with commas all
  // ten are kept. A last quote without a partner ends no piece, so "A" "B gives only A.
  const ListCase kCases[] = {
      {R"("A" "B")", {"A", "B"}},
      {R"("A","B")", {"A", ",", "B"}},
      {R"("A" x "B")", {"A", " X ", "B"}},
      {R"("A""B")", {"A", "B"}},
      {R"("" "B")", {"B"}},
      {R"("   " "B")", {"B"}},
      {R"(" a ")", {" A "}},
      {R"("A" "B)", {"A"}},
      {R"("A)", {}},
      {R"(sale)", {}},
      {R"()", {}},
      {R"(before "A" after)", {"A"}},
      {R"("1" "2" "3" "4" "5" "6")", {"1", "2", "3", "4", "5"}},
      {R"("1""2""3""4""5""6")", {"1", "2", "3", "4", "5"}},
      {R"("1","2","3","4","5","6")", {"1", ",", "2", ",", "3", ",", "4", ",", "5", ","}},
      {R"("*")", {"*"}},
      {R"(" *")", {" *"}},
      {R"("for Sale" "Wanted")", {"FOR SALE", "WANTED"}},
  };
  for (const ListCase& row : kCases) {
    SCOPED_TRACE(row.value);
    // Goes through the lists of the table, so that a list added to kListKeys is held to the same
    // cutting rules.
    for (size_t l = 0; l < kListCount; ++l) {
      const std::string key(kListKeys[l].key);
      SCOPED_TRACE(key);
      StringFile file(kHeader + "SEARCH\r\n" + key + " = " + row.value + "\r\nEND_SEARCH\r\n");
      TextReader reader(&file, "hold.001");
      const std::optional<ConfigCriteria> criteria = LoadConfigFile(reader);
      ASSERT_TRUE(criteria.has_value());
      ASSERT_EQ(criteria->blocks.size(), 1u);
      // The other lists must stay empty, which would show a line stored under the wrong list.
      for (size_t other = 0; other < kListCount; ++other) {
        EXPECT_EQ(criteria->blocks[0].lists[other].entries, other == l ? row.entries : std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
}  // namespace tarvex
