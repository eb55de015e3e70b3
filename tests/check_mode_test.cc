// The configuration check on real files: how it shows what a run reads, the
// warnings for lines a run passes over, the errors a run would meet with
// the reasons it would give, its exit status, and that it leaves the tree
// exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "testing/json_value.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"

namespace tarvex {
namespace {

const std::string kHeaderKeys = "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\n";

// Holds a small host tree that a run could read without error or warning, which each test then
// damages in one way or another. The table-driven tests pass the fixture to plain callbacks as
// CheckTest&, and those can reach only its public members. That is why they lay files with File
// and Dir where the test bodies use WriteFile and MakeDir.
class CheckTest : public RunFixture {
 protected:
  // The base set-up goes first because Reset writes files by relative names and needs the
  // fixture's directory to be in place.
  void SetUp() override {
    RunFixture::SetUp();
    Reset();
  }

  // Lays the tree that the expected texts below are written for: a word list with "cash" and
  // "pills", an index whose newest message is 10 (to ALL at WW from K1ABC, titled "Hello"), a text
  // for message 10 and one configuration file with one search block. A table test calls it again
  // before each case that damages more than one file, so that no case inherits the damage of the
  // one before. Changing a value here changes many expected reports.
  void Reset() {
    LayStandardHost("cash, pills\r\n");
    // The fields of a record are the message number, its status byte, the to-call, the at-BBS, the
    // sender and the title. The reports count both records, but name only message 10 as one that a
    // run with LAST_MSG 0 examines.
    WriteIndex({{1, 0}, {10, 0, "ALL", "WW", "K1ABC", "Hello"}});
    WriteText(10, "a text\r\n");
    WriteFile("tarvex/hold.001", kHeaderKeys + "search\r\nlook_one = \"SALE\"\r\nend_search\r\n");
  }

