// Tests for writing a configuration file anew: the full template for
// hold.001 and the short form for every other file, line for line; the
// last_msg line; the address line written for a key absent at loading; that
// what is written loads back to the same criteria; and the backup of a file
// not in the rewrite's own form.

#include "config/config_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/config_keys.h"
#include "config/config_loader.h"
#include "files/files.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/config_dump.h"
#include "testing/error_of.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

// Every line gets its CR LF, the last one too, as in RenderConfigFile's own join, so an empty
// string in a list stands for one blank line of the file and an empty list for no bytes.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Criteria made by hand, with each value given twice: parsed, and as its stored line. The
// rendering reads only the stored lines, so a line changed here changes the expected texts below,
// while a parsed value alone does not. The number 17 counts where RewriteKeepsBackup renders the
// criteria at their own last-checked number.
ConfigCriteria TwoBlocks() {
  ConfigCriteria c;
  c.last_checked = 17;
  c.left_address = "W1AW";
  c.left_exact = true;
  c.right_address = "NA";
  c.left_address_line = "LEFT_ADDR = W1AW%";
  c.right_address_line = "RIGHT_ADDR = NA";
  SearchBlock first;
  // Stored lines are in upper case and the rendering lowers them whole, quoted words included:
  // "SALE" comes out as "sale". This block has no LOOK_TWO, so its line stays empty, which the
  // tests of absent lists depend on.
  first.lists[kLookOne] = {{"SALE", "WANTED"}, "LOOK_ONE = \"SALE\" \"WANTED\""};
  first.lists[kAcceptCall] = {{"K1ABC"}, "ACCEPT_CALL = \"K1ABC\""};
  SearchBlock second;
  second.lists[kLookOne] = {{"*"}, "LOOK_ONE = \"*\""};
  // The byte C9 lies outside ASCII and must pass through LowerCase unchanged while the T between
  // becomes t. A lowering that followed a locale could alter it.
  second.lists[kLookTwo] = {{"\xC9T\xC9"}, "LOOK_TWO = \"\xC9T\xC9\""};
  c.blocks = {first, second};
  return c;
}

// Same header as TwoBlocks, so that a difference in the rendering comes from the blocks alone.
ConfigCriteria NoBlocks() {
  ConfigCriteria c = TwoBlocks();
  c.blocks.clear();
  return c;
}

// The lines RenderConfigFile adds after either layout. The first is an empty line of its own,
// which comes on top of the empty line a block may already end with. The version must be the one
// the tests pass in.
const std::vector<std::string> kClosing = {"", "end_search", "", "; Tarvex V2.12B"};

// The full template from its first line to the empty line after the last list of the first block.
// The address lines are fixed to those of TwoBlocks; the three lists are parameters, and an empty
// one stands for an absent list, which still keeps its comment. A comment of two lines in the
// table is two entries here, since the rendering splits it at the newline to give each part its CR
// LF.
std::vector<std::string> FullTemplateHead(const std::string& path, const std::string& last_msg,
                                          const std::string& look_one, const std::string& look_two,
                                          const std::string& accept_call) {
  return {
      "; Tarvex configuration " + path,
      "",
      "; Last message checked by this file, reset to wherever you want to start",
      last_msg,
      "",
      "; Left side of @ address, blank will accept all use trailing % for exact match",
      "left_addr = w1aw%",
      "",
      "; Right side of @ address, blank will accept all use trailing % for exact match",
      "right_addr = na",
      "",
      "search",
      "; Subject searches, up to 5, enclose in quotes exactly as wanted spaces etc.",
      "; If any of these are found it will HOLD MSG. Use \"*\" for all",
      look_one,
      "",
      "; Subject searches, up to 5, Any found will HOLD MSG. as above \"*\"",
      look_two,
      "",
      "; Accept anything from these calls up to 5, Overides all criteria",
      "; Put in quotes exactly as you want it to be  \"W1XYZ\" \"W2XYZ\"",
      accept_call,
      "",
  };
}

