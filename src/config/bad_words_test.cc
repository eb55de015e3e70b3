// Tests for reading BADWORD.LST: items split at commas and line ends, the "%"
// marks taken off each end, quoted words kept as written, empty entries kept
// in their place, the 50-word limit, and a missing file created empty.

#include "config/bad_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "platform/posix_platform.h"
#include "testing/error_of.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

using Words = std::vector<std::string>;

class BadWordListTest : public ScratchDirTest {
 protected:
  // Each call builds its own Files, so no channel stays open from one load to the next. The
  // default is in upper case while the tests write to "tarvex/", so they also rely on names
  // matching regardless of case.
  Words Load(const std::string& program_directory = "TARVEX/") {
    Files files(fs_);
    return LoadBadWordList(files, program_directory);
  }

  PosixFileSystem fs_;
};

// Both ends are included: Numbered(1, 50) gives w1 to w50.
Words Numbered(int from, int to) {
  Words words;
  for (int i = from; i <= to; ++i) words.push_back("w" + std::to_string(i));
  return words;
}

// The last word gets a line end too, which adds no empty entry after it.
std::string Lines(const Words& words) {
  std::string text;
  for (const std::string& w : words) text += w + "\r\n";
  return text;
}

TEST_F(BadWordListTest, ReadsEntriesInFileOrder) {
  struct Case {
    const char* name;
    std::string content;
    Words expected;
  };
  // In the Ctrl-Z row the literal is split because "e" is a hexadecimal digit and would otherwise
  // become part of the escape.
  const Case kCases[] = {
      {"comma and blank between two words", "spam, Eggs\r\n", {"spam", "Eggs"}},
      {"one word a line, no final line end", "spam\r\neggs", {"spam", "eggs"}},
      {"tabs before and blanks after an unquoted word go", "  \tfree money  ,x\r\n", {"free money", "x"}},
      {"% at both ends", "%spam%\r\n", {"spam"}},
      {"% at one end only", "%spam\r\neggs%\r\n", {"spam", "eggs"}},
      {"single % and %% give empty entries", "%\r\n%%\r\n", {"", ""}},
      {"trailing %% loses one", "spam%%\r\n", {"spam%"}},
      {"leading %% loses one", "%%spam\r\n", {"%spam"}},
      {"quoted words keep blanks and commas", "\" free  money \", \"a,b\"\r\n", {" free  money ", "a,b"}},
      {"marks come off a quoted word too", "\"%win %\"\r\n", {"win "}},
      {"a quoted word may span a line end", "\"two\r\nlines\"\r\nx\r\n", {"two\r\nlines", "x"}},
      {"blank lines give empty entries", "spam\r\n\r\n\r\neggs\r\n", {"spam", "", "", "eggs"}},
      {"a trailing comma gives an empty entry", "spam,\r\n", {"spam", ""}},
      {"Ctrl-Z ends the file", "spam\r\n\x1A" "eggs\r\n", {"spam"}},
      {"empty file", "", {}},
      {"60 words give the first 50", Lines(Numbered(1, 60)), Numbered(1, 50)},
      {"empty entries count toward the 50", std::string(49, ',') + "last,more\r\n",
       [] {
         // The 49 commas end 49 empty items, so "last" is the fiftieth and the loop stops before
         // "more".
         Words w(49, "");
         w.push_back("last");
         return w;
       }()},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    WriteFile("tarvex/BADWORD.LST", row.content);
    EXPECT_EQ(Load(), row.expected);
  }
}

// The remaining blanks keep AtEnd false, so one more item is asked for and none is found. A blank
// line that has its line end gives an empty entry instead.
TEST_F(BadWordListTest, LastLineOfBlanksOnlyIsInputPastEnd) {
  WriteFile("tarvex/BADWORD.LST", "spam\r\n   ");
  EXPECT_EQ(ErrorOf([&] { Load(); }), kInputPastEnd);
}

TEST_F(BadWordListTest, MissingFileIsCreatedEmpty) {
  MakeDir("tarvex");
  EXPECT_EQ(Load(), Words{});
  ASSERT_TRUE(Exists("tarvex/BADWORD.LST"));
  // The new file has no bytes at all, not even an end mark.
  EXPECT_EQ(ReadFile("tarvex/BADWORD.LST"), "");
}

// Every load opens the file for appending before reading it, so this guards against that step
// dropping or adding a Ctrl-Z at the end.
TEST_F(BadWordListTest, ExistingFileIsLeftUnchanged) {
  const std::string content = "spam\r\neggs\r\n\x1A";
  WriteFile("tarvex/BADWORD.LST", content);
  EXPECT_EQ(Load(), (Words{"spam", "eggs"}));
  EXPECT_EQ(ReadFile("tarvex/BADWORD.LST"), content);
}

// Opening for appending can create the file but not its directory, and LoadBadWordList lets the
// error through to the caller.
TEST_F(BadWordListTest, MissingProgramDirectoryIsPathNotFound) {
  EXPECT_EQ(ErrorOf([&] { Load("NOWHERE/"); }), kPathNotFound);
}

}  // namespace
}  // namespace tarvex
