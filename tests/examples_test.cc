// The shipped example files and the documented command lines. The files of
// examples/sysop (the package installs the same as its examples), laid out
// as the README tells a sysop to lay them out beside a host's index, pass
// their own check: status 0, no warning. Each example command line of the
// README and of the manual page then runs as written, in a shell in the
// host's directory with the built tarvex first on PATH (the one directory
// they name, /srv/bbs, stands for that directory), and does what the text
// beside it says. The README's cron line mails (prints) nothing when all is
// well, nor when it waited for another run, and the error when one comes.
// The README's way to try the example rules on the demo's board works as
// written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/file_bytes.h"
#include "testing/json_value.h"
#include "testing/test_platform.h"
#include "testing/unprivileged_run.h"

namespace tarvex {
namespace {

const std::string kSource = TARVEX_SOURCE_DIR;

// The example files where the README puts them, a second and a third
// configuration file as a sysop writes them, and an index of a few messages
// with their texts, message 1234 among them.
void LayHost(const std::string& dir) {
  const std::string examples = kSource + "/examples/sysop/";
  WriteWhole(dir + "/PARMS.BB", ReadWhole(examples + "PARMS.BB"));
  WriteWhole(dir + "/tarvex/hold.001", ReadWhole(examples + "hold.001"));
  WriteWhole(dir + "/tarvex/BADWORD.LST", ReadWhole(examples + "BADWORD.LST"));
  const std::string other = "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"FREE\"\r\nend_search\r\n";
  WriteWhole(dir + "/tarvex/hold.002", other);
  WriteWhole(dir + "/tarvex/hold.003", other);
  WriteWhole(dir + "/mail/msgs.dat", BuildIndex({{1},
                                                 {1233, 0, "ALL", "WW", "K1ABC", "Radios for sale"},
                                                 {1234, 0, "ALL", "WW", "K2ABC", "Net tonight"},
                                                 {1235, 0, "ALL", "EU", "K3ABC", "Free lottery"}}));
  WriteWhole(dir + "/mail/BB1233.MSG", "Two rigs, cheap.\r\n");
  WriteWhole(dir + "/mail/BB1234.MSG", "On 145.500 at eight.\r\n");
  WriteWhole(dir + "/mail/BB1235.MSG", "You won the lottery!\r\n");
  WriteWhole(dir + "/draft.txt", "Selling two radios, cheap.\r\n");
}

struct Shell {
  int status = -1;
  std::string out;
};

class ExamplesTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    bin_ = dir() + "/bin";
    host_ = dir() + "/bbs";
    std::filesystem::create_directories(bin_);
    // In a cross build the shell could not start the target's binary: it
    // starts the emulator with it.
    if (Emulator().empty()) {
      std::filesystem::create_symlink(TARVEX_BINARY, bin_ + "/tarvex");
    } else {
      Script("tarvex", "exec " + ShellEmulator() + "'" TARVEX_BINARY "' \"$@\"");
    }
    // The mail the sysop would get, and a pager that pages nothing.
    Script("mail", "cat >> \"" + dir() + "/mailed\"");
    Script("less", "exec cat");
  }

  void Script(const std::string& name, const std::string& body) {
    const std::string path = bin_ + "/" + name;
    WriteWhole(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  // `line` run by sh in a fresh host directory, /srv/bbs standing for it;
  // `laid`, when given, changes the host before.
  Shell RunLine(std::string line, const std::function<void()>& laid = {}) {
    std::filesystem::remove_all(host_);
    std::filesystem::remove(dir() + "/mailed");
    LayHost(host_);
    if (laid) laid();
    for (size_t at; (at = line.find("/srv/bbs")) != std::string::npos;) line.replace(at, 8, host_);
    WriteWhole(dir() + "/line.sh", line + "\n");
    const std::string command = "cd '" + host_ + "' && PATH='" + bin_ + "':\"$PATH\" sh '" + dir() + "/line.sh' > '" +
                                dir() + "/line.out' 2>&1";
    const int raw = std::system(command.c_str());
    Shell shell;
    shell.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    shell.out = ReadWhole(dir() + "/line.out");
    return shell;
  }

  bool Mailed() const { return std::filesystem::exists(dir() + "/mailed"); }

  std::string bin_;
  std::string host_;
};

// The command lines of the README's shell blocks: those that start with
// "tarvex".
std::vector<std::string> ReadmeLines() {
  std::vector<std::string> lines;
  std::ifstream in(kSource + "/README.md");
  bool in_block = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block && line == "```sh";
    } else if (in_block && line.rfind("tarvex", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The command lines of the manual page's EXAMPLES, roff escapes undone.
std::vector<std::string> ManLines() {
  std::vector<std::string> lines;
  std::ifstream in(kSource + "/man/tarvex.1");
  bool in_examples = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) in_examples = line == ".SH EXAMPLES";
    if (!in_examples || line.rfind(".B ", 0) != 0 || line.find("tarvex") == std::string::npos) continue;
    std::string plain;
    for (size_t i = 3; i < line.size(); ++i) {
      if (line.compare(i, 2, "\\-") == 0) {
        plain += '-';
        ++i;
      } else if (line.compare(i, 4, "\\(dq") == 0) {
        plain += '"';
        i += 3;
      } else {
        plain += line[i];
      }
    }
    lines.push_back(plain);
  }
  return lines;
}

// The README's shell block whose first line begins with `start`, as one
// script; empty when there is none.
std::string ReadmeBlock(const std::string& start) {
  std::ifstream in(kSource + "/README.md");
  std::string block;
  bool in_block = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      if (in_block && !block.empty()) return block;
      in_block = !in_block && line == "```sh";
    } else if (in_block && (!block.empty() || line.rfind(start, 0) == 0)) {
      block += line + "\n";
    } else {
      in_block = false;
    }
  }
  return "";
}