// The first list is taken by value, so appending leaves the caller's own list as it was and a head
// can be used for a second expectation.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ConfigRewriteTest, WritesTheFullTemplateForHoldOne) {
  const std::vector<std::string> head = FullTemplateHead(
      "TARVEX/hold.001", "last_msg =  1234", "look_one = \"sale\" \"wanted\"", "", "accept_call = \"k1abc\"");
  // Blocks after the first carry no comments. Of the two empty strings at the end, the first is
  // the line of the absent ACCEPT_CALL and the second closes the block; with the one that opens
  // kClosing, three empty lines stand before end_search.
  const std::vector<std::string> second = {"", "search", "look_one = \"*\"", "look_two = \"\xC9t\xC9\"", "", ""};
  EXPECT_EQ(RenderConfigFile("TARVEX/hold.001", "TARVEX/", TwoBlocks(), 1234, "V2.12B"),
            Crlf(Concat(Concat(head, second), kClosing)));
}

TEST(ConfigRewriteTest, FullTemplateWithoutBlocksStillWritesTheFirstBlockEmpty) {
  // Without blocks the template falls back on an empty block, so the search line and the list
  // comments are still there for a sysop to fill in. The path is shown in the letter case it was
  // given.
  const std::vector<std::string> head = FullTemplateHead("TARVEX/HOLD.001", "last_msg =  0", "", "", "");
  EXPECT_EQ(RenderConfigFile("TARVEX/HOLD.001", "TARVEX/", NoBlocks(), 0, "V2.12B"),
            Crlf(Concat(head, kClosing)));
}

TEST(ConfigRewriteTest, WritesTheShortFormForOtherFiles) {
  const std::vector<std::string> head = {
      "; Tarvex configuration TARVEX/hold.002 use hold.001 for setup instructions",
      "last_msg =  0",
      "left_addr = w1aw%",
      "right_addr = na",
  };
  // In the short form an empty line comes before each block and none after it. The empty string at
  // the end of each row is therefore not a separator by nature: in the second block it is the line
  // of the absent ACCEPT_CALL, just as the one in the middle of the first block is the absent
  // LOOK_TWO.
  const std::vector<std::string> blocks = {
      "", "search", "look_one = \"sale\" \"wanted\"", "", "accept_call = \"k1abc\"",
      "", "search", "look_one = \"*\"", "look_two = \"\xC9t\xC9\"", "",
  };
  EXPECT_EQ(RenderConfigFile("TARVEX/hold.002", "TARVEX/", TwoBlocks(), 0, "V2.12B"),
            Crlf(Concat(Concat(head, blocks), kClosing)));
  // Unlike the full template, the short form writes no search line when there are no blocks; the
  // header is followed directly by the closing lines.
  EXPECT_EQ(RenderConfigFile("TARVEX/hold.002", "TARVEX/", NoBlocks(), 0, "V2.12B"),
            Crlf(Concat(head, kClosing)));
}

// A list whose row says it is left out when absent (as a list added to the
// table must, or every file would lose its own form and get a backup): a
// block without it gets no line, and the first block of the full template
// not its comment either; a block with it gets its line where the table
// puts it. The others keep their empty lines.
TEST(ConfigRewriteTest, AListLeftOutWhenAbsentIsWrittenOnlyWhereABlockHasIt) {
  // A copy of the table, so that the changed row is seen by the renderings given this copy and by
  // no other test.
  std::array<ListKey, kListCount> lists;
  std::copy(std::begin(kListKeys), std::end(kListKeys), lists.begin());
  lists[kLookTwo].absent = WhenAbsent::kLeftOut;  // the first of TwoBlocks lacks it, the second has it

  std::vector<std::string> head = FullTemplateHead("TARVEX/hold.001", "last_msg =  1234",
                                                   "look_one = \"sale\" \"wanted\"", "", "accept_call = \"k1abc\"");
  const auto comment =
      std::find(head.begin(), head.end(), "; Subject searches, up to 5, Any found will HOLD MSG. as above \"*\"");
  // Erasing from the end iterator would be undefined, so the test must stop here if the comment's
  // wording in the head no longer matches.
  ASSERT_NE(comment, head.end());
  head.erase(comment, comment + 3);  // the comment, the empty LOOK_TWO line and the empty line after it
  // The same lines as with the unchanged table: a list that has a line is written whatever its row
  // says about absence.
  const std::vector<std::string> second = {"", "search", "look_one = \"*\"", "look_two = \"\xC9t\xC9\"", "", ""};
  EXPECT_EQ(RenderConfigFile("TARVEX/hold.001", "TARVEX/", TwoBlocks(), 1234, "V2.12B", lists),
            Crlf(Concat(Concat(head, second), kClosing)));

  // The first block now goes from look_one straight to accept_call. The second still ends with an
  // empty line, because the row of ACCEPT_CALL was not changed.
  const std::vector<std::string> short_form = {
      "; Tarvex configuration TARVEX/hold.002 use hold.001 for setup instructions",
      "last_msg =  0",
      "left_addr = w1aw%",
      "right_addr = na",
      "", "search", "look_one = \"sale\" \"wanted\"", "accept_call = \"k1abc\"",
      "", "search", "look_one = \"*\"", "look_two = \"\xC9t\xC9\"", "",
  };
  EXPECT_EQ(RenderConfigFile("TARVEX/hold.002", "TARVEX/", TwoBlocks(), 0, "V2.12B", lists),
            Crlf(Concat(short_form, kClosing)));
}

