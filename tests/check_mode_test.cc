// The configuration check on real files: how it shows what a run reads, the
// warnings for lines a run passes over, the errors a run would meet with
// the reasons it would give, its exit status, and that it leaves the tree
// exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"

namespace tarvex {
namespace {

const std::string kHeaderKeys = "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\n";

class CheckTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    Reset();
  }

  void Reset() {
    LayStandardHost("cash, pills\r\n");
    WriteIndex({{1, 0}, {10, 0, "ALL", "WW", "K1ABC", "Hello"}});
    WriteFile("tarvex/hold.001", kHeaderKeys + "search\r\nlook_one = \"SALE\"\r\nend_search\r\n");
  }

  std::string Check(const std::string& tail = "", int* status = nullptr) {
    return RunOutput("--check " + tail, status);
  }
};

TEST_F(CheckTest, ShowsHowARunReadsTheFiles) {
  WriteFile("tarvex/hold.001",
            "; my setup\r\n"
            "last_msg = 1234\r\n"
            "left_addr = all%\r\n"
            "right_addr = ww\r\n"
            "search\r\n"
            "look_one = \"*\"\r\n"
            "search\r\n"
            "look_one = \"for sale\",\"cheap\",\"free\",\"gift\"\r\n"
            "accept_call = \"w1aw\" \" k2\"\r\n"
            "end_search\r\n"
            "; Tarvex V2.12B\r\n");
  WriteFile("tarvex/hold.002", kHeaderKeys + "end_search\r\n");
  WriteFile("tarvex/BADWORD.LST", "cash, %pills%\r\n\r\n\"free money\"\r\nsex\r\n");
  int status = -1;
  EXPECT_EQ(Check("/1/2/", &status),
            "Host parameters from PARMS.BB\n"
            "  BB_SIGN      \"W1AW\"\n"
            "  MSG_FILE     \"MAIL/MSGS.DAT\"  2 records\n"
            "  MSG_DIR      \"MAIL/\"\n"
            "  ;TARVEX_DIR  \"TARVEX/\"\n"
            "\n"
            "Configuration file TARVEX/hold.001\n"
            "  LAST_MSG     1234\n"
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
            "  LEFT_ADDR    \"\"            accepts every to-call\n"
            "  RIGHT_ADDR   \"\"            accepts every at-BBS\n"
            "  no search block: nothing is held\n"
            "\n"
            "Bad-word list TARVEX/BADWORD.LST\n"
            "  1  \"cash\"\n"
            "  2  \"pills\"\n"
            "  3  \"\"  empty: matches nothing\n"
            "  4  \"free money\"\n"
            "  5  \"sex\"\n"
            "\n"
            "Warnings\n"
            "  TARVEX/hold.001 line 8: look_one = \"for sale\",\"cheap\",\"free\",\"gift\"\n"
            "    the text \",\" between two quoted strings became an entry of its own\n"
            "  TARVEX/hold.001 line 8: look_one = \"for sale\",\"cheap\",\"free\",\"gift\"\n"
            "    the text \",\" between two quoted strings became an entry of its own\n"
            "  TARVEX/hold.001 line 8: look_one = \"for sale\",\"cheap\",\"free\",\"gift\"\n"
            "    the text \",\" between two quoted strings became an entry of its own\n"
            "  TARVEX/BADWORD.LST entry 5: sex\n"
            "    has fewer than four characters: it is found inside longer words as well\n"
            "\n"
            "A run would read every file without error.\n");
  EXPECT_EQ(status, 0);
}

struct WarningCase {
  const char* name;
  std::string config;
  std::string warning;  // the expected line and explanation, "line N: ..."
};

TEST_F(CheckTest, WarnsOfLinesThatLookMeantButArePassedOver) {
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
       "    LAST_EXT is read but has no effect, and a rewrite drops it\n"},
      {"a 51st search block", [] {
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
       "line 2: left_addr = " + std::string(40, 'A') + "B\n"
       "    the value is longer than 40 characters after the \"=\": only its first 40 are read\n"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("tarvex/hold.001", c.config);
    int status = -1;
    const std::string out = Check("", &status);
    EXPECT_NE(out.find("\n  TARVEX/hold.001 " + c.warning), std::string::npos) << out;
    EXPECT_EQ(status, 0);  // warnings alone are no error
  }
}

TEST_F(CheckTest, FilesAsTheProgramRewritesThemHaveNoWarnings) {
  WriteFile("tarvex/hold.001", kHeaderKeys +
                                   "search\r\nlook_one = \"SALE\" \"FREE\"\r\nlook_two = \"CHEAP\"\r\n"
                                   "accept_call = \"W1AW\"\r\nsearch\r\nlook_one = \"X\"\r\nend_search\r\n");
  WriteFile("tarvex/hold.002", "; a short one\r\n" + kHeaderKeys + "search\r\nlook_two = \"Y\"\r\nend_search\r\n");
  ASSERT_EQ(Run("/1/2/"), 0);
  ASSERT_NE(ReadFile("tarvex/hold.001").find("; Subject searches"), std::string::npos);
  const std::string out = Check("/1/2/");
  EXPECT_NE(out.find("\nNo warnings.\n\nA run would read every file without error.\n"), std::string::npos) << out;
}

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
      {"text directory missing",
       ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = texts/\r\n",
       "PARMS.BB: TEXTS/\n"
       "    MSG_DIR names no directory: the text search of the first message that reaches a search block fails "
       "with \"Can't find the path to ...\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("PARMS.BB", c.parms);
    const std::string out = Check();
    EXPECT_NE(out.find("\nWarnings\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  " + c.warning), std::string::npos) << out;
  }
}

