// The line each run-time error writes on standard error beside the
// console's message: the file as found (or as formed when it is not there),
// what was being done, the system's reason and the error number; and the
// bad-configuration exit with its reason. The console stream on standard
// output is that of a run without these lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cli/program.h"
#include "testing/faulty_file_system.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

const std::string kHold =
    "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"SALE\"\r\nend_search\r\n";

class ErrorLinesTest : public RunFixture {
 protected:
  void Lay() {
    ClearScratch();
    WriteStandardParms();
    WriteFile("tarvex/hold.001", kHold);
    WriteFile("tarvex/BADWORD.LST", "cash\r\n");
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteText(10, "a text\r\n");
  }

  int RunOn(FileSystem& fs, const std::string& line) {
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
    std::function<void(ErrorLinesTest&)> lay;
    std::string console;  // the handler's message on standard output
    std::string line;  // on standard error
    std::optional<FaultRule> fault;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay();
    c.lay(*this);
    FaultyFileSystem faulty(fs_);
    if (c.fault) faulty.AddFault(*c.fault);
    EXPECT_EQ(RunOn(faulty, "/1/"), 0);
    EXPECT_NE(console_.out.find(c.console), std::string::npos) << console_.out;
    EXPECT_EQ(console_.err, c.line);
  }
}

TEST_F(ErrorLinesTest, BadConfigurationExitNamesTheFileAndWhy) {
  struct Case {
    std::string config;
    std::string why;
  };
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
    EXPECT_EQ(console_.err, "tarvex: tarvex/hold.001: bad configuration file: " + c.why + "; the run ends here\n");
  }
}

TEST_F(ErrorLinesTest, ARunWithoutErrorWritesNothingOnStandardError) {
  Lay();
  EXPECT_EQ(RunOn(fs_, "/1/"), 0);
  EXPECT_NE(ReadFile("HOLD.OUT").find("Msg.# 10"), std::string::npos);
  EXPECT_EQ(console_.err, "");
}

}  // namespace
}  // namespace tarvex