  // Runs the check with the given command tail and returns what it printed; the exit status goes
  // to *status when a pointer is given. An empty tail makes the check look at hold.001 alone. The
  // tail may also start with further options, as in "-q /1/2/".
  std::string Check(const std::string& tail = "", int* status = nullptr) {
    return RunOutput("--check " + tail, status);
  }
};

// Compares a whole report, so the order of its sections, the column widths and the blank lines are
// fixed here. The other tests mostly look for single passages and would miss a change of layout.
TEST_F(CheckTest, ShowsHowARunReadsTheFiles) {
  WriteFile("tarvex/hold.001",
            "; my setup\r\n"
            "last_msg = 8\r\n"
            "left_addr = all%\r\n"
            "right_addr = ww\r\n"
            "search\r\n"
            "look_one = \"*\"\r\n"
            "search\r\n"
            "look_one = \"for sale\",\"cheap\",\"free\",\"gift\"\r\n"
            "accept_call = \"w1aw\" \" k2\"\r\n"
            "end_search\r\n"
            "; Tarvex V2.12B\r\n");
  // A header followed directly by end_search loads without error but has no search block, which
  // gives a warning on the file as a whole and not on one of its lines.
  WriteFile("tarvex/hold.002", kHeaderKeys + "end_search\r\n");
  // Five entries come out of four lines: the comma splits the first line in two, the percent signs
  // around pills are dropped, the blank line counts as an empty entry 3, and the quotes keep "free
  // money" in one piece. The three letters of "sex" are below the four that the warning asks for.
  WriteFile("tarvex/BADWORD.LST", "cash, %pills%\r\n\r\n\"free money\"\r\nsex\r\n");
  int status = -1;
  EXPECT_EQ(Check("/1/2/", &status),
            "Host parameters from PARMS.BB\n"
            "  BB_SIGN      \"W1AW\"\n"
            "  MSG_FILE     \"MAIL/MSGS.DAT\"  2 records\n"
            "  MSG_DIR      \"MAIL/\"\n"
            "  ;TARVEX_DIR  \"TARVEX/\"\n"
            "\n"
            "Report file HOLD.OUT\n"
            "  missing: a run creates it with its header\n"
            "\n"
            "Configuration file TARVEX/hold.001\n"
            "  note: a run drops its 1 \";\" comment line for its own, keeping the file as it is now "
            "as hold.001.bak\n"
            "  LAST_MSG     8\n"
            "  a run examines 1 message, 10\n"
            "  new LAST_MSG 10\n"
            "  LEFT_ADDR    \"ALL\"         exact: the to-call must be ALL\n"
            "  RIGHT_ADDR   \"WW\"          the at-BBS must contain it\n"
            "  search 1\n"
            "    LOOK_ONE     1 \"*\"  wildcard: every title matches\n"
            "    LOOK_TWO     none\n"
            "    ACCEPT_CALL  none\n"
            "  search 2\n"
            "    LOOK_ONE     1 \"FOR SALE\"\n"
            "                 2 \",\"\n"
            "                 3 \"CHEAP\"\n"
            "                 4 \",\"\n"
            "                 5 \"FREE\"\n"
            "                 6 \",\"  never tested: only entries 1 to 5 are\n"
            "                 7 \"GIFT\"  never tested: only entries 1 to 5 are\n"
            "    LOOK_TWO     none\n"
            "    ACCEPT_CALL  1 \"W1AW\"\n"
            "                 2 \" K2\"\n"
            "\n"
            "Configuration file TARVEX/hold.002\n"
            "  LAST_MSG     0\n"
            "  a run examines 1 message, 10\n"
            "  new LAST_MSG 10\n"
            "  LEFT_ADDR    \"\"            accepts every to-call\n"
            "  RIGHT_ADDR   \"\"            accepts every at-BBS\n"
            "  no search block: nothing is held\n"
            "\n"
            "Bad-word list TARVEX/BADWORD.LST\n"
            "  used by TARVEX/hold.001: its words hold messages under every configuration file that has a search "
            "block\n"
            "  1  \"cash\"\n"
            "  2  \"pills\"\n"
            "  3  \"\"  empty: matches nothing\n"
            "  4  \"free money\"\n"
            "  5  \"sex\"\n"
            "\n"
            "Warnings\n"
            "  TARVEX/hold.001 line 8: look_one = \"for sale\",\"cheap\",\"free\",\"gift\"\n"
            "    the texts \",\", \",\" and \",\" between quoted strings became entries of their own\n"
            "  TARVEX/hold.002\n"
            "    no search block: a run holds no message under this file, and rewrites LAST_MSG to 10 all the same\n"
            "  TARVEX/BADWORD.LST entry 5: sex\n"
            "    has fewer than four characters: it is found inside longer words as well\n"
            "\n"
            "A run would read every file without error, but see the 3 warnings above.\n");
  // The exit status has three steps: 0 when nothing is found, 1 when there are warnings alone, and
  // 2 as soon as there is an error.
  EXPECT_EQ(status, 1);
}

// One hold.001 and the warning it has to cause. The config text replaces the whole file, so line
// numbers count from its first line. The warning starts after the file name and runs through the
// line feed that ends its explanation.
struct WarningCase {
  const char* name;
  std::string config;
  std::string warning;  // the expected line and explanation, "line N: ..."
};

// Each file here loads without error, because the faulty line is simply passed over or read in an
// unexpected way. So the expected status is 1 for all of them, and a case that needs status 2
// belongs in the error table further down.
TEST_F(CheckTest, WarnsOfLinesThatLookMeantButArePassedOver) {
  // The shortest ending that raises neither an error nor the warning about a missing search block:
  // one empty block and the end_search line.
  const std::string end = "search\r\nend_search\r\n";
  const WarningCase cases[] = {
      {"key indented with a tab", "last_msg = 0\r\n\tleft_addr = ALL\r\nleft_addr =\r\nright_addr =\r\n" + end,
       "line 2: \\tleft_addr = ALL\n"
       "    LEFT_ADDR is indented with a tab: only blanks may stand before a key, so the line is passed over\n"},
      {"block key before the header is complete", "last_msg = 0\r\nsearch\r\nleft_addr =\r\nright_addr =\r\n" + end,
       "line 2: search\n"
       "    SEARCH comes before the header is complete (LAST_MSG, LEFT_ADDR and RIGHT_ADDR are read first): "
       "passed over\n"},
      {"header key in the block part", kHeaderKeys + "search\r\nright_addr = WW\r\nend_search\r\n",
       "line 5: right_addr = WW\n"
       "    RIGHT_ADDR comes after the header was complete at line 3: passed over\n"},
      {"block key before the first search", kHeaderKeys + "look_one = \"SALE\"\r\n" + end,
       "line 4: look_one = \"SALE\"\n"
       "    LOOK_ONE comes before the first SEARCH line: it belongs to no search block and is passed over\n"},
      {"lines after end_search", kHeaderKeys + end + "\r\n; note\r\nsearch\r\nlook_one = \"X\"\r\n",
       "line 8: search\n"
       "    comes after the line that ends the reading (line 5) and is never read, nor is 1 more such line after "
       "it\n"},
      {"comma between quoted strings", kHeaderKeys + "search\r\nlook_two = \"A\", \"B\"\r\nend_search\r\n",
       "line 5: look_two = \"A\", \"B\"\n"
       "    the text \", \" between two quoted strings became an entry of its own\n"},
      {"a word between quoted strings", kHeaderKeys + "search\r\naccept_call = \"W1AW\" or \"K2X\"\r\nend_search\r\n",
       "line 5: accept_call = \"W1AW\" or \"K2X\"\n"
       "    the text \" OR \" between two quoted strings became an entry of its own\n"},
      {"unclosed quote", kHeaderKeys + "search\r\nlook_one = \"A\" \"B\r\nend_search\r\n",
       "line 5: look_one = \"A\" \"B\n"
       "    the last double quote is not closed: the text after it is not an entry\n"},
      {"no quotes at all", kHeaderKeys + "search\r\nlook_one = SALE\r\nend_search\r\n",
       "line 5: look_one = SALE\n"
       "    the LOOK_ONE value holds no double quote, so it gives no entry (each entry stands between double "
       "quotes)\n"},
      {"more strings than are read",
       kHeaderKeys + "search\r\nlook_one = \"A\" \"B\" \"C\" \"D\" \"E\" \"F\"\r\nend_search\r\n",
       "line 5: look_one = \"A\" \"B\" \"C\" \"D\" \"E\" \"F\"\n"
       "    only the pieces up to the eleventh double quote are read (five quoted strings with blanks between "
       "them): what follows gives no entry\n"},
      {"repeated header key", "last_msg = 5\r\nlast_msg = 6\r\nleft_addr =\r\nright_addr =\r\n" + end,
       "line 2: last_msg = 6\n"
       "    LAST_MSG a second time: the later value wins, and the line counts as one of the three header key "
       "lines, so a header key after it is passed over\n"},
      {"repeated list key in a block", kHeaderKeys + "search\r\nlook_one = \"A\"\r\nlook_one = \"B\"\r\nend_search\r\n",
       "line 6: look_one = \"B\"\n"
       "    LOOK_ONE again in search block 1: it replaces line 5\n"},
      {"last_ext", kHeaderKeys + "search\r\nlast_ext = 7\r\nend_search\r\n",
       "line 5: last_ext = 7\n"
       "    LAST_EXT is read but has no effect\n"},
      {"a 51st search block",
       [] {
         std::string blocks;
         for (int i = 0; i < 51; ++i) blocks += "search\r\n";
         return kHeaderKeys + blocks + "end_search\r\n";
       }(),
       "line 54: search\n"
       "    a 51st SEARCH line ends the reading (there are at most 50 search blocks)\n"},
      {"a misspelt key", kHeaderKeys + "search\r\nlok_one = \"A\"\r\nend_search\r\n",
       "line 5: lok_one = \"A\"\n"
       "    neither a key line nor a \";\" comment: passed over\n"},
      {"last_msg that is no number", "last_msg = none\r\nleft_addr =\r\nright_addr =\r\n" + end,
       "line 1: last_msg = none\n"
       "    the LAST_MSG value does not begin with a number: it reads as 0\n"},
      {"header value cut to 40 characters",
       "last_msg = 0\r\nleft_addr = " + std::string(40, 'A') + "B\r\nright_addr =\r\n" + end,
       "line 2: left_addr = " + std::string(40, 'A') +
           "B\n"
           "    the value is longer than 40 characters after the \"=\": only its first 40 are read\n"},
  };
  // No Reset is needed between these cases: hold.001 is overwritten whole each time, and the check
  // itself changes nothing in the tree.
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("tarvex/hold.001", c.config);
    int status = -1;
    const std::string out = Check("", &status);
    // The leading line feed and two blanks tie the match to the start of a line in the warnings
    // section, so the same words in the middle of some other line do not count.
    EXPECT_NE(out.find("\n  TARVEX/hold.001 " + c.warning), std::string::npos) << out;
    // One warning a line, a misspelt key not again as a line the rewrite drops.
    const std::string head = "\n  TARVEX/hold.001 " + c.warning.substr(0, c.warning.find('\n') + 1);
    // The first and the last place found are the same only when the heading occurs once. They
    // would also be equal if it did not occur at all, which the expectation on the full warning
    // above rules out.
    EXPECT_EQ(out.find(head), out.rfind(head)) << out;
    EXPECT_EQ(status, 1);  // warnings alone are no error
  }
}

// Lets a real run rewrite both configuration files first and then checks the result. It ties the
// two together: if the rewrite ever wrote a line that the check takes for a mistake, users would
// be warned about files the program made itself.
TEST_F(CheckTest, FilesAsTheProgramRewritesThemHaveNoWarnings) {
  WriteFile("tarvex/hold.001", kHeaderKeys +
                                   "search\r\nlook_one = \"SALE\" \"FREE\"\r\nlook_two = \"CHEAP\"\r\n"
                                   "accept_call = \"W1AW\"\r\nsearch\r\nlook_one = \"X\"\r\nend_search\r\n");
  // The comment of the user's own stands in front on purpose: the run replaces it with its own
  // comment lines, so the check afterwards has no dropped comment to mention for this file.
  WriteFile("tarvex/hold.002", "; a short one\r\n" + kHeaderKeys + "search\r\nlook_two = \"Y\"\r\nend_search\r\n");
  ASSERT_EQ(Run("/1/2/"), 0);
  // This has to stop the test when it fails, because a hold.001 without the program's own comment
  // lines was not rewritten, and the clean report below would then say nothing about rewritten
  // files.
  ASSERT_NE(ReadFile("tarvex/hold.001").find("; Subject searches"), std::string::npos);
  const std::string out = Check("/1/2/");
  EXPECT_NE(out.find("\nNo warnings.\n\nA run would read every file without error and pass over nothing.\n"),
            std::string::npos)
      << out;
}

// The host parameters are read only until three counted key lines have been seen. BB_SIGN,
// MSG_FILE and MSG_DIR count, also when repeated, but ;TARVEX_DIR does not. The status is left
// unchecked, because a tree whose program directory is not read correctly also has errors about
// its configuration file.
TEST_F(CheckTest, HostParameterLinesARunPassesOverAreWarnedOf) {
  struct Case {
    const char* name;
    std::string parms;
    std::string warning;
  };
  const Case cases[] = {
      {"program directory after the third counted key",
       "BB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n;TARVEX_DIR = tarvex/\r\n",
       "PARMS.BB line 4: ;TARVEX_DIR = tarvex/\n"
       "    ;TARVEX_DIR is never read: the reading stops after the third of BB_SIGN, MSG_FILE and MSG_DIR (line 3)\n"},
      {"a counted key twice",
       ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n",
       "PARMS.BB line 5: MSG_DIR = mail/\n"
       "    MSG_DIR is never read: the reading stops after the third of BB_SIGN, MSG_FILE and MSG_DIR (line 4)\n"},
      {"key indented with a tab",
       ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\n\tMSG_DIR = x/\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n",
       "PARMS.BB line 3: \\tMSG_DIR = x/\n"
       "    MSG_DIR is indented with a tab: only blanks may stand before a key, so the line is passed over\n"},
      {"directory without a separator",
       ";TARVEX_DIR = tarvex\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n",
       "PARMS.BB: TARVEX\n"
       "    ;TARVEX_DIR does not end with \"/\" or \"\\\": names are joined to it directly, as in "
       "\"TARVEXhold.001\"\n"},
  };
  // Each case writes PARMS.BB whole and touches nothing else, so the cases need no Reset between
  // them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("PARMS.BB", c.parms);
    const std::string out = Check();
    EXPECT_NE(out.find("\nWarnings\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  " + c.warning), std::string::npos) << out;
  }
}