struct ErrorCase {
  const char* name;
  std::function<void(CheckTest&)> lay;
  std::string tail;
  std::string shown;  // expected in the output
  int status;
};

TEST_F(CheckTest, ReportsWhatARunWouldMeetWithTheReasonItWouldGive) {
  const ErrorCase cases[] = {
      {"all good", [](CheckTest&) {}, "", "\nA run would read every file without error.\n", 0},
      {"missing configuration file", [](CheckTest&) {}, "/1/2/",
       "\nConfiguration file TARVEX/hold.002\n"
       "  error: not read: a run reports \"Couldn't find Config.file TARVEX/hold.002 Tarvex aborting this file ! \" "
       "and goes on with the next file\n",
       1},
      {"header cut short",
       [](CheckTest& t) { t.File("tarvex/hold.001", "last_msg = 0\r\nleft_addr =\r\n"); }, "",
       "  error: bad configuration file: it ends after 2 header key lines of the three (LAST_MSG, LEFT_ADDR and "
       "RIGHT_ADDR). A run reports \"SRV>:Bad TARVEX/hold.001 configuration file, NO ACTION TAKEN , reconfigure  \" "
       "and processes no later file\n",
       1},
      {"third header key last", [](CheckTest& t) { t.File("tarvex/hold.001", kHeaderKeys); }, "",
       "  error: bad configuration file: it ends with its third header key line, and END_SEARCH must follow the "
       "header.",
       1},
      {"no end_search", [](CheckTest& t) { t.File("tarvex/hold.001", kHeaderKeys + "search\r\nlook_one = \"A\"\r\n"); },
       "", "  error: bad configuration file: no END_SEARCH line follows the header before the file ends.", 1},
      {"line feeds only",
       [](CheckTest& t) { t.File("tarvex/hold.001", "last_msg = 0\nleft_addr =\nright_addr =\nend_search\n"); }, "",
       "  error: bad configuration file: it ends after 1 header key line of the three (LAST_MSG, LEFT_ADDR and "
       "RIGHT_ADDR) (its line feeds without carriage returns do not end lines).",
       1},
      {"empty configuration file", [](CheckTest& t) { t.File("tarvex/hold.001", ""); }, "",
       "  error: the file is empty: a run reports error 62 (Input past end of file) and goes on with the next file\n",
       1},
      {"missing PARMS.BB", [](CheckTest&) { std::filesystem::remove("PARMS.BB"); }, "",
       "Host parameters from PARMS.BB\n"
       "  error: PARMS.BB cannot be read: a run reports \" File not found \" and goes on with empty host "
       "parameters\n",
       1},
      {"missing program directory",
       [](CheckTest& t) { t.File("PARMS.BB", ";TARVEX_DIR = nope/\r\nBB_SIGN = W1AW\r\nMSG_FILE = m.dat\r\n"); }, "",
       "  error: not read: a run reports \"Can't find the path to NOPE/hold.001 Tarvex aborting ! \" and goes on "
       "with the next file\n",
       1},
      {"bad-word list ending in blanks", [](CheckTest& t) { t.File("tarvex/BADWORD.LST", "cash\r\n   "); }, "",
       "  error: cannot be read (its last line holds only blanks): a run reports error 62 (Input past end of file) "
       "in the turn of every configuration file\n",
       1},
      {"no message index path",
       [](CheckTest& t) { t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_DIR = mail/\r\n"); }, "",
       "  MSG_FILE     \"\"  cannot be opened\n", 1},
      {"missing bad-word list is no error", [](CheckTest&) { std::filesystem::remove("tarvex/BADWORD.LST"); }, "",
       "  missing: a run creates it empty, and no message is held for its text\n", 0},
      {"missing message index is no error", [](CheckTest&) { std::filesystem::remove("mail/msgs.dat"); }, "",
       "  MSG_FILE     \"MAIL/MSGS.DAT\"  missing: a run creates it empty and examines no message\n", 0},
      {"an empty list", [](CheckTest&) {}, "/",
       "\nThe command tail chooses no configuration file: a run goes straight to its end.\n", 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.lay(*this);
    int status = -1;
    const std::string out = Check(c.tail, &status);
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(status, c.status);
    if (c.status != 0) {
      EXPECT_NE(out.find("\nA run would meet "), std::string::npos);
    }
  }
}

TEST_F(CheckTest, BadWordListShowsEmptyEntriesAndThoseNeverRead) {
  std::string words = "%one%\r\n\r\n";
  for (int i = 3; i <= 50; ++i) words += "word" + std::to_string(i) + ",";
  words += "late1, \"late 2\"\r\n";
  WriteFile("tarvex/BADWORD.LST", words);
  const std::string out = Check();
  EXPECT_NE(out.find("\n  1  \"one\"\n  2  \"\"  empty: matches nothing\n  3  \"word3\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  50 \"word50\"\n  never read (only the first 50 entries are): \"late1\" \"late 2\"\n"),
            std::string::npos)
      << out;
}

TEST_F(CheckTest, ChangesAndCreatesNoFile) {
  const std::function<void(CheckTest&)> trees[] = {
      [](CheckTest&) {},
      [](CheckTest&) {
        // Each of these a run would create.
        std::filesystem::remove("tarvex/BADWORD.LST");
        std::filesystem::remove("mail/msgs.dat");
      },
      [](CheckTest& t) { t.File("tarvex/BADWORD.LST", "x\r\n  "); },
  };
  for (const auto& lay : trees) {
    Reset();
    lay(*this);
    const auto before = TreeSnapshot(dir());
    Check("/1/2/");
    EXPECT_EQ(TreeSnapshot(dir()), before);
  }
}

}  // namespace
}  // namespace tarvex
