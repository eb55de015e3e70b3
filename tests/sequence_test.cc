// Whole runs in-process: the console stream byte for byte, and the files a
// run leaves behind, for the sequence of configuration files, the error
// handler and the bad-configuration exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/test_platform.h"

namespace tarvex {
namespace {

// Each test lays out a small board on disk, calls Run with a slash-separated list of configuration
// file numbers, and compares the captured console stream with a string built from StartLine, error
// texts and SummaryLine. Files must be in place before Run, because the whole program runs inside
// that one call. Run returns 0 in these tests even when files are aborted, so failures show only
// in the console text and in what is left on disk.
const std::string kBell = "\x07";

class SequenceTest : public RunFixture {
 protected:
  // The parameters and the bad-word list written here are defaults: a test that needs others
  // removes or overwrites them before it calls Run.
  void SetUp() override {
    RunFixture::SetUp();
    WriteStandardParms();
    WriteFile("tarvex/BADWORD.LST", "spam\r\n");
  }
};

// A lone slash names no file, whereas an empty argument, as used in other tests, makes the run
// process hold.001.
TEST_F(SequenceTest, EmptyListGoesStraightToTheSummary) {
  EXPECT_EQ(Run("/"), 0);
  EXPECT_EQ(console_.out, SummaryLine(0));
  EXPECT_FALSE(Exists("HOLD.OUT"));
}

// The path in the message is the bare hold.001, without the TARVEX/ prefix seen when the
// parameters are read, since the directory comes from PARMS.BB.
TEST_F(SequenceTest, MissingParmsFileIsReportedAndTheListStillRuns) {
  std::filesystem::remove(dir() + "/PARMS.BB");
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(console_.out, kBell + " File not found \n" + StartLine("hold.001") + kBell +
                              "\nCouldn't find Config.file hold.001 Tarvex aborting this file ! \n\n" +
                              SummaryLine(0));
}

// A missing file costs only its own turn, but a bad one ends the run: the closing line replaces
// the usual summary, so hold.003 has to come last in the list.
TEST_F(SequenceTest, GoodMissingAndBadFilesGiveTheirLinesInOrder) {
  WriteIndex({{1, 0}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
  WriteText(10, "hello\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
  WriteFile("tarvex/hold.003", "last_msg = 0\r\nleft_addr =\r\n");
  EXPECT_EQ(Run("/1/2/3/"), 0);
  EXPECT_EQ(console_.out, StartLine("hold.001") + "\n" + StartLine("hold.002") + kBell +
                              "\nCouldn't find Config.file TARVEX/hold.002 Tarvex aborting this file ! \n\n" +
                              StartLine("hold.003") +
                              "\nSRV>:Bad TARVEX/hold.003 configuration file, NO ACTION TAKEN , reconfigure  \n"
                              "SRV>:Tarvex processing ended." +
                              std::string(40, ' ') + "\n");
  // The good file was scanned and rewritten; the bad one is untouched and
  // the report is not cleaned up.
  EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  10\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("tarvex/hold.003"), "last_msg = 0\r\nleft_addr =\r\n");
  EXPECT_TRUE(Exists("HOLD.OUT"));
}

TEST_F(SequenceTest, StartLinesAreRewrittenInPlaceOnATerminal) {
  // On a terminal each start line ends in a carriage return instead of a newline, so the next
  // line, and finally the summary, is drawn over it.
  console_.set_terminal(true);
  WriteIndex({});
  WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\n"));
  WriteFile("tarvex/hold.002", ConfigFileText("0", "search\r\n"));
  EXPECT_EQ(Run("/1/2/"), 0);
  EXPECT_EQ(console_.out, StartLine("hold.001") + "\r" + StartLine("hold.002") + "\r" + SummaryLine(0));
}

TEST_F(SequenceTest, GenericErrorNamesTheMessageAndResetsTheHeldCount) {
  // Message 20 is held by hold.001; in hold.002's turn the text of message 21
  // is a directory, which may not be opened.
  WriteIndex({{1, 0}, {20, 0, "ALL", "WW", "K1ABC", "For sale"}, {21, 0, "ALL", "WW", "K2ABC", "Other"}});
  WriteText(20, "text\r\n");
  // A directory under the text's name makes the open fail even for a user who may read and write
  // everything, which removing permissions would not.
  MakeDir("mail/BB21.MSG");
  WriteFile("tarvex/hold.001", ConfigFileText("20", "search\r\nlook_one = \"OTHER\"\r\n"));
  WriteFile("tarvex/hold.002", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
  WriteFile("tarvex/hold.003", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
  const std::string old_002 = ReadFile("tarvex/hold.002");
  // The list order 3, 2 is kept in the output. In both turns message 20 matches SALE before
  // message 21 fails, yet the summary shows 0.
  EXPECT_EQ(Run("/3/2/"), 0);
  EXPECT_EQ(console_.out, StartLine("hold.003") + kBell + "\nError # 75 Msg.# 21 Aborted \n\n" +
                              StartLine("hold.002") + kBell + "\nError # 75 Msg.# 21 Aborted \n\n" +
                              SummaryLine(0));
  // An aborted scan must not advance last_msg, or the next run would skip messages that were never
  // finished.
  EXPECT_EQ(ReadFile("tarvex/hold.002"), old_002);
}

TEST_F(SequenceTest, HeldCountRunsOverTheWholeRun) {
  WriteIndex({{1, 0},
              {30, 0, "ALL", "WW", "K1ABC", "For sale"},
              {31, 0, "ALL", "WW", "K1ABC", "Wanted"},
              {32, 0, "ALL", "WW", "K1ABC", "Wanted too"}});
  for (uint16_t n = 30; n <= 32; ++n) WriteText(n, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
  WriteFile("tarvex/hold.002", ConfigFileText("0", "search\r\nlook_one = \"WANTED\"\r\n"));
  EXPECT_EQ(Run("/1/2/"), 0);
  // One message matches SALE and two match WANTED, in any letter case and as part of a longer
  // subject, so 1 + 2 = 3.
  EXPECT_EQ(console_.out, StartLine("hold.001") + "\n" + StartLine("hold.002") + "\n" + SummaryLine(3));
}

TEST_F(SequenceTest, MissingProgramDirectoryFailsEveryFileWithItsPath) {
  // The directory is given as nope/ but reported in capitals. Its absence has a message of its
  // own, different from that for a missing file, and does not stop the list.
  WriteFile("PARMS.BB", ";TARVEX_DIR = nope/\r\nBB_SIGN = W1AW\r\nMSG_FILE = msgs.dat\r\nMSG_DIR =\r\n");
  EXPECT_EQ(Run("/1/2/"), 0);
  EXPECT_EQ(console_.out, StartLine("hold.001") + kBell +
                              "\nCan't find the path to NOPE/hold.001 Tarvex aborting ! \n\n" +
                              StartLine("hold.002") + kBell +
                              "\nCan't find the path to NOPE/hold.002 Tarvex aborting ! \n\n" + SummaryLine(0));
}

TEST_F(SequenceTest, ErrorBeforeAnyMessageShowsAnEmptyMessageNumber) {
  // The list ends in blanks with no line end, which fails before a message is reached; the number
  // is then empty, leaving two spaces before "Aborted".
  WriteFile("tarvex/BADWORD.LST", "spam\r\n   ");
  WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\n"));
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(console_.out, StartLine("hold.001") + kBell + "\nError # 62 Msg.#  Aborted \n\n" + SummaryLine(0));
}

TEST_F(SequenceTest, EmptyConfigurationFileIsAnErrorNotABadFile) {
  WriteFile("tarvex/hold.001", "");
  WriteFile("tarvex/hold.002", ConfigFileText("0", "search\r\n"));
  WriteIndex({});
  // Unlike a bad file, an empty one takes the error handler's path, so hold.002 still gets its
  // turn and the summary is printed.
  EXPECT_EQ(Run("/1/2/"), 0);
  EXPECT_EQ(console_.out, StartLine("hold.001") + kBell + "\nError # 62 Msg.#  Aborted \n\n" +
                              StartLine("hold.002") + "\n" + SummaryLine(0));
}

TEST_F(SequenceTest, FailingCleanUpIsReportedOnceAndTheRunEnds) {
  MakeDir("HOLD.OUT");
  EXPECT_EQ(Run("/"), 0);
  // No start line is waiting to be ended here, so the error text follows the bell without the
  // newline that precedes it elsewhere.
  EXPECT_EQ(console_.out, kBell + "Error # 75 Msg.#  Aborted \n\n" + SummaryLine(0));
}

TEST_F(SequenceTest, SummaryOfTenOrMoreHeldFillsTheRow) {
  std::vector<RecordSpec> records = {{1, 0}};
  for (uint16_t n = 100; n < 110; ++n) {
    records.push_back({n, 0, "ALL", "WW", "K1ABC", "For sale"});
    WriteText(n, "text\r\n");
  }
  WriteIndex(records);
  WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
  EXPECT_EQ(Run(""), 0);
  // The text up to the padding is 50 characters with a two-digit count, and 30 spaces bring it to
  // 80.
  const std::string summary = "SRV>:Tarvex ran at (14:05:09)  10 Files processed " + std::string(30, ' ');
  ASSERT_EQ(summary.size(), 80u);
  EXPECT_EQ(console_.out, StartLine("hold.001") + "\n" + summary + "\n");
}

TEST_F(SequenceTest, SameFileNamedTwiceIsProcessedTwice) {
  WriteIndex({{1, 0}, {40, 0, "ALL", "WW", "K1ABC", "For sale"}, {41, 0, "ALL", "WW", "K1ABC", "Hello"}});
  WriteText(40, "text\r\n");
  WriteText(41, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
  // Message 41 matches no rule, so the total of 1 is message 40, held in the first pass and not
  // counted again.
  EXPECT_EQ(Run("/1/1/"), 0);
  // The second pass starts from the first pass's rewrite and finds nothing new.
  EXPECT_EQ(console_.out, StartLine("hold.001") + "\n" + StartLine("hold.001") + "\n" + SummaryLine(1));
}

// Former fault: "serach" for "search", or one tab-indented key, and the next
// run deleted those rules from the file without a trace.
TEST_F(SequenceTest, RulesTheLoaderPassesOverSurviveTheRewriteInTheBackup) {
  WriteIndex({{1, 0}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
  WriteText(10, "text\r\n");
  const std::string sysop_file = ConfigFileText("0",
                                                "search\r\nlook_one = \"SALE\"\r\n"
                                                "serach\r\nlook_one = \"WANTED\"\r\n"
                                                "search\r\n\tlook_one = \"CHEAP\"\r\n");
  WriteFile("tarvex/hold.001", sysop_file);
  EXPECT_EQ(Run("/1/"), 0);
  // The backup must equal the operator's file byte for byte, since the misspelled block and the
  // tab-indented key may survive nowhere else.
  EXPECT_EQ(ReadFile("tarvex/hold.001.bak"), sysop_file);
  const std::string rewritten = ReadFile("tarvex/hold.001");
  EXPECT_NE(rewritten.find("last_msg =  10\r\n"), std::string::npos);

  // The next run finds the file in its own form and keeps no new backup.
  std::filesystem::remove(dir() + "/tarvex/hold.001.bak");
  EXPECT_EQ(Run("/1/"), 0);
  // With no new messages, rewriting a file already in the program's own form must reproduce it
  // exactly; any drift would count as a change and call for another backup.
  EXPECT_EQ(ReadFile("tarvex/hold.001"), rewritten);
  EXPECT_FALSE(Exists("tarvex/hold.001.bak"));
}

}  // namespace
}  // namespace tarvex
