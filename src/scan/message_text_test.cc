// Tests for searching a message text file: which files can be searched, that
// the last byte is never searched, that the text is read as binary and in
// full whatever its length, and that a word across two pieces of the read is
// found.

#include "scan/message_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/error_of.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

using Words = std::vector<std::string>;

// What a search answered, as text: "unsearchable", "none", or the word's
// list index and position.
std::string Describe(const TextSearchAnswer& answer) {
  // Tested first: an unsearchable answer has no match either and would otherwise read as "none".
  if (!answer.searchable) return "unsearchable";
  if (!answer.match) return "none";
  // The index counts from 0, the position from 1: "spam" in "buy spam!" gives "word 0 at 5".
  return "word " + std::to_string(answer.match->word_index) + " at " + std::to_string(answer.match->position);
}

class MessageTextTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    MakeDir("mail");
  }

  // Each call builds its own searcher and Files, so between searches only buffer_ and the files on
  // disk carry over.
  std::string Search(const Words& words, const std::string& path = "mail/BB1234.MSG") {
    WordSearcher searcher(words);
    Files files(fs_);
    return Describe(SearchMessageText(files, path, searcher, buffer_));
  }

  PosixFileSystem fs_;
  // Reused on purpose: bytes of an earlier text stay in it, and a search must look only at those
  // it has just read.
  std::vector<char> buffer_;
};

TEST_F(MessageTextTest, NamesTheFileAfterTheMessageNumber) {
  // Not empty at the start, to show that the path is replaced rather than appended to.
  std::string path = "left over from an earlier message";
  FormMessageTextPath("D:\\MAIL\\", "1234", &path);
  EXPECT_EQ(path, "D:\\MAIL\\BB1234.MSG");
  FormMessageTextPath("MAIL/", "65535", &path);
  EXPECT_EQ(path, "MAIL/BB65535.MSG");
  // No separator is added: the directory text brings its own, and an empty one leaves a bare file
  // name.
  FormMessageTextPath("", "0", &path);
  EXPECT_EQ(path, "BB0.MSG");
}

TEST_F(MessageTextTest, MissingFileIsCreatedEmptyAndCannotBeSearched) {
  EXPECT_EQ(Search({"spam"}), "unsearchable");
  ASSERT_TRUE(Exists("mail/BB1234.MSG"));
  EXPECT_EQ(ReadFile("mail/BB1234.MSG"), "");
}

TEST_F(MessageTextTest, SearchesAllButTheLastByte) {
  struct Case {
    const char* name;
    std::string text;
    Words words;
    std::string answer;
  };
  // List order beats position in the text: with "spam" listed before "eggs", spam at 10 is
  // reported, not eggs at 1. An empty word is skipped but keeps its index, hence "word 1". The NUL
  // row passes its length, 7, because a plain literal would end at the NUL.
  const Case kCases[] = {
      {"empty file", "", {"x"}, "unsearchable"},
      {"one byte", "x", {"x"}, "unsearchable"},
      {"two bytes: the first is searched", "xy", {"x"}, "word 0 at 1"},
      {"two bytes: the second is not", "xy", {"y"}, "none"},
      {"word ending in the last byte", "buy spam", {"spam"}, "none"},
      {"the same word one byte earlier", "buy spam!", {"spam"}, "word 0 at 5"},
      {"line ends count as bytes", "a\r\nb\r\nspam\r\n", {"spam"}, "word 0 at 7"},
      {"word broken by a line end", "sp\r\nam\r\n", {"spam"}, "none"},
      {"case ignored", "Buy SpAm now", {"spam"}, "word 0 at 5"},
      {"first word in list order wins", "eggs and spam.", {"spam", "eggs"}, "word 0 at 10"},
      {"empty words pass over", "eggs and spam.", {"", "eggs"}, "word 1 at 1"},
      {"empty list", "eggs and spam.", {}, "none"},
      {"Ctrl-Z inside is an ordinary byte", "a\x1A" "spam.", {"spam"}, "word 0 at 3"},
      {"Ctrl-Z first", "\x1A" "spam.", {"\x1A" "sp"}, "word 0 at 1"},
      {"Ctrl-Z as the last byte", "spam.\x1A", {"spam"}, "word 0 at 1"},
      {"NUL bytes searched", std::string("a\0spam.", 7), {"spam"}, "word 0 at 3"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    WriteFile("mail/BB1234.MSG", row.text);
    EXPECT_EQ(Search(row.words), row.answer);
    // The file is opened for writing as well, yet a search must leave its bytes as they were.
    EXPECT_EQ(ReadFile("mail/BB1234.MSG"), row.text);
  }
}

TEST_F(MessageTextTest, SearchesLongTextsInFull) {
  // Has to match kMessageTextPieceSize, or the boundary rows may no longer fall on a boundary.
  constexpr size_t kPiece = 64 * 1024;
  struct Case {
    const char* name;
    size_t length;
    size_t word_at;  // 1-based
    std::string answer;
  };
  // Of 102400 bytes 102399 are searched: a word at 102396 ends on the last of them, one at 102397
  // runs into the unsearched byte. A word at 65535 has two letters in each piece.
  const Case kCases[] = {
      {"past 32767", 100 * 1024, 50001, "word 0 at 50001"},
      {"one byte before the end of a 100 KB text", 100 * 1024, 100 * 1024 - 4, "word 0 at 102396"},
      {"ending in the last byte of a 100 KB text", 100 * 1024, 100 * 1024 - 3, "none"},
      {"across the piece boundary", 3 * kPiece, kPiece - 1, "word 0 at 65535"},
      {"at the start of the second piece", 3 * kPiece, kPiece + 1, "word 0 at 65537"},
      {"across the second piece boundary", 3 * kPiece, 2 * kPiece - 2, "word 0 at 131070"},
      {"file of exactly one piece plus one byte", kPiece + 1, kPiece - 3, "word 0 at 65533"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::string text(row.length, 'x');
    // word_at counts from 1, replace from 0. Four letters replace four, so the length stays as the
    // row gives it.
    text.replace(row.word_at - 1, 4, "SPAM");
    WriteFile("mail/BB1234.MSG", text);
    EXPECT_EQ(Search({"spam"}), row.answer);
  }
}

TEST_F(MessageTextTest, MissingDirectoryIsPathNotFound) {
  // A missing file is created, a missing directory is not: the error raised on opening reaches the
  // caller.
  EXPECT_EQ(ErrorOf([&] { Search({"spam"}, "nowhere/BB1234.MSG"); }), kPathNotFound);
}

}  // namespace
}  // namespace tarvex