TEST(ConfigRewriteTest, ChoosesTheLayoutByTheFileName) {
  struct Case {
    const char* path;
    const char* program_directory;
    bool full;
  };
  // The path is put in upper case and compared whole with the program directory followed by
  // HOLD.001. So tarvex/Hold.001 matches, hold.0010 does not although it begins alike, and
  // OTHER/hold.001 fails on its directory. The directory itself is compared as given, which is why
  // it stands in upper case here.
  const Case kCases[] = {
      {"TARVEX/hold.001", "TARVEX/", true},
      {"TARVEX/HOLD.001", "TARVEX/", true},
      {"tarvex/Hold.001", "TARVEX/", true},
      {"hold.001", "", true},
      {"TARVEX/hold.002", "TARVEX/", false},
      {"TARVEX/hold.010", "TARVEX/", false},
      {"TARVEX/hold.0010", "TARVEX/", false},
      {"OTHER/hold.001", "TARVEX/", false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.path);
    const std::string text = RenderConfigFile(row.path, row.program_directory, TwoBlocks(), 5, "V2.12B");
    // The CR LF is part of what is compared. Without it the short form's first line, which begins
    // with the same words and path, would pass for the full template's.
    const std::string full_first = "; Tarvex configuration " + std::string(row.path) + "\r\n";
    const std::string short_first = "; Tarvex configuration " + std::string(row.path) +
                                    " use hold.001 for setup instructions\r\n";
    EXPECT_EQ(text.substr(0, (row.full ? full_first : short_first).size()), row.full ? full_first : short_first);
  }
}

TEST(ConfigRewriteTest, LastMsgLineHoldsTwoBlanksBeforeTheDigits) {
  struct Case {
    float number;
    const char* line;
  };
  // One blank ends the text "LAST_MSG = " and the other comes from ValueText, in front of the
  // digits. All three numbers are whole and held exactly by a float, 65535 included, so no
  // rounding shows.
  const Case kCases[] = {
      {0, "last_msg =  0\r\n"},
      {1234, "last_msg =  1234\r\n"},
      {65535, "last_msg =  65535\r\n"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.line);
    const std::string text = RenderConfigFile("TARVEX/hold.002", "TARVEX/", NoBlocks(), row.number, "V2.12B");
    // In the short form the last_msg line is the second, right after the first CR LF; the full
    // template has an empty line and a comment before it.
    const size_t first_end = text.find("\r\n") + 2;
    EXPECT_EQ(text.substr(first_end, std::string(row.line).size()), row.line);
  }
}

// Runs the real loader over text in memory. The reader is given a pointer to the file, so the file
// is declared first and outlives it.
std::optional<ConfigCriteria> LoadText(const std::string& text) {
  StringFile file(text);
  TextReader reader(&file, "hold.001");
  return LoadConfigFile(reader);
}