// The command of the README's crontab line (the words after its five time
// fields), or empty.
std::string ReadmeCronCommand() {
  std::ifstream in(kSource + "/README.md");
  for (std::string line; std::getline(in, line);) {
    size_t at = 0;
    int fields = 0;
    for (; fields < 5; ++fields) {
      const size_t end = line.find(' ', at);
      if (end == std::string::npos || end == at || line.find_first_not_of("0123456789*/,-", at) != end) {
        break;
      }
      at = end + 1;
    }
    if (fields == 5 && line.compare(at, 7, "tarvex ") == 0) return line.substr(at);
  }
  return "";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ExamplesTest, TheShippedExampleFilesPassTheirOwnCheck) {
  LayHost(host_);
  const std::string examples = kSource + "/examples/sysop/";
  for (const char* tail : {"", "/1/"}) {
    SCOPED_TRACE(tail);
    const Shell check = RunLine(std::string("tarvex --check ") + tail);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_TRUE(Has(check.out, "\nNo warnings.\n\nA run would read every file without error and pass over nothing.\n"))
        << check.out;
    const Shell quiet = RunLine(std::string("tarvex --check -q ") + tail);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "A run would read every file without error and pass over nothing.\n");
  }
}

TEST_F(ExamplesTest, TheDocumentedCommandLinesRunAsWritten) {
  struct Source {
    const char* name;
    std::vector<std::string> lines;
  };
  const Source sources[] = {{"README.md", ReadmeLines()}, {"man/tarvex.1", ManLines()}};
  for (const Source& source : sources) {
    bool tested[3] = {false, false, false};  // --check, --explain, --test
    for (const std::string& line : source.lines) {
      SCOPED_TRACE(std::string(source.name) + ": " + line);
      const Shell shell = RunLine(line);
      EXPECT_EQ(shell.status, 0) << shell.out;
      EXPECT_FALSE(Mailed()) << "a sound board mails the sysop";
      if (Has(line, "--check")) {
        tested[0] = true;
        EXPECT_TRUE(Has(line, "-q") || Has(shell.out, "\nNo warnings.\n")) << shell.out;
      } else if (Has(line, "--explain")) {
        tested[1] = true;
        if (Has(line, "--json")) {
          EXPECT_TRUE(ParseJson(shell.out)) << shell.out;
        } else {
          EXPECT_TRUE(Has(shell.out, "Message 1234, record 3 of 4")) << shell.out;
        }
      } else if (Has(line, "--test")) {
        tested[2] = true;
        EXPECT_TRUE(Has(shell.out, "decision: held by search 1 (LOOK_TWO \"CHEAP\")")) << shell.out;
      } else if (!Has(line, "--help") && !Has(line, "--version")) {
        EXPECT_TRUE(Has(shell.out, " Files processed ")) << shell.out;
      }
    }
    EXPECT_TRUE(tested[0] && tested[1] && tested[2]) << source.name << ": an example of --check, --explain or --test "
                                                     << "is no longer found";
  }
}

