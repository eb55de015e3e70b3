// Tests for the 25x80 console model as it reaches the output stream: the
// line end before an item that does not fit, the wrap past column 80 that
// waits for a further character, line ends, moves back to column 1 on a
// terminal and on a pipe, the bell, and the off-screen move that is error 5.
#include "run/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rules/run_error.h"
#include "testing/error_of.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

// Parentheses choose the count-and-character constructor; braces would prefer the one that takes a
// list of characters.
std::string Chars(char c, size_t n) { return std::string(n, c); }

// Runs a series of console calls against a fresh sink and console, so that no table row depends on
// the cursor left by the one before.
class ConsoleTest : public ::testing::Test {
 protected:
  struct Rendered {
    std::string out;
    int row;
    // As column() reports it: 80 both with the cursor in column 80 and with a wrap pending past
    // it. Only the output of a further character tells the two apart.
    int column;
  };

  static Rendered Render(bool terminal, const std::function<void(Console&)>& act) {
    // Declared before the console, which holds a reference to it and so must not outlive it.
    CapturedConsole sink(terminal);
    Console console(sink);
    act(console);
    return {sink.out, console.row(), console.column()};
  }
};

// This is the last row of the text area, so the very first line end already scrolls and leaves the
// row at 24.
TEST_F(ConsoleTest, StartsOnRow24Column1) {
  CapturedConsole sink;
  Console console(sink);
  EXPECT_EQ(console.row(), 24);
  EXPECT_EQ(console.column(), 1);
}

// Output and cursor must agree on a terminal and on a pipe. That holds because the rows that use
// MoveTo go from column 1 to column 1, which writes nothing.
TEST_F(ConsoleTest, WritesLineEndsAndWrapsByTheModel) {
  struct Case {
    const char* what;
    std::function<void(Console&)> act;
    std::string out;
    int row;
    int column;
  };
  // After 70 characters the cursor is in column 71 and 80 - 71 + 1 = 10 columns are left: an item
  // of 10 stays, one of 11 gets a line end first and leaves the cursor in column 12. After 80
  // characters the stored column is 81 and none are left, so the next "y" brings the "\n". An item
  // of 100 from column 1 is not moved first; it wraps after 80 and ends in column 21.
  const Case kCases[] = {
      {"short item", [](Console& c) { c.Write("SRV>:"); }, "SRV>:", 24, 6},
      {"empty item", [](Console& c) { c.Write("ab"); c.Write(""); }, "ab", 24, 3},
      {"line end", [](Console& c) { c.Write("ab"); c.LineEnd(); }, "ab\n", 24, 1},
      {"line end in column 1", [](Console& c) { c.LineEnd(); }, "\n", 24, 1},
      {"item filling to column 80, then line end: one line end",
       [](Console& c) { c.Write(Chars('x', 80)); c.LineEnd(); }, Chars('x', 80) + "\n", 24, 1},
      {"full row waits for a further character",
       [](Console& c) { c.Write(Chars('x', 80)); }, Chars('x', 80), 24, 80},
      {"full row, then one more character",
       [](Console& c) { c.Write(Chars('x', 80)); c.Write("y"); }, Chars('x', 80) + "\ny", 24, 2},
      {"81 characters from column 1",
       [](Console& c) { c.Write(Chars('x', 81)); }, Chars('x', 80) + "\nx", 24, 2},
      {"two full rows, then line end",
       [](Console& c) { c.Write(Chars('x', 160)); c.LineEnd(); }, Chars('x', 80) + "\n" + Chars('x', 80) + "\n", 24, 1},
      {"item exactly filling the columns left",
       [](Console& c) { c.Write(Chars('a', 70)); c.Write(Chars('b', 10)); }, Chars('a', 70) + Chars('b', 10), 24, 80},
      {"item one longer than the columns left",
       [](Console& c) { c.Write(Chars('a', 70)); c.Write(Chars('b', 11)); }, Chars('a', 70) + "\n" + Chars('b', 11), 24, 12},
      {"one character in column 80",
       [](Console& c) { c.Write(Chars('a', 79)); c.Write("y"); }, Chars('a', 79) + "y", 24, 80},
      {"two characters in column 80",
       [](Console& c) { c.Write(Chars('a', 79)); c.Write("yz"); }, Chars('a', 79) + "\nyz", 24, 3},
      {"long item from column 1 is not broken first",
       [](Console& c) { c.Write(Chars('z', 100)); }, Chars('z', 80) + "\n" + Chars('z', 20), 24, 21},
      {"long item from mid row: line end, then wrap",
       [](Console& c) { c.Write("ab"); c.Write(Chars('z', 100)); }, "ab\n" + Chars('z', 80) + "\n" + Chars('z', 20), 24, 21},
      {"bell does not move the cursor",
       [](Console& c) { c.Write("ab"); c.Bell(); c.Write("c"); }, "ab\ac", 24, 4},
      {"bell keeps a pending wrap pending",
       [](Console& c) { c.Write(Chars('x', 80)); c.Bell(); c.Write("y"); }, Chars('x', 80) + "\a\ny", 24, 2},
      {"line end below the top goes down one row",
       [](Console& c) { c.MoveTo(1, 1); c.LineEnd(); c.LineEnd(); }, "\n\n", 3, 1},
      {"wrap goes down one row",
       [](Console& c) { c.MoveTo(1, 1); c.Write(Chars('x', 81)); }, Chars('x', 80) + "\nx", 2, 2},
      {"row 24 scrolls and stays",
       [](Console& c) { c.MoveTo(23, 1); c.LineEnd(); c.LineEnd(); c.Write(Chars('x', 81)); },
       "\n\n" + Chars('x', 80) + "\nx", 24, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(terminal ? "terminal" : "pipe");
      const Rendered r = Render(terminal, c.act);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.row, c.row);
      EXPECT_EQ(r.column, c.column);
    }
  }
}