TEST(ConfigRewriteTest, AbsentAddressKeyIsWrittenWithAnEmptyValue) {
  // LAST_MSG twice completes the header without RIGHT_ADDR; LEFT_ADDR twice
  // without LAST_MSG.
  struct Case {
    const char* name;
    std::string file;
    const char* left;
    const char* right;
  };
  const Case kCases[] = {
      {"right absent", "last_msg = 1\r\nlast_msg = 2\r\nleft_addr = a%\r\nend_search\r\n", "left_addr = a%",
       "right_addr ="},
      {"left absent", "right_addr = b\r\nlast_msg = 1\r\nlast_msg = 2\r\nend_search\r\n", "left_addr =",
       "right_addr = b"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::optional<ConfigCriteria> loaded = LoadText(row.file);
    ASSERT_TRUE(loaded.has_value());
    // Each layout writes its address lines by its own calls, so both are tried.
    for (const char* path : {"TARVEX/hold.001", "TARVEX/hold.002"}) {
      SCOPED_TRACE(path);
      const std::string text = RenderConfigFile(path, "TARVEX/", *loaded, 9, "V2.12B");
      // The line ends on both sides make this a match of a whole line: "left_addr =" is not found
      // inside "left_addr = a%", so an empty value cannot be mistaken for a filled one.
      EXPECT_NE(text.find("\r\n" + std::string(row.left) + "\r\n"), std::string::npos) << text;
      EXPECT_NE(text.find("\r\n" + std::string(row.right) + "\r\n"), std::string::npos) << text;
      const std::optional<ConfigCriteria> reloaded = LoadText(text);
      ASSERT_TRUE(reloaded.has_value()) << text;
      // The parsed values are compared, not the stored lines, since an absent key has now become a
      // written line with an empty value. The meaning must be the same.
      EXPECT_EQ(reloaded->left_address, loaded->left_address);
      EXPECT_EQ(reloaded->left_exact, loaded->left_exact);
      EXPECT_EQ(reloaded->right_address, loaded->right_address);
      EXPECT_EQ(reloaded->right_exact, loaded->right_exact);
      // The number comes from the argument of the rendering, not from either last_msg line of the
      // file loaded.
      EXPECT_EQ(reloaded->last_checked, 9);
    }
  }
}

TEST(ConfigRewriteTest, RenderedFileLoadsBackToTheSameCriteria) {
  // Written as far from the rewrite's form as a user might: mixed letter case, header keys in
  // another order, a list ahead of the first search, accept_call before look_one, a comma between
  // words, a block with nothing in it, and text after end_search. The rendering puts lists in the
  // order of the table, so the text changes while the criteria must not.
  const std::string user_file =
      "; my settings\r\n"
      "Right_Addr = usa%\r\n"
      "last_msg = 100\r\n"
      "left_addr =   W1AW  \r\n"
      "look_one = \"ignored\"\r\n"
      "search\r\n"
      "accept_call = \"k1abc\" \"n0call\"\r\n"
      "last_ext = \"txt\"\r\n"
      "look_one = \"for sale\" \"  *\"\r\n"
      "search\r\n"
      "look_two = \"x\",\"y\"\r\n"
      "search\r\n"
      "end_search\r\n"
      "anything after\r\n";
  std::optional<ConfigCriteria> loaded = LoadText(user_file);
  ASSERT_TRUE(loaded.has_value());
  // Checked before the round trip, since blocks lost in both loadings would compare equal. The
  // third is the empty block, which must survive as well.
  ASSERT_EQ(loaded->blocks.size(), 3u);
  for (const char* path : {"TARVEX/hold.001", "TARVEX/hold.002"}) {
    SCOPED_TRACE(path);
    const std::optional<ConfigCriteria> reloaded = LoadText(RenderConfigFile(path, "TARVEX/", *loaded, 250, "V2.12B"));
    ASSERT_TRUE(reloaded.has_value());
    // The last-checked number, 100 in the file and 250 in the rendering, is the one difference
    // allowed.
    ConfigCriteria expected = *loaded;
    expected.last_checked = 250;
    EXPECT_EQ(DumpCriteria(*reloaded), DumpCriteria(expected));
  }
}

// These tests work on a real directory, so that renames, leftover temporaries and letter case in
// names show as they are. Each Files object is local to a test body and is gone before the file
// system it was built on.
class ConfigRewriteOnDiskTest : public ScratchDirTest {
 protected:
  PosixFileSystem fs_;
};

TEST_F(ConfigRewriteOnDiskTest, ReplacesTheFileAndLeavesNoTemporary) {
  // Rendered at 17, the last-checked number of TwoBlocks, so RewriteKeepsBackup finds the content
  // equal to its own rendering and asks for no backup. At any other number here the outcome would
  // be kRewrittenWithBackup.
  const std::string loaded = RenderConfigFile("TARVEX/hold.001", "TARVEX/", TwoBlocks(), 17, "V2.12B");
  WriteFile("tarvex/hold.001", loaded);
  Files files(fs_);
  // The path says TARVEX while the directory on disk is tarvex: the rewrite must find and replace
  // the existing file, not fail or make a second one.
  EXPECT_EQ(RewriteConfigFile(files, "TARVEX/hold.001", "TARVEX/", TwoBlocks(), 42, "V2.12B", loaded),
            RewriteOutcome::kRewritten);
  EXPECT_EQ(ReadFile("tarvex/hold.001"), RenderConfigFile("TARVEX/hold.001", "TARVEX/", TwoBlocks(), 42, "V2.12B"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir() + "/tarvex")) {
    names.push_back(entry.path().filename().string());
  }
  // One name in the whole directory rules out a temporary, a backup and a second spelling of the
  // file at once.
  EXPECT_EQ(names, std::vector<std::string>{"hold.001"});
}

// A file as a sysop writes it: another spelling of "search" and a
// tab-indented key, both of which the loader passes over.
const std::string kSysopFile =
    "; my notes\r\nlast_msg = 17\r\nleft_addr = w1aw%\r\nright_addr = na\r\nsearch\r\nlook_one = \"SALE\"\r\n"
    "serach\r\nlook_one = \"WANTED\"\r\n\tlook_two = \"CHEAP\"\r\nend_search\r\n";

TEST_F(ConfigRewriteOnDiskTest, AFileNotInItsOwnFormIsKeptAsABackupFirst) {
  // The sysop's file loaded and rendered at its own number, 17. Loading this text again gives the
  // same criteria, so its rendering gives the same bytes, which is the condition for no backup.
  const std::string own_form = [] {
    const std::optional<ConfigCriteria> loaded = LoadText(kSysopFile);
    return RenderConfigFile("TARVEX/hold.001", "TARVEX/", *loaded, loaded->last_checked, "V2.12B");
  }();
  // The note stands after end_search and adds no rule, but the backup is decided by bytes, so it
  // still counts as something to keep.
  const std::string edited_again = kSysopFile + "; a later note\r\n";
  struct Case {
    const char* name;
    std::string content;  // of hold.001, as loaded
    std::map<std::string, std::string> before;  // other files in tarvex/
    std::map<std::string, std::string> after;  // tarvex/ besides hold.001
  };
  // The backup is made under the name hold.001.bak. In the last row that name must resolve to the
  // existing HOLD.001.BAK, which keeps its spelling and takes the new content; a second file
  // beside it would fail the comparison of the directory.
  const Case kCases[] = {
      {"the sysop's file", kSysopFile, {}, {{"hold.001.bak", kSysopFile}}},
      {"in its own form: no backup", own_form, {}, {}},
      {"in its own form: an older backup stays as it is", own_form, {{"hold.001.bak", "older"}},
       {{"hold.001.bak", "older"}}},
      {"edited again: the older backup is replaced", edited_again, {{"hold.001.bak", kSysopFile}},
       {{"hold.001.bak", edited_again}}},
      {"an older backup in another letter case is the one replaced", kSysopFile, {{"HOLD.001.BAK", "older"}},
       {{"HOLD.001.BAK", kSysopFile}}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // A backup left by the row before would otherwise count as one this row wrote.
    ClearScratch();
    MakeDir("tarvex");
    WriteFile("tarvex/hold.001", row.content);
    for (const auto& [name, content] : row.before) WriteFile("tarvex/" + name, content);
    const std::optional<ConfigCriteria> criteria = LoadText(row.content);
    ASSERT_TRUE(criteria.has_value());
    Files files(fs_);
    // The row's content is given both as the file on disk and as the bytes loaded, so the check
    // for a change meanwhile passes and only the backup rule decides the outcome.
    EXPECT_EQ(RewriteConfigFile(files, "TARVEX/hold.001", "TARVEX/", *criteria, 42, "V2.12B", row.content),
              row.content == own_form ? RewriteOutcome::kRewritten : RewriteOutcome::kRewrittenWithBackup);
    EXPECT_EQ(ReadFile("tarvex/hold.001"), RenderConfigFile("TARVEX/hold.001", "TARVEX/", *criteria, 42, "V2.12B"));
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir() + "/tarvex")) {
      const std::string name = entry.path().filename().string();
      // The rewritten file is checked above. Everything else goes into the map, so a leftover
      // temporary fails the test too.
      if (name != "hold.001") after[name] = ReadFile("tarvex/" + name);
    }
    EXPECT_EQ(after, row.after);
  }
}