// One way to damage the tree and a passage the report must then contain. The passage may span
// several lines, and often it is cut short where the rest is of no interest to the case.
struct ErrorCase {
  const char* name;
  // Called after Reset, with the standard tree in place. Callbacks that remove a file do so by a
  // name relative to the current directory, so they depend on the process standing in the
  // fixture's tree.
  std::function<void(CheckTest&)> lay;
  std::string tail;
  std::string shown;  // expected in the output
  int status;
};

// The reports quote the messages of a run word for word, with their odd blanks and punctuation, so
// that a user can recognise them. A change to one of those messages in the program has to be made
// here as well.
TEST_F(CheckTest, ReportsWhatARunWouldMeetWithTheReasonItWouldGive) {
  // The report names the directory the process stands in, and the expected text has to use the
  // same spelling of it, which a path with symbolic links in it may not have.
  const std::string here = std::filesystem::current_path().string();  // as the system resolves it
  // Where a file stops short, the count in the message tells how far the reading came. With bare
  // line feeds the whole file is one line that begins with last_msg, so only 1 of the three header
  // key lines is found although four lines are visible in an editor. In the same way "cash" and
  // "pills" on lines of their own become a single word.
  const ErrorCase cases[] = {
      {"all good", [](CheckTest&) {}, "", "\nA run would read every file without error and pass over nothing.\n", 0},
      {"missing configuration file", [](CheckTest&) {}, "/1/2/",
       "\nConfiguration file TARVEX/hold.002\n"
       "  error: not read: a run reports \"Couldn't find Config.file TARVEX/hold.002 Tarvex aborting this file ! \" "
       "and goes on with the next file. Its path is made from ;TARVEX_DIR in PARMS.BB, \"TARVEX/\"\n",
       2},
      {"header cut short", [](CheckTest& t) { t.File("tarvex/hold.001", "last_msg = 0\r\nleft_addr =\r\n"); }, "",
       "  error: bad configuration file: it ends after 2 header key lines of the three (LAST_MSG, LEFT_ADDR and "
       "RIGHT_ADDR). A run reports \"SRV>:Bad TARVEX/hold.001 configuration file, NO ACTION TAKEN , reconfigure  \" "
       "and processes no later file\n",
       2},
      {"third header key last", [](CheckTest& t) { t.File("tarvex/hold.001", kHeaderKeys); }, "",
       "  error: bad configuration file: it ends with its third header key line, and END_SEARCH must follow the "
       "header.",
       2},
      {"no end_search", [](CheckTest& t) { t.File("tarvex/hold.001", kHeaderKeys + "search\r\nlook_one = \"A\"\r\n"); },
       "", "  error: bad configuration file: no END_SEARCH line follows the header before the file ends.", 2},
      {"line feeds only",
       [](CheckTest& t) { t.File("tarvex/hold.001", "last_msg = 0\nleft_addr =\nright_addr =\nend_search\n"); }, "",
       // the line feeds are a warning of their own
       "  error: bad configuration file: it ends after 1 header key line of the three (LAST_MSG, LEFT_ADDR and "
       "RIGHT_ADDR). A run",
       2},
      {"empty configuration file", [](CheckTest& t) { t.File("tarvex/hold.001", ""); }, "",
       "  error: the file is empty: a run reports error 62 (Input past end of file) and goes on with the next file\n",
       2},
      // A run started elsewhere: one error, with what to do; the files a run
      // then looks for in the current directory are notes.
      {"missing PARMS.BB", [](CheckTest&) { std::filesystem::remove("PARMS.BB"); }, "",
       "Host parameters from PARMS.BB\n"
       "  error: not in the current directory (" +
           here +
           "): a run reports \" File not found \" and goes on with empty host parameters, so it has no message "
           "index and looks for the configuration files here. Start tarvex in the host's directory, or give that "
           "directory with -C\n"
           "  BB_SIGN      \"\"  empty\n"
           "  MSG_FILE     \"\"  empty\n",
       2},
      {"missing PARMS.BB, quiet", [](CheckTest&) { std::filesystem::remove("PARMS.BB"); }, "-q /1/2/",
       "error: PARMS.BB: not in the current directory (" + here +
           "): a run reports \" File not found \" and goes on with empty host parameters, so it has no message "
           "index and looks for the configuration files here. Start tarvex in the host's directory, or give that "
           "directory with -C\n"
           "\n"
           "A run would meet 1 error (the lines marked \"error:\").\n",
       2},
      {"missing PARMS.BB, its configuration files", [](CheckTest&) { std::filesystem::remove("PARMS.BB"); }, "",
       "\nConfiguration file hold.001\n"
       "  note: without PARMS.BB a run looks for it in the current directory, and reports \"Couldn't find "
       "Config.file hold.001 Tarvex aborting this file ! \" and goes on with the next file\n",
       2},
      {"PARMS.BB a directory",
       [](CheckTest& t) {
         // The standard tree holds PARMS.BB as a file, and a directory of that name cannot be made
         // until the file is gone.
         std::filesystem::remove("PARMS.BB");
         t.Dir("PARMS.BB");
       },
       "",
       "  error: cannot be read: a run reports error 75 (Path/File access error) and goes on with empty host "
       "parameters\n",
       2},
      // A file a run cannot find names the key its path is made from; the word
      // list, which no turn then reaches, has no error of its own.
      {"missing program directory",
       [](CheckTest& t) { t.File("PARMS.BB", ";TARVEX_DIR = nope/\r\nBB_SIGN = W1AW\r\nMSG_FILE = m.dat\r\n"); }, "",
       "  error: not read: a run reports \"Can't find the path to NOPE/hold.001 Tarvex aborting ! \" and goes on "
       "with the next file. Its path is made from ;TARVEX_DIR in PARMS.BB, \"NOPE/\", which names no directory\n"
       "\n"
       "Bad-word list NOPE/BADWORD.LST\n"
       "  not read by a run: no configuration file of the tail is read\n"
       "\n"
       "No warnings.\n",
       2},
      {"a misspelt ;TARVEX_DIR key",
       [](CheckTest& t) {
         // With the key misspelt the line is just another line that begins with ";", so the
         // program directory stays empty and hold.001 is looked for in the current directory. The
         // other three keys are right, which keeps the report at exactly one error.
         t.File("PARMS.BB",
                ";TARVX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
       },
       "-q",
       "error: hold.001: not read: a run reports \"Couldn't find Config.file hold.001 Tarvex aborting this file ! \" "
       "and goes on with the next file. Its path is made from ;TARVEX_DIR in PARMS.BB, which is missing or empty: "
       "the current directory\n"
       "\n"
       "A run would meet 1 error ",
       2},
      {"bad-word list ending in blanks", [](CheckTest& t) { t.File("tarvex/BADWORD.LST", "cash\r\n   "); }, "",
       "  error: cannot be read (its last line holds only blanks): a run reports error 62 (Input past end of file) "
       "in the turn of every configuration file\n",
       2},
      // An empty path is named by the key that gives it, in the run's own words.
      {"no message index path",
       [](CheckTest& t) { t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_DIR = mail/\r\n"); }, "",
       "  error: the message index has no name (MSG_FILE in PARMS.BB is missing or empty): the scan of every "
       "configuration file ends with error 64 (Bad file name)\n"
       "  BB_SIGN      \"W1AW\"\n"
       "  MSG_FILE     \"\"  empty\n",
       2},
      {"a misspelt MSG_FILE key",
       [](CheckTest& t) {
         // Without its underscore MSGFILE is no key, so MSG_FILE stays empty. The expected text
         // starts at the section heading to make sure that the error comes directly below it,
         // before the list of parameters.
         t.File("PARMS.BB",
                ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSGFILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
       },
       "",
       "Host parameters from PARMS.BB\n"
       "  error: the message index has no name (MSG_FILE in PARMS.BB is missing or empty): the scan of every "
       "configuration file ends with error 64 (Bad file name)\n",
       2},
      {"missing bad-word list is no error", [](CheckTest&) { std::filesystem::remove("tarvex/BADWORD.LST"); }, "",
       "  missing: a run creates it empty, and no message is held for its text\n", 0},
      {"missing message index", [](CheckTest&) { std::filesystem::remove("mail/msgs.dat"); }, "",
       "  error: the message index is missing: a run creates an empty index and examines nothing\n", 2},
      {"text directory missing",
       [](CheckTest& t) {
         // There is no texts directory in the tree. The fix offered is mail/, the directory that
         // holds the message index and the text of message 10.
         t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = texts/\r\n");
       },
       "",
       "  error: MSG_DIR names no directory: the text search of the first message that reaches a search block fails "
       "with \"Can't find the path to ...\". Fix: MSG_DIR = mail/\n",
       2},
      {"a misspelt search line leaves no search block",
       [](CheckTest& t) { t.File("tarvex/hold.001", kHeaderKeys + "serach\r\nlook_one = \"SALE\"\r\nend_search\r\n"); },
       "",
       "  error: no search block, although lines that look meant are passed over (see the warnings): a run holds no "
       "message under this file, and rewrites LAST_MSG to 10 all the same\n",
       2},
      {"bad-word list of bare line feeds", [](CheckTest& t) { t.File("tarvex/BADWORD.LST", "cash\npills\n"); }, "",
       "  error: its lines end with a line feed alone, which does not end an entry: a run reads its 2 lines as 1 word, "
       "and a word followed by a line feed alone is never searched for. Fix: give it CR LF line ends (unix2dos "
       "tarvex/BADWORD.LST, from the dos2unix package)\n",
       2},
      {"an empty list", [](CheckTest&) {}, "/",
       "\nThe command tail chooses no configuration file: a run goes straight to its end.\n", 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before lay: the callbacks remove and replace files of the standard tree, and
    // std::filesystem::remove would have nothing to remove if an earlier case had already taken
    // the file away.
    Reset();
    c.lay(*this);
    // Starts at a value that no case expects, so a check that failed to report its status could
    // not pass for a clean one.
    int status = -1;
    const std::string out = Check(c.tail, &status);
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(status, c.status);
    // A report with errors has to close with the verdict that counts them. For status 0 the
    // closing line differs between the cases, so it is not checked here.
    if (c.status == 2) {
      EXPECT_NE(out.find("\nA run would meet "), std::string::npos);
    }
  }
}

// The same missing PARMS.BB as in the table above, but reached through -C. The advice has to
// differ: a user who already gave -C must be told that it names the wrong directory, not that the
// option exists.
TEST_F(CheckTest, AMissingParmsBbUnderDashCSaysToGiveTheHostsDirectory) {
  MakeDir("elsewhere");
  // Taken before the check, because -C changes the current directory and the expected path is this
  // one with "/elsewhere" added.
  const std::string dir_resolved = std::filesystem::current_path().string();
  int status = -1;
  const std::string out = Check("-q -C elsewhere /1/", &status);
  // The current directory belongs to the whole process and outlasts the call, so it has to be set
  // back here. Otherwise relative names used after this point would be looked up inside elsewhere.
  std::filesystem::current_path(dir());  // -C entered it
  EXPECT_EQ(out,
            "error: PARMS.BB: not in \"elsewhere\" (-C: " + dir_resolved +
                "/elsewhere): a run reports \" File not found \" and goes on with empty host parameters, so it has "
                "no message index and looks for the configuration files there. Give -C the host's directory\n"
                "\n"
                "A run would meet 1 error (the lines marked \"error:\").\n");
  EXPECT_EQ(status, 2);
}

// A run opens the text of each message its search reaches for reading and
// writing; one it cannot open ends that file's turn. Here message 10's text
// is a directory, and only a file whose search reaches 10 meets it.
TEST_F(CheckTest, ATextARunCannotOpenIsAnErrorOfEachFileWhoseSearchReachesIt) {
  // One block with an entry that the title "Hello" does not contain, and no end_search, so that a
  // case can add an accept_call line before closing it.
  const std::string block = "search\r\nlook_one = \"SALE\"\r\n";
  // Messages are examined from the newest down: 11 is done before 10 stops the turn, and whatever
  // lies below 10 is left out. LAST_MSG stays as it was, so the same message stops the next run
  // too, which is why the text has to be mended.
  const std::string error =
      "  error: the text of message 10 (mail/BB10.MSG) is a directory: a run meets error 75 (Path/File access error) "
      "at message 10 and reports \"Error # 75 Msg.# 10 Aborted \"; the turn ends there and LAST_MSG is kept, so no "
      "message below 10 is examined under this file until the text is mended\n";
  struct Case {
    const char* name;
    std::string config;
    uint8_t status = 0;  // message 10's status byte
    // Whether the search gets as far as opening the text of message 10. The check must apply the
    // same conditions as a run, in order not to report a text that the run would never open.
    bool reached;
  };
  // Each case after the first stops short of the text for a different reason: the sender K1ABC is
  // accepted, the to-call ALL is not SYSOP, the status byte 1 marks the message as held, number 10
  // is not above LAST_MSG 10, or there is no block to search with.
  const Case cases[] = {
      {"searched", kHeaderKeys + block + "end_search\r\n", 0, true},
      {"an accepted sender", kHeaderKeys + block + "accept_call = \"K1ABC\"\r\nend_search\r\n", 0, false},
      {"an address that fails", "last_msg = 0\r\nleft_addr = SYSOP\r\nright_addr =\r\n" + block + "end_search\r\n", 0,
       false},
      {"held already", kHeaderKeys + block + "end_search\r\n", 1, false},
      {"not newer than LAST_MSG", "last_msg = 10\r\nleft_addr =\r\nright_addr =\r\n" + block + "end_search\r\n", 0,
       false},
      {"no search block", kHeaderKeys + "end_search\r\n", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // 11, newer, is searched first where the search reaches it.
    WriteIndex({{1, 0}, {10, c.status, "ALL", "WW", "K1ABC", "Hello"}, {11, 0, "ALL", "WW", "K2ABC", "Weather"}});
    WriteText(11, "a text\r\n");
    // Reset has just written this text as a file, which has to go before a directory can take its
    // name.
    std::filesystem::remove("mail/BB10.MSG");
    MakeDir("mail/BB10.MSG");
    // The case goes into hold.002 and the tail below names only that file. The hold.001 from Reset
    // does reach message 10, so checking it as well would bring the error into every case.
    WriteFile("tarvex/hold.002", c.config);
    int status = -1;
    const std::string out = Check("/2/", &status);
    // Compares two truth values, so it checks both directions: the error is there when the text is
    // reached and absent when it is not.
    EXPECT_EQ(out.find(error) != std::string::npos, c.reached) << out;
    // Only the difference between an error and no error matters. The cases that do not reach the
    // text may still have warnings, as the one without a search block does, so their status can be
    // 0 or 1.
    EXPECT_EQ(status == 2, c.reached) << out;
  }
}

// Fills the list just past its limit of 50 entries. "one" is entry 1, the blank line entry 2, and
// the loop adds word3 to word50 as entries 3 to 50.
TEST_F(CheckTest, BadWordListShowsEmptyEntriesAndThoseNeverRead) {
  std::string words = "%one%\r\n\r\n";
  for (int i = 3; i <= 50; ++i) words += "word" + std::to_string(i) + ",";
  // The loop leaves a comma after word50, so late1 starts an entry of its own, number 51, and
  // "late 2" is number 52. Both lie beyond the limit and are listed together as never read.
  words += "late1, \"late 2\"\r\n";
  WriteFile("tarvex/BADWORD.LST", words);
  const std::string out = Check();
  EXPECT_NE(out.find("\n  1  \"one\"\n  2  \"\"  empty: matches nothing\n  3  \"word3\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  50 \"word50\"\n  never read (only the first 50 entries are): \"late1\" \"late 2\"\n"),
            std::string::npos)
      << out;
}

// A run creates missing files and rewrites the ones it reads, while the check follows the same
// steps and must do neither. The trees are chosen where that is hardest to keep apart: files a run
// would create, a word list that fails while being read, and a missing message text.
TEST_F(CheckTest, ChangesAndCreatesNoFile) {
  const std::function<void(CheckTest&)> trees[] = {
      [](CheckTest&) {},
      [](CheckTest&) {
        // Each of these a run would create.
        std::filesystem::remove("tarvex/BADWORD.LST");
        std::filesystem::remove("mail/msgs.dat");
      },
      [](CheckTest& t) { t.File("tarvex/BADWORD.LST", "x\r\n  "); },
      // A run creates the text; the check opens it as a run does.
      [](CheckTest&) { std::filesystem::remove("mail/BB10.MSG"); },
  };
  for (const auto& lay : trees) {
    Reset();
    lay(*this);
    // Taken after lay, so that the files the callback itself removed or replaced are part of the
    // starting state and do not show up as changes.
    const auto before = TreeSnapshot(dir());
    // The tail also names hold.002, which the standard tree does not have, so a missing
    // configuration file is covered in each of the trees too.
    Check("/1/2/");
    EXPECT_EQ(TreeSnapshot(dir()), before);
  }
}

// Like ErrorCase, but with several passages for one report, which lets a case check places that
// lie far apart.
struct TreeCase {
  const char* name;
  std::function<void(CheckTest&)> lay;
  std::string tail;
  int status;
  std::vector<std::string> shown;  // each expected in the output
};

// Pairs the exit status with its reason, above all where one and the same mistake is a warning in
// one tree and an error in another.
TEST_F(CheckTest, ExitStatusAndWarningsOnBrokenTrees) {
  // Here the block has a real entry, so that it can hold messages. Callbacks that use this string
  // capture it by reference, which works because they are called before the test body ends.
  const std::string end = "search\r\nlook_one = \"SALE\"\r\nend_search\r\n";
  // "10O0" has a letter O after the 10, so the number ends there and reads as 10. In "/1/2" the 2
  // is not closed by a slash and is dropped, leaving hold.001. Names are filled up with zeros to
  // three characters and a blank counts as one of them: "2" becomes 002, but "1 " becomes "01 ",
  // so the file looked for is "hold.01 ", which does not exist and makes the status 2.
  const TreeCase cases[] = {
      {"a sound tree", [](CheckTest&) {}, "/1/", 0, {"\nNo warnings.\n"}},
      {"LAST_MSG with more than a number",
       [&](CheckTest& t) { t.File("tarvex/hold.001", "last_msg = 10O0\r\nleft_addr =\r\nright_addr =\r\n" + end); },
       "",
       1,
       {"  TARVEX/hold.001 line 1: last_msg = 10O0\n"
        "    the LAST_MSG value has \"O0\" after its number: it reads as 10\n"}},
      {"LAST_MSG above the newest message",
       [&](CheckTest& t) { t.File("tarvex/hold.001", "last_msg = 500\r\nleft_addr =\r\nright_addr =\r\n" + end); },
       "",
       1,
       {"  TARVEX/hold.001 line 1: last_msg = 500\n"
        "    LAST_MSG 500 is above the newest message in the index (10): a run examines no message and rewrites "
        "LAST_MSG to 10, so the next run examines the messages after it\n"}},
      {"tail without its last slash",
       [](CheckTest&) {},
       "/1/2",
       1,
       {"  command tail: /1/2\n    does not end with \"/\": a run processes hold.001 alone\n"}},
      {"tail with blanks in its names",
       [](CheckTest& t) { t.File("tarvex/hold.002", kHeaderKeys + "end_search\r\n"); },
       "/1 /2/",
       2,
       {"  command tail: /1 /2/\n    holds blanks between its slashes, which stay in the names: a run takes "
        "\"TARVEX/hold.01 \" and \"TARVEX/hold.002\"\n",
        "\nConfiguration file TARVEX/hold.01 \n  error: not read"}},
      {"lines a rewrite drops",
       [&](CheckTest& t) {
         t.File("tarvex/hold.001", "; mine\r\n" + kHeaderKeys + "search\r\nlast_ext = 1\r\nend_search\r\nsearch\r\n");
       },
       "",
       1,
       {"  note: a run drops its 1 \";\" comment line for its own, keeping the file as it is now as "
        "hold.001.bak\n",
        // each line once
        "  TARVEX/hold.001 line 6: last_ext = 1\n    LAST_EXT is read but has no effect\n"
        "  TARVEX/hold.001 line 8: search\n    comes after the line that ends the reading (line 7) and is never read\n"
        "\nA run would"}},
      {"text directory without its separator",
       [](CheckTest& t) {
         // Without its separator MSG_DIR joins with the file name to "MAILBB10.MSG", which does
         // not exist. This is an error and no warning because hold.001 has message 10 to examine:
         // a run would create that text empty and then hold nothing.
         t.File("PARMS.BB",
                ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail\r\n");
       },
       "",
       2,
       {"  error: the text of the newest message is not under MSG_DIR (as \"MAILBB10.MSG\"): a run creates each text "
        "it looks for empty, and holds no message whose text is empty, not even for its title. Fix: MSG_DIR = "
        "mail/\n"}},
      {"texts beside the index, not in MSG_DIR",
       [](CheckTest& t) {
         // The directory exists but is empty, so the check cannot object to MSG_DIR itself and has
         // to notice that the newest message has no text there.
         t.Dir("texts");
         t.File("PARMS.BB",
                ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = texts/\r\n");
       },
       "",
       2,
       {"(as \"TEXTS/BB10.MSG\"): a run creates each text it looks for empty, and holds no message whose text is "
        "empty, not even for its title. Fix: MSG_DIR = mail/\n"}},
      {"texts missing while no file examines a message",
       [&](CheckTest& t) {
         // The same wrong MSG_DIR as two cases above, but LAST_MSG is already 10. No text is
         // looked for in this run, so the finding drops from an error to a warning and the status
         // from 2 to 1.
         t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail\r\n");
         t.File("tarvex/hold.001", "last_msg = 10\r\nleft_addr =\r\nright_addr =\r\n" + end);
       },
       "",
       1,
       {"  PARMS.BB: MAIL\n    the text of the newest message is not under MSG_DIR", "  a run examines no message\n"}},
      {"missing message index",
       [](CheckTest&) { std::filesystem::remove("mail/msgs.dat"); },
       "",
       2,
       {"  error: the message index is missing: a run creates an empty index and examines nothing\n"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.lay(*this);
    int status = -1;
    const std::string out = Check(c.tail, &status);
    EXPECT_EQ(status, c.status) << out;
    // Prints the missing passage together with the whole report, since with several passages in a
    // case the report alone would not tell which one failed.
    for (const std::string& part : c.shown) EXPECT_NE(out.find(part), std::string::npos) << part << "\nin\n" << out;
  }
}

// To the loader a file of bare line feeds is one very long line. Quoting it in full would fill the
// screen, and warning about each of its parts would bury the cause, so the check must give one
// finding with a shortened quote.
TEST_F(CheckTest, AFileOfBareLineFeedsIsReportedOnceWithTheFixOnOneScreenLine) {
  std::string lines = "last_msg = 0\nleft_addr =\nright_addr =\nsearch\n";
  // Makes the single line several hundred characters long, far beyond what the report may quote of
  // it.
  for (int i = 0; i < 40; ++i) lines += "look_one = \"WORD" + std::to_string(i) + "\"\n";
  // The name is needed in two spellings: as the file is written and named in the fix command,
  // tarvex/hold.001, and as the report forms it from PARMS.BB, TARVEX/hold.001.
  struct Case {
    std::string file;
    std::string bytes;
    std::string formed;  // as the warning names it
    std::string quoted;  // how the line it quotes begins
  };
  const Case cases[] = {
      {"tarvex/hold.001", lines + "end_search\n", "TARVEX/hold.001", "last_msg = 0\\nleft_addr"},
      // one line, two words: the last word of the line is never found
      {"tarvex/BADWORD.LST", "cash, pills\n", "TARVEX/BADWORD.LST", "cash, pills"},
      {"PARMS.BB", ";TARVEX_DIR = tarvex/\nBB_SIGN = W1AW\nMSG_FILE = mail/msgs.dat\nMSG_DIR = mail/\n", "PARMS.BB",
       ";TARVEX_DIR"},
      // The quote begins after the CR LF of the line before, not with its LF.
      {"tarvex/hold.001", "; mine\r\n" + lines + "end_search\n", "TARVEX/hold.001", "last_msg = 0\\nleft_addr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Reset();
    WriteFile(c.file, c.bytes);
    const std::string out = Check();
    const std::string fix = "Fix: give it CR LF line ends (unix2dos " + c.file + ", from the dos2unix package)";
    // The positions below are worked out backwards from this text, so its absence has to end the
    // test before they are used.
    const size_t at = out.find(fix);
    ASSERT_NE(at, std::string::npos) << out;
    // Searches only behind the fix. The fix itself speaks of line ends and not of a line feed, so
    // a hit means that the finding is reported a second time.
    EXPECT_EQ(out.find("line feed", at + 1), std::string::npos) << "once: " << out;
    // The explanation that holds the fix begins at the nearest line indented by four blanks before
    // it. The line above that is the quote, so going back one more line feed from here and adding
    // 1 gives the first character of the quote.
    const size_t text = out.rfind("\n    ", at);
    const size_t quote = out.rfind('\n', text - 1) + 1;
    const std::string head = "  " + c.formed + ": " + c.quoted;
    EXPECT_EQ(out.compare(quote, head.size(), head), 0) << out.substr(quote, text - quote);
    // The difference is the length of the quote line without its line feed. At most 79 characters
    // fit a screen of 80 columns without wrapping.
    EXPECT_LE(text - quote, 79u) << out.substr(quote, text - quote);
  }
}

// A line feed alone in a file of CR LF lines does not end its line: the
// loader reads what follows, to the next carriage return, as part of it.
// Each such line is reported at its number as the loader counts lines,
// with the lines it hides; an error when one of them is a key line the
// loader would have read where it stands.
TEST_F(CheckTest, AStrayLineFeedIsReportedAtItsLineWithTheLinesItHides) {
  // Starts with a full stop because it is attached directly to the explanation, which has no stop
  // of its own.
  const std::string fix = ". Fix: give it CR LF line ends (unix2dos tarvex/hold.001, from the dos2unix package)";
  struct Case {
    const char* name;
    std::string config;
    std::string shown;
    int status;
  };
  const Case cases[] = {
      {"an accept_call line hidden in the comment before it",
       kHeaderKeys + "search\r\nlook_one = \"SALE\"\r\n; not from W1AW\naccept_call = \"W1AW\"\r\nend_search\r\n",
       "  error: line 6, \"; not from W1AW\", goes on past a line feed alone, which does not end a line: a run reads "
       "the line after it, \"accept_call = \"W1AW\"\", as part of line 6, never as a key line (ACCEPT_CALL)" +
           fix + "\n",
       2},
      {"a comment hidden in a comment", kHeaderKeys + "search\r\n; two\nlines\r\nlook_one = \"SALE\"\r\nend_search\r\n",
       "  TARVEX/hold.001 line 5: ; two\\nlines\n"
       "    goes on past a line feed alone, which does not end a line: a run reads the line after it, \"lines\", as "
       "part of line 5" +
           fix + "\n",
       1},
      {"two lines hidden, a line feed and carriage return between them",
       kHeaderKeys + "search\r\n; a\nb\n\r\nlook_two = \"X\"\r\nlook_one = \"SALE\"\r\nend_search\r\n",
       "  error: line 5, \"; a\", goes on past a line feed alone, which does not end a line: a run reads the 3 lines "
       "after it, \"b\", \"\" and \"look_two = \"X\"\", as part of line 5, never as a key line (LOOK_TWO)" +
           fix + "\n",
       2},
      {"a header key hidden", "last_msg = 0\r\nleft_addr =\r\n; any at-BBS\nright_addr =\r\nsearch\r\nend_search\r\n",
       "  error: line 3, \"; any at-BBS\", goes on past a line feed alone, which does not end a line: a run reads the "
       "line after it, \"right_addr =\", as part of line 3, never as a key line (RIGHT_ADDR)" +
           fix + "\n",
       2},
      {"a search line hidden in the last header key line",
       "last_msg = 0\r\nleft_addr =\r\nright_addr =\nsearch\r\nlook_one = \"SALE\"\r\nend_search\r\n",
       "  error: line 3, \"right_addr =\", goes on past a line feed alone, which does not end a line: a run reads the "
       "line after it, \"search\", as part of line 3, never as a key line (SEARCH)" +
           fix + "\n",
       2},
      // Keys a run would pass over where the line stands.
      {"a list key hidden before the first search",
       kHeaderKeys + "; x\nlook_two = \"A\"\r\nsearch\r\nlook_one = \"SALE\"\r\nend_search\r\n",
       "  TARVEX/hold.001 line 4: ; x\\nlook_two = \"A\"\n    goes on past a line feed alone", 1},
      {"a block key hidden in the header",
       "last_msg = 0\r\n; x\nsearch\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"SALE\"\r\nend_search\r\n",
       "  TARVEX/hold.001 line 2: ; x\\nsearch\n    goes on past a line feed alone", 1},
      {"last_ext hidden", kHeaderKeys + "search\r\nlook_one = \"SALE\"\r\n; x\nlast_ext = 3\r\nend_search\r\n",
       "  TARVEX/hold.001 line 6: ; x\\nlast_ext = 3\n    goes on past a line feed alone", 1},
      {"a line hidden in the line that ends the reading",
       kHeaderKeys + "search\r\nlook_one = \"SALE\"\r\nend_search\nsearch\r\n",
       "  TARVEX/hold.001 line 6: end_search\\nsearch\n    goes on past a line feed alone", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    WriteFile("tarvex/hold.001", c.config);
    int status = -1;
    const std::string out = Check("", &status);
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    // The status separates the two kinds of finding more firmly than the text does, since some of
    // the expected passages are cut off before the explanation ends.
    EXPECT_EQ(status, c.status) << out;
    // At its line, not once for the file.
    EXPECT_EQ(out.find("its lines end with a line feed alone"), std::string::npos) << out;
  }
}

TEST_F(CheckTest, AStrayLineFeedInParmsBbIsWarnedOfAtItsLine) {
  WriteFile("PARMS.BB",
            ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\n; texts\nMSG_DIR = mail/\r\n");
  const std::string out = Check();
  EXPECT_NE(out.find("  PARMS.BB line 4: ; texts\\nMSG_DIR = mail/\n"
                     "    goes on past a line feed alone, which does not end a line: a run reads the line after it, "
                     "\"MSG_DIR = mail/\", as part of line 4, never as a key line (MSG_DIR). Fix: give it CR LF line "
                     "ends (unix2dos PARMS.BB, from the dos2unix package)\n"),
            std::string::npos)
      << out;
  // What a run then does without MSG_DIR is an error of its own.
  EXPECT_NE(out.find("  MSG_DIR      \"\"  the current directory\n"), std::string::npos) << out;
}

// Compares the complete output, so that a section heading or a note slipping through in quiet mode
// is noticed. The missing hold.002 supplies the error and the three-letter word the warning.
TEST_F(CheckTest, QuietShowsOnlyErrorsWarningsAndTheVerdict) {
  WriteFile("tarvex/BADWORD.LST", "sex\r\n");
  int status = -1;
  console_.out.clear();
  status = Run("--check -q /1/2/");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(console_.out,
            "error: TARVEX/hold.002: not read: a run reports \"Couldn't find Config.file TARVEX/hold.002 Tarvex "
            "aborting this file ! \" and goes on with the next file. Its path is made from ;TARVEX_DIR in PARMS.BB, "
            "\"TARVEX/\"\n"
            "\n"
            "Warnings\n"
            "  TARVEX/BADWORD.LST entry 1: sex\n"
            "    has fewer than four characters: it is found inside longer words as well\n"
            "\n"
            "A run would meet 1 error (the lines marked \"error:\").\n");
  // Output collects in the console from one run to the next, so without this the comparison below
  // would also see the first report.
  console_.out.clear();
  WriteFile("tarvex/BADWORD.LST", "cash\r\n");
  // Uses the long option and the opposite order, which must work as well. With no errors and no
  // warnings only the verdict is left, without a blank line before it.
  EXPECT_EQ(Run("--quiet --check"), 0);
  EXPECT_EQ(console_.out, "A run would read every file without error and pass over nothing.\n");
}

// The JSON document holds what the text says: the verdict, the errors and
// warnings with their files, and what was read.
TEST_F(CheckTest, JsonHoldsTheFactsOfTheText) {
  // The second tree has a byte outside ASCII in an entry and the third a tab inside a word, both
  // of which need escaping. The tail names hold.002, which is missing in all three, so there is at
  // least one error to compare.
  const std::function<void(CheckTest&)> trees[] = {
      [](CheckTest&) {},
      [](CheckTest& t) {
        t.File("tarvex/hold.001",
               "last_msg = 5x\r\nleft_addr = all%\r\nright_addr =\r\n"
               "search\r\nlook_one = \"A\" \"\xE9\"\r\nend_search\r\n; mine\r\n");
      },
      [](CheckTest& t) {
        std::filesystem::remove("mail/msgs.dat");
        t.File("tarvex/BADWORD.LST", "ab, \"x\ty\"\r\n");
      },
  };
  for (const auto& lay : trees) {
    Reset();
    lay(*this);
    int status = -1;
    // The second run sees the same files as this one because the check leaves the tree alone, and
    // so its status can serve as the expected one below.
    const std::string text = Check("/1/2/", &status);
    console_.out.clear();
    EXPECT_EQ(Run("--check --json /1/2/"), status);
    const std::optional<JsonValue> doc = ParseJson(console_.out);
    // The document is dereferenced from here on, so output that does not parse has to end the
    // test.
    ASSERT_TRUE(doc) << console_.out;
    EXPECT_EQ((*doc)["status"].number, status);
    EXPECT_NE(text.find("\n" + (*doc)["verdict"].text + "\n"), std::string::npos) << (*doc)["verdict"].text;
    size_t error_lines = 0;
    // Counts the errors in the text. With equal counts here and each error of the document found
    // in the text below, an error missing from the document is noticed as well.
    for (size_t at = text.find("  error: "); at != std::string::npos; at = text.find("  error: ", at + 1))
      ++error_lines;
    ASSERT_EQ((*doc)["errors"].items.size(), error_lines);
    for (const JsonValue& e : (*doc)["errors"].items) {
      EXPECT_NE(text.find("  error: " + e["text"].text + "\n"), std::string::npos) << e["text"].text;
    }
    for (const JsonValue& w : (*doc)["warnings"].items) {
      // A warning about a whole file has no line to quote, and its "line" is null: then the
      // heading is the place alone. Otherwise the document holds the line as it is, and Escaped
      // turns it into the form the text shows, with a tab as \t.
      const std::string head =
          "  " + w["where"].text + (w["line"].kind == JsonValue::kNull ? "" : ": " + Escaped(w["line"].text));
      EXPECT_NE(text.find(head + "\n    " + w["text"].text + "\n"), std::string::npos) << head;
    }
    for (const JsonValue& c : (*doc)["configuration_files"].items) {
      EXPECT_NE(text.find("\nConfiguration file " + c["file"].text + "\n"), std::string::npos);
      // A configuration file that was not read has no LAST_MSG and no blocks to compare; only its
      // heading is in the text.
      if (!c["read"].boolean) continue;
      // The document holds a plain number, while the text shows it as ValueText writes it, so the
      // number takes the same way before the two are compared.
      EXPECT_NE(text.find("  LAST_MSG     " + Trim(ValueText(static_cast<float>(c["LAST_MSG"].number))) + "\n"),
                std::string::npos);
      EXPECT_EQ(c["search_blocks"].items.size(), c["search_blocks"].items.size());
      for (const JsonValue& b : c["search_blocks"].items) {
        // Shown gives an entry the form it has in the text, quotes and escapes included, so the
        // entry with the byte \xE9 can be found there too.
        for (const JsonValue& entry : b["LOOK_ONE"].items) EXPECT_NE(text.find(Shown(entry.text)), std::string::npos);
      }
    }
    for (const JsonValue& w : (*doc)["bad_word_list"]["words"].items) {
      EXPECT_NE(text.find(Shown(w.text)), std::string::npos) << w.text;
    }
    const std::vector<JsonValue>& used_by = (*doc)["bad_word_list"]["used_by"].items;
    // The list may be empty, and front() on an empty vector is undefined. Only the first file is
    // looked for, directly after "used by", where the text begins its list.
    if (!used_by.empty()) {
      EXPECT_NE(text.find("\n  used by " + used_by.front().text), std::string::npos) << text;
    }
    EXPECT_NE(text.find("  MSG_FILE     " + Shown((*doc)["host_parameters"]["MSG_FILE"].text)), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvex
