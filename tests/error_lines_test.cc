// The line each run-time error writes on standard error beside the
// console's message: the file as found (or as formed when it is not there),
// what was being done, the system's reason and the error number; and the
// bad-configuration exit with its reason. The console stream on standard
// output is that of a run without these lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "cli/program.h"
#include "testing/faulty_file_system.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

const std::string kHold =
    "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"SALE\"\r\nend_search\r\n";
const std::string kHeader = "last_msg = 100\r\nleft_addr =\r\nright_addr =\r\n";

class ErrorLinesTest : public RunFixture {
 protected:
  // Rebuilds a board with one message, number 10, whose subject "For sale" meets the "SALE" search
  // of kHold. It starts from an empty directory, so nothing left by an earlier case or run can
  // affect the next one.
  void Lay() {
    ClearScratch();
    WriteStandardParms();
    WriteFile("tarvex/hold.001", kHold);
    WriteFile("tarvex/BADWORD.LST", "cash\r\n");
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteText(10, "a text\r\n");
  }

  // Takes the file system as a parameter so that a test can pass a fault-injecting wrapper in
  // place of the fixture's own. The line is split at white space with no quoting: "--dry-run /1/"
  // becomes two arguments, and no argument can contain a blank.
  int RunOn(FileSystem& fs, const std::string& line) {
    // The console belongs to the fixture and outlives a run, so both streams are emptied first;
    // otherwise the exact comparisons of standard error would also see the lines of earlier runs.
    console_.out.clear();
    console_.err.clear();
    std::vector<std::string> args;
    std::istringstream in(line);
    for (std::string w; in >> w;) args.push_back(w);
    Platform platform{fs, clock_, console_};
    return RunProgram(args, platform);
  }
};