// The monitoring line mails what the check finds when a run would meet an
// error, and only then: a warning the sysop lets stand is not mailed every
// time.
TEST_F(ExamplesTest, TheMonitoringLineMailsTheSysopOnlyWhatNeedsMending) {
  std::string monitoring;
  for (const std::string& line : ManLines()) {
    if (Has(line, "mail")) monitoring = line;
  }
  ASSERT_FALSE(monitoring.empty());
  struct Case {
    const char* what;
    const char* hold_002;  // as printf writes it
    int check_status;  // of the check alone
    std::vector<std::string> mailed;  // empty: nothing is mailed
  };
  const Case kCases[] = {
      {"a misspelt search line (an error)",
       "last_msg = 0\\r\\nleft_addr =\\r\\nright_addr =\\r\\nserach\\r\\nend_search\\r\\n",
       2,
       {"error: TARVEX/hold.002: no search block", "A run would meet 1 error"}},
      {"a word after LAST_MSG (a warning)",
       "last_msg = 0 new\\r\\nleft_addr =\\r\\nright_addr =\\r\\nsearch\\r\\nlook_one = \"FREE\"\\r\\nend_search\\r\\n",
       1,
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string lay = "printf '" + std::string(c.hold_002) + "' > tarvex/hold.002; ";
    EXPECT_EQ(RunLine(lay + "tarvex --check -q /1/2/").status, c.check_status);
    const Shell shell = RunLine(lay + monitoring);
    EXPECT_EQ(shell.status, 0) << shell.out;
    ASSERT_EQ(Mailed(), !c.mailed.empty());
    if (!Mailed()) continue;
    const std::string mail = ReadWhole(dir() + "/mailed");
    for (const std::string& part : c.mailed) EXPECT_TRUE(Has(mail, part)) << mail;
  }
}

// How long the other run of the cron test holds the board.
constexpr std::chrono::milliseconds kOtherRunHolds(300);

// Cron mails what a job prints: the README's line prints nothing on a sound
// board, nor when it waited for another run that let go, and the error of
// a configuration file that is missing.
TEST_F(ExamplesTest, TheCronLinePrintsOnlyWhatWentWrong) {
  const std::string command = ReadmeCronCommand();
  ASSERT_FALSE(command.empty()) << "no crontab line in the README";
  enum class Setup { kNone, kAnotherRunForAMoment, kNoHold002 };
  struct Case {
    const char* what;
    Setup setup;
    std::string printed;  // the start of what the job prints; empty: nothing
  };
  const Case kCases[] = {
      {"a sound board", Setup::kNone, ""},
      {"another run at work for a moment", Setup::kAnotherRunForAMoment, ""},
      {"hold.002 missing", Setup::kNoHold002, "tarvex: tarvex/hold.002: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::thread let_go;
    const auto start = std::chrono::steady_clock::now();
    const Shell shell = RunLine(command, [&] {
      if (c.setup == Setup::kNoHold002) std::filesystem::remove(host_ + "/tarvex/hold.002");
      if (c.setup != Setup::kAnotherRunForAMoment) return;
      const int fd = open(host_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
      let_go = std::thread([fd] {
        std::this_thread::sleep_for(kOtherRunHolds);
        close(fd);
      });
    });
    const auto took = std::chrono::steady_clock::now() - start;
    if (let_go.joinable()) let_go.join();
    EXPECT_EQ(shell.status, 0);
    if (c.printed.empty()) {
      EXPECT_EQ(shell.out, "");
    } else {
      EXPECT_TRUE(shell.out.starts_with(c.printed)) << shell.out;
    }
    // Each row holds message 1233 under hold.001, a wait included.
    EXPECT_TRUE(Has(ReadWhole(host_ + "/HOLD.OUT"), "Radios for sale"));
    if (c.setup == Setup::kAnotherRunForAMoment) {
      EXPECT_GE(took, kOtherRunHolds) << "the run did not wait";
    }
  }
}

// A sysop without a host tries the example rules on the demo's board, as
// the README says, from the source tree: the check finds nothing to say,
// and the dry run holds a message by the example's own first entry.
TEST_F(ExamplesTest, TheExampleRulesCanBeTriedOnTheDemoBoardAsTheReadmeSays) {
  const std::string block = ReadmeBlock("cp -r examples/demo ");
  ASSERT_FALSE(block.empty()) << "the README no longer shows how to try the rules on the demo's board";
  const std::string tree = dir() + "/source";
  std::filesystem::create_directories(tree);
  std::filesystem::create_directory_symlink(kSource + "/examples", tree + "/examples");
  WriteWhole(dir() + "/block.sh", block);
  const std::string command = "cd '" + tree + "' && PATH='" + bin_ + "':\"$PATH\" sh -e '" + dir() + "/block.sh' > '" +
                              dir() + "/block.out' 2>&1";
  const int raw = std::system(command.c_str());
  const std::string out = ReadWhole(dir() + "/block.out");
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
  EXPECT_TRUE(Has(out, "\nNo warnings.\n")) << out;
  EXPECT_TRUE(Has(out, "Match #1 ( FOR SALE )")) << out;
  // The example's rules were tried, on a copy: the dry run rewrote none,
  // and the source's demo is as it was.
  EXPECT_EQ(ReadWhole(tree + "/board/tarvex/hold.001"), ReadWhole(kSource + "/examples/sysop/hold.001"));
  EXPECT_FALSE(std::filesystem::exists(kSource + "/examples/demo/HOLD.OUT"));
}

}  // namespace
}  // namespace tarvex