// The criteria are those of the file as it was loaded: rendering them over
// an edit saved since would put the old rules back. Former fault: the
// sysop's new rules were kept only as the backup, and the next run used the
// old ones.
TEST_F(ConfigRewriteOnDiskTest, AFileChangedSinceItWasLoadedStandsAsItIs) {
  const std::string own_form = [] {
    const std::optional<ConfigCriteria> loaded = LoadText(kSysopFile);
    return RenderConfigFile("TARVEX/hold.001", "TARVEX/", *loaded, loaded->last_checked, "V2.12B");
  }();
  std::string one_byte = kSysopFile;
  // SALE becomes TALE at the same length, so a comparison of sizes would miss the edit.
  one_byte[one_byte.find("SALE")] = 'T';
  struct Case {
    const char* name;
    std::string loaded;
    std::optional<std::string> now;  // nothing: removed
    RewriteOutcome outcome;
  };
  // The comparison is of bytes, not of meaning: own_form loads to the same criteria as kSysopFile
  // and still counts as changed. An emptied file is present with no bytes and so counts as
  // changed, while a missing one has its own outcome.
  const Case kCases[] = {
      {"one byte changed, the length the same", kSysopFile, one_byte, RewriteOutcome::kChangedSinceLoaded},
      {"saved in the rewrite's own form", kSysopFile, own_form, RewriteOutcome::kChangedSinceLoaded},
      {"loaded in its own form, then edited", own_form, kSysopFile, RewriteOutcome::kChangedSinceLoaded},
      {"emptied", kSysopFile, "", RewriteOutcome::kChangedSinceLoaded},
      {"removed: not made again", kSysopFile, std::nullopt, RewriteOutcome::kRemovedSinceLoaded},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ClearScratch();
    MakeDir("tarvex");
    // An older backup is there in every row, since the rewrite must return before it touches the
    // backup: it has to read "older" afterwards.
    WriteFile("tarvex/hold.001.bak", "older");
    if (row.now) WriteFile("tarvex/hold.001", *row.now);
    Files files(fs_);
    EXPECT_EQ(RewriteConfigFile(files, "TARVEX/hold.001", "TARVEX/", *LoadText(row.loaded), 42, "V2.12B", row.loaded),
              row.outcome);
    std::map<std::string, std::string> after;  // nothing written, no temporary left
    for (const auto& entry : std::filesystem::directory_iterator(dir() + "/tarvex")) {
      const std::string name = entry.path().filename().string();
      after[name] = ReadFile("tarvex/" + name);
    }
    std::map<std::string, std::string> expected = {{"hold.001.bak", "older"}};
    if (row.now) expected["hold.001"] = *row.now;
    EXPECT_EQ(after, expected);
  }
}

TEST_F(ConfigRewriteOnDiskTest, ABackupThatCannotBeWrittenFailsTheRewriteAndLeavesTheFileWhole) {
  // A directory in the backup's place cannot be replaced by anyone, root
  // included. (A full disk is in disk_full_test.cc.)
  WriteFile("tarvex/hold.001", kSysopFile);
  MakeDir("tarvex/hold.001.bak");
  Files files(fs_);
  // kSysopFile is not in the rewrite's own form, so a backup is due and is tried first. Its error
  // leaves RewriteConfigFile before the file itself is replaced, which is why the content below is
  // still the sysop's. With a file in its own form no backup would be tried and this path not
  // reached.
  EXPECT_EQ(ErrorOf([&] {
              RewriteConfigFile(files, "TARVEX/hold.001", "TARVEX/", *LoadText(kSysopFile), 42, "V2.12B", kSysopFile);
            }),
            kPathFileAccessError);
  EXPECT_EQ(ReadFile("tarvex/hold.001"), kSysopFile);
  std::set<std::string> names;  // no temporary beside them
  for (const auto& entry : std::filesystem::directory_iterator(dir() + "/tarvex")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"hold.001", "hold.001.bak"}));
}

}  // namespace
}  // namespace tarvex