TEST_F(ConsoleTest, MoveToColumn1IsCarriageReturnOnTerminalAndLineEndOnPipe) {
  struct Case {
    const char* what;
    std::function<void(Console&)> act;
    std::string terminal_out;
    std::string pipe_out;
  };
  // A move writes only when the stored column changes, so going to row 25 from column 1 leaves no
  // byte. From a full row the move takes the place of the pending wrap: 81 becomes 1, and on a
  // pipe "y" follows one "\n", not two.
  const Case kCases[] = {
      {"from mid row", [](Console& c) { c.Write("abc"); c.MoveTo(24, 1); }, "abc\r", "abc\n"},
      {"from a full row", [](Console& c) { c.Write(Chars('x', 80)); c.MoveTo(24, 1); c.Write("y"); },
       Chars('x', 80) + "\ry", Chars('x', 80) + "\ny"},
      {"status line rewritten",
       [](Console& c) { c.Write("SRV>:one"); c.MoveTo(24, 1); c.Write("SRV>:two"); },
       "SRV>:one\rSRV>:two", "SRV>:one\nSRV>:two"},
      {"already in column 1", [](Console& c) { c.MoveTo(24, 1); }, "", ""},
      {"already in column 1 after a line end", [](Console& c) { c.Write("abc"); c.LineEnd(); c.MoveTo(24, 1); },
       "abc\n", "abc\n"},
      {"to row 25 from column 1", [](Console& c) { c.MoveTo(25, 1); }, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Render(true, c.act).out, c.terminal_out);
    EXPECT_EQ(Render(false, c.act).out, c.pipe_out);
  }
}

TEST_F(ConsoleTest, MoveToSetsTheCursorTheNextItemStartsFrom) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    const Rendered r = Render(terminal, [](Console& c) {
      // Column 10 is reached by a return or line end and nine blanks, which leaves 80 - 10 + 1 =
      // 71 columns.
      c.MoveTo(25, 10);
      c.Write(Chars('b', 71));  // exactly the columns left from column 10
    });
    EXPECT_EQ(r.row, 25);
    EXPECT_EQ(r.column, 80);
    // The search skips the move's own bytes, since on a pipe they hold a "\n". The output is 1 + 9
    // + 71 = 81 bytes, so it starts at index 10.
    EXPECT_EQ(r.out.find('\n', r.out.size() - 71), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 71), Chars('b', 71));
  }
}

// MoveTo checks both bounds before it writes or stores anything, so after the throw the output and
// the cursor are as "ab" left them.
TEST_F(ConsoleTest, OffScreenMoveIsError5AndChangesNothing) {
  // Column 81 is held inside the console while a wrap is pending, yet it cannot be asked for from
  // outside.
  const int kBad[][2] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}, {25, 81}};
  for (const auto& at : kBad) {
    SCOPED_TRACE(testing::Message() << "row " << at[0] << " column " << at[1]);
    CapturedConsole sink(true);
    Console console(sink);
    console.Write("ab");
    EXPECT_EQ(ErrorOf([&] { console.MoveTo(at[0], at[1]); }), kIllegalFunctionCall);
    EXPECT_EQ(sink.out, "ab");
    EXPECT_EQ(console.row(), 24);
    EXPECT_EQ(console.column(), 3);
  }
  CapturedConsole sink;
  Console console(sink);
  // Two opposite corners of the screen are still valid; 0 stands for no error raised.
  EXPECT_EQ(ErrorOf([&] { console.MoveTo(25, 80); }), 0);
  EXPECT_EQ(ErrorOf([&] { console.MoveTo(1, 1); }), 0);
}

}  // namespace
}  // namespace tarvex
