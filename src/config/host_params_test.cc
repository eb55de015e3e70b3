// Tests for reading PARMS.BB: which lines are key lines, how a value is cut,
// and where the reading stops.
#include "config/host_params.h"

#include <gtest/gtest.h>

#include <string>

#include "files/text_reader.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

// Runs the whole reading over an in-memory file with these bytes. The reader is given the address
// of file, so file is declared first and outlives it.
HostParams Read(const std::string& bytes) {
  StringFile file(bytes);
  TextReader reader(&file, "PARMS.BB");
  HostParams params;
  ReadHostParams(reader, params);
  return params;
}

TEST(HostParamsTest, ReadsTheKeyLines) {
  struct Case {
    const char* what;
    std::string bytes;
    HostParams expected;  // call, index, text directory, program directory
  };
  // The two halves differ so that the place of a cut shows: with five blanks in front, 30 A and
  // only 25 B fit into the 60 characters.
  const std::string k60 = std::string(30, 'A') + std::string(30, 'B');
  // Each row names its rule. With 58 blanks before xyz, only two characters fit within 60, hence
  // XY. With BB_SIGN given twice, the two lines and MSG_FILE make three counted keys, so MSG_DIR
  // is not reached and stays empty. A ;TARVEX_DIR line adds nothing to that count, but is read
  // only while the count is below three.
  const Case kCases[] = {
      {"usual file",
       "; host parameters\r\n;TARVEX_DIR = c:\\tarvex\\\r\nBB_SIGN = w1aw\r\nMSG_FILE = c:\\bbs\\msgs.dat\r\n"
       "MSG_DIR = c:\\bbs\\mail\\\r\n",
       {"W1AW", "C:\\BBS\\MSGS.DAT", "C:\\BBS\\MAIL\\", "C:\\TARVEX\\"}},
      {"leading blanks and lower-case keys",
       "   bb_sign = w1xyz\r\n  msg_file=m.dat\r\n\tMSG_DIR = tab\r\n Msg_Dir = d\\\r\n",
       {"W1XYZ", "M.DAT", "D\\", ""}},
      {"a key with more after it still matches", "BB_SIGNAL=k1abc\r\n", {"K1ABC", "", "", ""}},
      {"MSG_DIRECTORY is MSG_DIR", "MSG_DIRECTORY = x\\\r\n", {"", "", "X\\", ""}},
      {"value after the first equals sign", "MSG_FILE = a=b \r\n", {"", "A=B", "", ""}},
      {"no equals sign: the whole line", "  msg_dir c:\\mail\\  \r\n", {"", "", "MSG_DIR C:\\MAIL\\", ""}},
      {"empty value", "BB_SIGN =   \r\n", {"", "", "", ""}},
      {"tabs are not trimmed from a value", "BB_SIGN =\tw1aw\t\r\n", {"\tW1AW\t", "", "", ""}},
      {"60 characters kept", "BB_SIGN=" + k60 + "CCC\r\n", {k60, "", "", ""}},
      {"cut at 60, then trimmed", "BB_SIGN=     " + k60 + "\r\n",
       {std::string(30, 'A') + std::string(25, 'B'), "", "", ""}},
      {"blanks beyond 60 do not count", "BB_SIGN=" + std::string(58, ' ') + "xyz\r\n", {"XY", "", "", ""}},
      {"a later line replaces the value", ";TARVEX_DIR=a\\\r\n;tarvex_dir=b\\\r\nBB_SIGN=x\r\n",
       {"X", "", "", "B\\"}},
      {"other lines are ignored", "MSG=1\r\n\r\nBB=2\r\nTARVEX_DIR=p\r\n", {"", "", "", ""}},
      {"program directory after the third counted key is not read",
       "BB_SIGN=a\r\nMSG_FILE=b\r\nMSG_DIR=c\r\n;TARVEX_DIR=d\r\n", {"A", "B", "C", ""}},
      {"a counted key twice stops the reading early",
       "BB_SIGN=a\r\nBB_SIGN=b\r\nMSG_FILE=c\r\nMSG_DIR=d\r\n", {"B", "C", "", ""}},
      {"end of file before three keys", "MSG_DIR=c\\\r\n;TARVEX_DIR=t\\", {"", "", "C\\", "T\\"}},
      {"Ctrl-Z ends the file", "BB_SIGN=a\r\n\x1aMSG_FILE=b\r\n", {"A", "", "", ""}},
      {"empty file", "", {"", "", "", ""}},
  };
  for (const Case& c : kCases) {
    // Adds the row's name to a failure message; the EXPECT checks let the remaining fields and
    // rows run after a mismatch.
    SCOPED_TRACE(c.what);
    const HostParams p = Read(c.bytes);
    EXPECT_EQ(p.operator_call, c.expected.operator_call);
    EXPECT_EQ(p.index_path, c.expected.index_path);
    EXPECT_EQ(p.text_directory, c.expected.text_directory);
    EXPECT_EQ(p.program_directory, c.expected.program_directory);
  }
}

// Uses its own reader, not the Read helper, because the check needs the reader's position
// afterwards. The next ReadLine must return the fourth line, which shows that the loop took no
// line beyond the one that brought the count to three.
TEST(HostParamsTest, ReadingStopsRightAfterTheThirdCountedKey) {
  StringFile file("BB_SIGN=a\r\nMSG_FILE=b\r\nMSG_DIR=c\r\nnext line\r\n");
  TextReader reader(&file, "PARMS.BB");
  HostParams params;
  ReadHostParams(reader, params);
  EXPECT_EQ(reader.ReadLine(), "next line");
}

}  // namespace
}  // namespace tarvex