TEST_F(ErrorLinesTest, EachErrorTheHandlerReportsHasItsLineOnStandardError) {
  struct Case {
    const char* name;
    // The change that spoils the tree, applied after Lay() has written the sound one.
    std::function<void(ErrorLinesTest&)> lay;
    std::string console;  // the handler's message on standard output
    std::string line;  // on standard error
    // Left out by the cases whose trouble lies in the files themselves; it is then empty and the
    // wrapper gets no rule.
    std::optional<FaultRule> fault;
  };
  // The same system reason can go with different error numbers: a missing hold.001 in a directory
  // that exists gives 53, while a missing directory gives 76. A path found on disk appears in its
  // own case (tarvex/), though the console shows TARVEX/; one that is not found keeps the
  // upper-case form (NOPE/). Without PARMS.BB two opens fail in turn, so that case expects two
  // lines.
  const Case cases[] = {
      {"missing configuration file", [](ErrorLinesTest&) { std::filesystem::remove("tarvex/hold.001"); },
       "Couldn't find Config.file TARVEX/hold.001 Tarvex aborting this file ! \n\n",
       "tarvex: tarvex/hold.001: cannot open for reading: No such file or directory (error 53)\n"},
      {"missing PARMS.BB", [](ErrorLinesTest&) { std::filesystem::remove("PARMS.BB"); }, " File not found \n",
       "tarvex: PARMS.BB: cannot open for reading: No such file or directory (error 53)\n"
       // and the configuration file then looked for in the current directory
       "tarvex: hold.001: cannot open for reading: No such file or directory (error 53)\n"},
      {"missing program directory",
       [](ErrorLinesTest& t) { t.File("PARMS.BB", ";TARVEX_DIR = nope/\r\nBB_SIGN = W1AW\r\n"); },
       "Can't find the path to NOPE/hold.001 Tarvex aborting ! \n\n",
       "tarvex: NOPE/hold.001: cannot open for reading: No such file or directory (error 76)\n"},
      {"empty configuration file", [](ErrorLinesTest& t) { t.File("tarvex/hold.001", ""); },
       "Error # 62 Msg.#  Aborted \n\n", "tarvex: tarvex/hold.001: cannot read: Input past end of file (error 62)\n"},
      {"bad-word list ending in blanks", [](ErrorLinesTest& t) { t.File("tarvex/BADWORD.LST", "cash\r\n  "); },
       "Error # 62 Msg.#  Aborted \n\n",
       "tarvex: tarvex/BADWORD.LST: cannot read: Input past end of file (error 62)\n"},
      {"full disk under the report", [](ErrorLinesTest&) {}, "Error # 61 Msg.# 10 Aborted \n\n",
       "tarvex: HOLD.OUT: cannot write: No space left on device (error 61)\n",
       FaultRule{FsOp::kWrite, "HOLD.OUT", 2, ENOSPC}},
      {"index that fails when read", [](ErrorLinesTest&) {}, "Error # 57 Msg.#  Aborted \n\n",
       "tarvex: mail/msgs.dat: cannot read: Input/output error (error 57)\n", FaultRule{FsOp::kRead, "msgs.dat"}},
      // Never an empty name: the file that has none is named by its key.
      {"no MSG_FILE in PARMS.BB",
       [](ErrorLinesTest& t) { t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_DIR = mail/\r\n"); },
       "Error # 64 Msg.#  Aborted \n\n",
       "tarvex: the message index has no name (MSG_FILE in PARMS.BB is missing or empty): Bad file name (error 64)\n"},
      // A path's control bytes are shown escaped, and the line stays one.
      {"a program directory with a tab and a line feed",
       [](ErrorLinesTest& t) { t.File("PARMS.BB", ";TARVEX_DIR = a\tb\x9b\n/\r\nBB_SIGN = W1AW\r\n"); },
       "Can't find the path to A\tB\x9b\n/hold.001 Tarvex aborting ! \n\n",
       "tarvex: A\\tB\\x9B\\n/hold.001: cannot open for reading: No such file or directory (error 76)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay();
    c.lay(*this);
    // A new wrapper for each case, so no rule or count of calls carries over: the full-disk rule,
    // for example, must fail the second write to HOLD.OUT of this run.
    FaultyFileSystem faulty(fs_);
    if (c.fault) faulty.AddFault(*c.fault);
    // The exit status stays 0 even when a configuration file's turn ends in an error.
    EXPECT_EQ(RunOn(faulty, "/1/"), 0);
    EXPECT_NE(console_.out.find(c.console), std::string::npos) << console_.out;
    // Compared whole, unlike the console text above, so an extra, repeated or missing line fails
    // the case.
    EXPECT_EQ(console_.err, c.line);
  }
}

// One cause, one line: a file that fails again with the same reason and
// number (whatever was being done) gets no second line, and the end of the
// run, however it ends, says how many times more it failed. The console
// still shows every error, as the host expects.
TEST_F(ErrorLinesTest, AFileThatFailsAgainForTheSameCauseHasOneLineAndItsCount) {
  struct Case {
    const char* name;
    std::function<void(ErrorLinesTest&)> lay;
    std::vector<FaultRule> faults;
    std::string tail;
    std::string err;  // standard error, whole
    size_t errors;  // the handler's messages (each with its bell) on the console
  };
  const std::string bad_words = "tarvex: tarvex/BADWORD.LST: cannot append: ";
  const Case cases[] = {
      {"a report that may not be opened, at two report checks and the clean-up", nullptr,
       {{FsOp::kOpen, "HOLD.OUT", 1, EACCES, true}}, "/1/2/",
       "tarvex: HOLD.OUT: cannot open for reading and writing: Permission denied (error 75)\n"
       "tarvex: HOLD.OUT: Permission denied (error 75) (and 2 times more)\n",
       3},
      {"two causes on one file: a line for each, and the count of the one that came again", nullptr,
       {{FsOp::kOpen, "BADWORD.LST", 1, EACCES}, {FsOp::kOpen, "BADWORD.LST", 2, EIO},
        {FsOp::kOpen, "BADWORD.LST", 3, EACCES}},
       "/1/2/3/",
       bad_words + "Permission denied (error 75)\n" +
           "tarvex: tarvex/BADWORD.LST: cannot open for reading: Input/output error (error 57)\n" +
           "tarvex: tarvex/BADWORD.LST: Permission denied (error 75) (and 1 time more)\n",
       3},
      {"the count comes also when the bad-configuration exit ends the run",
       [](ErrorLinesTest& t) { t.File("tarvex/hold.003", "last_msg = 0\r\n"); },
       {{FsOp::kOpen, "HOLD.OUT", 1, EACCES, true}}, "/1/2/3/",
       "tarvex: HOLD.OUT: cannot open for reading and writing: Permission denied (error 75)\n"
       "tarvex: tarvex/hold.003: bad configuration file: it ends after 1 header key line of the three (LAST_MSG, "
       "LEFT_ADDR and RIGHT_ADDR); the run ends here\n"
       "tarvex: HOLD.OUT: Permission denied (error 75) (and 1 time more)\n",
       2},
      {"the same configuration file missing twice", [](ErrorLinesTest&) { std::filesystem::remove("tarvex/hold.001"); },
       {}, "/1/1/",
       "tarvex: tarvex/hold.001: cannot open for reading: No such file or directory (error 53)\n"
       "tarvex: tarvex/hold.001: No such file or directory (error 53) (and 1 time more)\n",
       2},
      {"two files missing: a line for each",
       [](ErrorLinesTest&) {
         std::filesystem::remove("tarvex/hold.002");
         std::filesystem::remove("tarvex/hold.003");
       },
       {}, "/2/3/",
       "tarvex: tarvex/hold.002: cannot open for reading: No such file or directory (error 53)\n"
       "tarvex: tarvex/hold.003: cannot open for reading: No such file or directory (error 53)\n",
       2},
      // A failure without a file is named by what its line says.
      {"no MSG_FILE under two files",
       [](ErrorLinesTest& t) {
         t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_DIR = mail/\r\n");
       },
       {}, "/1/2/",
       "tarvex: the message index has no name (MSG_FILE in PARMS.BB is missing or empty): Bad file name (error 64)\n"
       "tarvex: the message index has no name (MSG_FILE in PARMS.BB is missing or empty): Bad file name (error 64) "
       "(and 1 time more)\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay();
    WriteFile("tarvex/hold.002", kHold);
    WriteFile("tarvex/hold.003", kHold);
    if (c.lay) c.lay(*this);
    FaultyFileSystem faulty(fs_);
    for (const FaultRule& rule : c.faults) faulty.AddFault(rule);
    EXPECT_EQ(RunOn(faulty, c.tail), 0);
    EXPECT_EQ(console_.err, c.err);
    EXPECT_EQ(std::count(console_.out.begin(), console_.out.end(), '\a'), static_cast<std::ptrdiff_t>(c.errors))
        << console_.out;
  }
}

TEST_F(ErrorLinesTest, BadConfigurationExitNamesTheFileAndWhy) {
  struct Case {
    std::string config;
    // Just the middle of the expected line; the check below adds the file name before it and the
    // closing words after it.
    std::string why;
  };
  // Each file stops at a later point than the one before, except the last, which has all its lines
  // but ends them with bare line feeds. It therefore reads as one long line, and the count given
  // is 1 header key line, not 3.
  const Case cases[] = {
      {"last_msg = 0\r\nleft_addr =\r\n",
       "it ends after 2 header key lines of the three (LAST_MSG, LEFT_ADDR and RIGHT_ADDR)"},
      {"last_msg = 0\r\nleft_addr =\r\nright_addr =\r\n",
       "it ends with its third header key line, and END_SEARCH must follow the header"},
      {"last_msg = 0\r\nleft_addr =\r\nright_addr =\r\nsearch\r\n",
       "no END_SEARCH line follows the header before the file ends"},
      {"last_msg = 0\nleft_addr =\nright_addr =\nend_search\n",
       "it ends after 1 header key line of the three (LAST_MSG, LEFT_ADDR and RIGHT_ADDR) (its line feeds "
       "without carriage returns do not end lines)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Lay();
    WriteFile("tarvex/hold.001", c.config);
    EXPECT_EQ(RunOn(fs_, "/1/"), 0);
    EXPECT_NE(console_.out.find("SRV>:Bad TARVEX/hold.001 configuration file"), std::string::npos);
    // Standard error names the file as it is on disk, tarvex/hold.001, while the console message
    // checked above has TARVEX/hold.001.
    EXPECT_EQ(console_.err, "tarvex: tarvex/hold.001: bad configuration file: " + c.why + "; the run ends here\n");
  }
}

// A run that does nothing useful because a path in PARMS.BB is wrong, or
// because a configuration file's blocks are not read as such, says so in
// one line on standard error, naming the path and the key or the check to
// look at; its console and exit status are those of the same run without
// the line.
TEST_F(ErrorLinesTest, ARunThatDoesNothingUsefulSaysWhyOnStandardError) {
  // Messages 101 to 100 + n, whose texts are in mail/ when `texts` says so.
  const auto board = [](ErrorLinesTest& t, int n, const std::function<bool(int)>& has_text) {
    std::vector<RecordSpec> records = {{1}};
    for (int i = 1; i <= n; ++i) {
      const auto number = static_cast<uint16_t>(100 + i);
      records.push_back({number, 0, "ALL", "WW", "K1ABC", "Hello"});
      if (has_text(i)) t.File("mail/BB" + std::to_string(number) + ".MSG", "a text\r\n");
    }
    t.File("mail/msgs.dat", BuildIndex(records));
  };
  const auto all = [](int) { return true; };
  const auto none = [](int) { return false; };
  // hold.002 with the header and `rest`, on a board of `n` messages.
  const auto hold002 = [&](int n, const std::string& rest) {
    return [&, n, rest](ErrorLinesTest& t) {
      board(t, n, all);
      t.File("tarvex/hold.002", kHeader + rest);
    };
  };
  const std::string holds_nothing =
      "tarvex: tarvex/hold.002: no search block, although lines that look meant are passed over, so it holds no "
      "message";
  const std::string kept = " the file as it was is kept as tarvex/hold.002.bak (see tarvex --check /002/)\n";
  const std::string parms_without_slash = ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\n"
                                          "MSG_DIR = mail\r\n";
  struct Case {
    const char* name;
    std::function<void(ErrorLinesTest&)> lay;
    std::string tail;
    std::string note;  // empty: none
  };
  const Case cases[] = {
      {"a mistyped MSG_FILE",
       [&](ErrorLinesTest& t) {
         board(t, 3, all);
         t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dta\r\nMSG_DIR = mail/\r\n");
       },
       "/1/",
       "tarvex: MAIL/MSGS.DTA: the message index was not found and was created empty, so no message was examined; "
       "check MSG_FILE in PARMS.BB\n"},
      {"a MSG_DIR without its /",
       [&](ErrorLinesTest& t) {
         board(t, 12, all);
         t.File("PARMS.BB", parms_without_slash);
       },
       "/1/",
       "tarvex: 12 of the 12 message texts looked for were missing and were each created empty, such as "
       "MAILBB112.MSG: check MSG_DIR in PARMS.BB (\"MAIL\", which does not end in /)\n"},
      {"once a run, however many files find the texts missing",
       [&](ErrorLinesTest& t) {
         board(t, 12, all);
         t.File("PARMS.BB", parms_without_slash);
         t.File("tarvex/hold.002", kHold);
       },
       "/2/1/",
       "tarvex: 12 of the 12 message texts looked for were missing and were each created empty, such as "
       "MAILBB112.MSG: check MSG_DIR in PARMS.BB (\"MAIL\", which does not end in /)\n"},
      {"a MSG_DIR that names the wrong directory",
       [&](ErrorLinesTest& t) {
         board(t, 11, [](int i) { return i > 10; });
         t.Dir("texts");
         t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = texts/\r\n");
       },
       "/1/",
       "tarvex: 11 of the 11 message texts looked for were missing and were each created empty, such as "
       "TEXTS/BB111.MSG: check MSG_DIR in PARMS.BB (\"TEXTS/\")\n"},
      {"11 of 20 texts missing", [&](ErrorLinesTest& t) { board(t, 20, [](int i) { return i > 11; }); }, "/1/",
       "tarvex: 11 of the 20 message texts looked for were missing and were each created empty, such as "
       "MAIL/BB111.MSG: check MSG_DIR in PARMS.BB (\"MAIL/\")\n"},
      {"10 of 20 texts missing: not more than half", [&](ErrorLinesTest& t) { board(t, 20, [](int i) { return i > 10; }); },
       "/1/", ""},
      // A few texts are enough: a scan after a day's mail looks for few.
      {"6 of 6 texts missing",
       [&](ErrorLinesTest& t) {
         board(t, 6, none);
         t.Dir("mail/texts");
         t.File("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\n"
                            "MSG_DIR = mail/texts/\r\n");
       },
       "/1/",
       "tarvex: 6 of the 6 message texts looked for were missing and were each created empty, such as "
       "MAIL/TEXTS/BB106.MSG: check MSG_DIR in PARMS.BB (\"MAIL/TEXTS/\")\n"},
      {"3 of 5 texts missing", [&](ErrorLinesTest& t) { board(t, 5, [](int i) { return i > 3; }); }, "/1/",
       "tarvex: 3 of the 5 message texts looked for were missing and were each created empty, such as "
       "MAIL/BB103.MSG: check MSG_DIR in PARMS.BB (\"MAIL/\")\n"},
      {"3 of 6 texts missing: not more than half", [&](ErrorLinesTest& t) { board(t, 6, [](int i) { return i > 3; }); },
       "/1/", ""},
      {"2 of 2 texts missing: fewer than 3", [&](ErrorLinesTest& t) { board(t, 2, none); }, "/1/", ""},
      {"an index that exists but is empty", [&](ErrorLinesTest& t) { board(t, 0, all); }, "/1/", ""},

      // A file that holds nothing because its blocks are not read as such.
      {"a misspelt SEARCH", hold002(3, "serach\r\nlook_one = \"HELLO\"\r\nend_search\r\n"), "/2/",
       holds_nothing + "; LAST_MSG went from 100 to 103 all the same, and" + kept},
      {"its blocks after END_SEARCH", hold002(3, "end_search\r\nsearch\r\nlook_one = \"HELLO\"\r\n"), "/2/",
       holds_nothing + "; LAST_MSG went from 100 to 103 all the same, and" + kept},
      {"with no message to examine, LAST_MSG stays",
       hold002(0, "\tsearch\r\nlook_one = \"HELLO\"\r\nend_search\r\n"), "/2/", holds_nothing + ";" + kept},
      // Its rewrite keeps none of the lines, so its second turn finds none.
      {"once for a file named twice", hold002(3, "serach\r\nlook_one = \"HELLO\"\r\nend_search\r\n"), "/2/2/",
       holds_nothing + "; LAST_MSG went from 100 to 103 all the same, and" + kept},
      {"a file without a search block as its sysop means it",
       hold002(3, "end_search\r\n; nothing to hold for now\r\n"), "/2/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay();
    c.lay(*this);
    EXPECT_EQ(RunOn(fs_, c.tail), 0);
    EXPECT_EQ(console_.err, c.note);
    EXPECT_EQ(console_.out.find("tarvex:"), std::string::npos) << "nothing of it on the console";
    EXPECT_EQ(console_.out.substr(console_.out.size() - SummaryLine(0).size()), SummaryLine(0));
    // A dry run of the same tree says the same, and lists it.
    Lay();
    c.lay(*this);
    RunOn(fs_, "--dry-run " + c.tail);
    EXPECT_EQ(console_.err, c.note);
    EXPECT_EQ(console_.out.find("\nThe run shown does little that is useful; it says why on standard error:\n  " +
                                c.note) != std::string::npos,
              !c.note.empty())
        << console_.out;
  }
}

TEST_F(ErrorLinesTest, ARunWithoutErrorWritesNothingOnStandardError) {
  Lay();
  EXPECT_EQ(RunOn(fs_, "/1/"), 0);
  // Shows that the run did its work and reported message 10, so the empty standard error below
  // does not come from a run that stopped early.
  EXPECT_NE(ReadFile("HOLD.OUT").find("Msg.# 10"), std::string::npos);
  EXPECT_EQ(console_.err, "");
}

}  // namespace
}  // namespace tarvex
