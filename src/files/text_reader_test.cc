// Tests for sequential text reading: where a line ends, what the end-of-file
// test sees, the item rules for quoted and unquoted items, and the error 62
// each read raises at the end, also across the reader's buffer.
#include "files/text_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rules/run_error.h"
#include "testing/error_of.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;

constexpr size_t kBuffer = 64 * 1024;  // the reader's buffer size

// A reader over bytes held in memory.
class Reader {
 public:
  explicit Reader(std::string bytes) : file_(std::move(bytes)), reader_(&file_, "TEST.TXT") {}
  TextReader& operator*() { return reader_; }
  TextReader* operator->() { return &reader_; }

 private:
  StringFile file_;
  TextReader reader_;
};

std::string Show(const std::string& bytes) {
  return bytes.size() > 40 ? "(" + std::to_string(bytes.size()) + " bytes)" : testing::PrintToString(bytes);
}

TEST(TextReaderTest, ReadLineAndAtEndFollowTheLineRules) {
  struct Case {
    std::string bytes;
    Texts lines;  // read while the end-of-file test is false
  };
  const Case kCases[] = {
      {"", {}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\n\x1a", {"A"}},
      {"A\r\n\x1a" "B\r\n", {"A"}},  // nothing after a Ctrl-Z is read
      {"\x1a", {}},
      {"A\x1a", {"A"}},
      {"A\r", {"A"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      // An LF within a line is ordinary, and so is a CR right after it.
      {"A\nB\r\n", {"A\nB"}},
      {"A\n", {"A\n"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"\n\rX\r\n", {"\n\rX"}},
      {"A\n\r\rB\r\n", {"A\n\r", "B"}},
      // A CR without an LF ends the line; the next byte begins the next one.
      {"A\rB\r\n", {"A", "B"}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\r\n\nB\r\n", {"A", "\nB"}},
      // NULs are dropped; blanks, tabs and high bytes stay.
      {"A\0B\r\n"s, {"AB"}},
      {"\0\r\n"s, {""}},
      {"  \tA \t\r\n", {"  \tA \t"}},
      {"\xff\xe4\x84\r\n", {"\xff\xe4\x84"}},
      // The buffer ends between the CR and its LF, or just before a Ctrl-Z.
      {std::string(kBuffer - 1, 'a') + "\r\nb\r\n", {std::string(kBuffer - 1, 'a'), "b"}},
      {std::string(kBuffer - 2, 'a') + "\r\n\x1a", {std::string(kBuffer - 2, 'a')}},
      // A line across the buffer boundary, and one of several buffers.
      {std::string(kBuffer - 5, 'x') + "yyyyyyyyyy\r\nz", {std::string(kBuffer - 5, 'x') + "yyyyyyyyyy", "z"}},
      {std::string(300000, 'q') + "\r\nz", {std::string(300000, 'q'), "z"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.bytes));
    Reader reader(c.bytes);
    Texts lines;
    while (!reader->AtEnd() && lines.size() <= c.lines.size()) lines.push_back(reader->ReadLine());
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(ErrorOf([&] { reader->ReadLine(); }), kInputPastEnd);
  }
}

TEST(TextReaderTest, AtEndConsumesNothing) {
  Reader reader("A\r\n");
  EXPECT_FALSE(reader->AtEnd());
  EXPECT_FALSE(reader->AtEnd());
  EXPECT_EQ(reader->ReadLine(), "A");
  EXPECT_TRUE(reader->AtEnd());
}

TEST(TextReaderTest, ReadItemFollowsTheItemRules) {
  struct Case {
    std::string bytes;
    Texts items;  // then the next read fails with error 62
  };
  const Case kCases[] = {
      {"", {}},
      {"  \"a, b\" ,c ,  d  \r\n", {"a, b", "c", "d"}},
      // Quoted: exactly as written up to the next quote.
      {"\"x\"", {"x"}},
      {"  \"  q  \"  ,r", {"  q  ", "r"}},
      {"\"x\r\ny\",z\r\n", {"x\r\ny", "z"}},
      {"\"a\0\tb\"\r\n"s, {"a\0\tb"s}},
      {"\"a\" ,  \"b\"\r\n", {"a", "b"}},
      // After the closing quote only a comma or a line end is consumed.
      {"\"a\"b,c", {"a", "b", "c"}},
      {"\"a\"   \r\nb", {"a", "b"}},
      {"\"a\"\rb", {"a", "b"}},
      {"\"a\"\r\n\r\n", {"a", ""}},
      // The end inside a quoted item returns what was read.
      {"\"unterminated", {"unterminated"}},
      {"\"", {""}},
      {"\"a\"\x1a", {"a"}},
      {"\"a\",\x1a", {"a"}},
      {"\"a\x1a\"", {"a"}},
      // A tab before the quote makes the item unquoted.
      {"\t\"q\",r", {"\"q\"", "r"}},
      // Unquoted: to a comma or a line end.
      {"a b c ,d", {"a b c", "d"}},
      {"ab\"c,d", {"ab\"c", "d"}},
      {"abc", {"abc"}},
      {"x\x1ay", {"x"}},
      {"ab\rcd", {"ab", "cd"}},
      // A comma or a line end met first is an empty item; no read skips the
      // rest of a line.
      {",,", {"", ""}},
      {",\r\n,", {"", "", ""}},
      {"a,\r\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      // LFs, a CR right after an LF and NULs are dropped.
      {"ab\ncd,e", {"abcd", "e"}},
      {"ab\n\rcd,e", {"abcd", "e"}},
      {"a\n\r\r\nb", {"a", "b"}},
      {"a\0b,c"s, {"ab", "c"}},
      // Leading blanks and tabs go, trailing blanks go, trailing tabs stay.
      {"\t x\t ,y", {"x\t", "y"}},
      {" \t \t,", {""}},
      // Blanks alone at the end are no item.
      {"   ", {}},
      {"a,   ", {"a"}},
      {"a\r\n  ", {"a"}},
      // The buffer ends between a CR and its LF.
      {std::string(kBuffer - 1, 'a') + "\r\nb", {std::string(kBuffer - 1, 'a'), "b"}},
      {"\"" + std::string(kBuffer - 2, 'a') + "\"\r\nb", {std::string(kBuffer - 2, 'a'), "b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.bytes));
    Reader reader(c.bytes);
    Texts items;
    int error = 0;
    while (items.size() <= c.items.size()) {
      std::string item;
      error = ErrorOf([&] { item = reader->ReadItem(); });
      if (error != 0) break;
      items.push_back(item);
    }
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(error, kInputPastEnd);
  }
}

TEST(TextReaderTest, BlanksAloneAtTheEndFailTheItemReadThoughNotAtEnd) {
  Reader reader("1,  ");
  EXPECT_EQ(reader->ReadItem(), "1");
  EXPECT_FALSE(reader->AtEnd());
  EXPECT_EQ(ErrorOf([&] { reader->ReadItem(); }), kInputPastEnd);
}

TEST(TextReaderTest, ItemsAndLinesShareOnePosition) {
  Reader reader("7,  x y \r\nrest, of line\r\n\"q\"");
  EXPECT_EQ(reader->ReadItem(), "7");
  EXPECT_EQ(reader->ReadItem(), "x y");
  EXPECT_EQ(reader->ReadLine(), "rest, of line");
  EXPECT_EQ(reader->ReadItem(), "q");
  EXPECT_TRUE(reader->AtEnd());
}

}  // namespace
}  // namespace tarvex
