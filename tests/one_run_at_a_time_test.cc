// One run at a time on a board: a run waits for another that holds one of
// the directories it writes in (its own, the program directory, the index's),
// and gives up, touching nothing, when the other still holds it after the
// wait; the read-only modes share them with each other but not with a run,
// and with --json tell that they gave up in one document; a file system that
// refuses the lock costs one line. The line that says a run waits is written
// only when standard error is a terminal, the one that says it gave up
// always, and both name the directory by its absolute path whatever -C
// said; the real binary in a session of its own (as under cron) waits in
// silence with standard error a file, and says so on a pseudo-terminal.
// Then the real binary, started twice at once on one board many times, in
// one directory and in two that share a PARMS.BB: the board ends as one run
// leaves it, each entry once, no error.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/program.h"
#include "testing/faulty_file_system.h"
#include "testing/json_value.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex {
namespace {

// Another run's lock on a directory, as the system sees it: a lock of its
// own open of the directory, which a binary the test starts does not
// inherit (it would hold the lock too, for as long as it runs).
class OtherRun {
 public:
  OtherRun(const std::string& dir, int operation) : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, operation | LOCK_NB), 0);
  }
  ~OtherRun() { LetGo(); }
  void LetGo() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string Waiting(const std::string& directory) {
  return "tarvex: " + directory +
         ": another run of tarvex is at work in this directory; waiting for it (60 seconds at most)\n";
}
// Without "tarvex: " and the line end: what a --json document says.
std::string GivingUpText(const std::string& directory) {
  return directory + ": the other run still holds this directory after 60 seconds; giving up without touching anything";
}
std::string GivingUp(const std::string& directory) { return "tarvex: " + GivingUpText(directory) + "\n"; }

// A pseudo-terminal whose far end a child is given as its standard error,
// raw, so that what the child writes arrives as written (no CR before each
// line feed). Invalid when the system has none to give.
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr) return;
    name_ = ptsname(master_);
    // Held open here too, so that what a child wrote stays readable after
    // it ends.
    far_end_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios raw;
    if (far_end_ < 0 || tcgetattr(far_end_, &raw) != 0) return;
    cfmakeraw(&raw);
    if (tcsetattr(far_end_, TCSANOW, &raw) != 0) return;
    valid_ = true;
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    if (far_end_ >= 0) close(far_end_);
    if (master_ >= 0) close(master_);
  }
  bool valid() const { return valid_; }
  const std::string& name() const { return name_; }  // the far end
  // What has been written to the far end and not read yet.
  std::string Written() {
    std::string written;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) written.append(buf, static_cast<size_t>(n));
    return written;
  }

 private:
  int master_;
  int far_end_ = -1;
  std::string name_;
  bool valid_ = false;
};

class OneRunAtATimeTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    WriteStandardParms();
    WriteFile("tarvex/BADWORD.LST", "spam\r\n");
    WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteText(10, "a text\r\n");
    resolved_dir_ = std::filesystem::canonical(dir()).string();
  }

  // The scratch directory as the system resolves it, without a link: how
  // the lines name the run's own directory.
  const std::string& resolved_dir() const { return resolved_dir_; }

  // A run in-process whose wait for the lock lasts at most `wait_ms`.
  int RunWaiting(const std::vector<std::string>& args, int64_t wait_ms, const std::vector<FaultRule>& faults = {}) {
    FaultyFileSystem faulty(fs_);
    faulty.LimitLockWait(wait_ms);
    for (const FaultRule& fault : faults) faulty.AddFault(fault);
    Platform platform{faulty, clock_, console_};
    console_.out.clear();
    console_.err.clear();
    return RunProgram(WithTestThreads(args), platform);
  }

 private:
  std::string resolved_dir_;
};

TEST_F(OneRunAtATimeTest, ARunGivesUpUntouchedWhenTheOtherStillHoldsTheDirectory) {
  // Giving up is said whoever reads standard error: a stuck run is news.
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "standard error a terminal" : "standard error a file");
    console_.set_error_terminal(terminal);
    OtherRun other(dir(), LOCK_EX);
    const auto before = TreeSnapshot(dir());
    EXPECT_EQ(RunWaiting({"/1/"}, 50), 0);
    EXPECT_EQ(console_.err, (terminal ? Waiting(resolved_dir()) : "") + GivingUp(resolved_dir()));
    EXPECT_EQ(console_.out, "");
    EXPECT_EQ(TreeSnapshot(dir()), before);
  }
}

TEST_F(OneRunAtATimeTest, ReadingModesShareTheDirectoryWithEachOtherButNotWithARun) {
  struct Case {
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {{"--check", "/1/"}},
      {{"--dry-run", "/1/"}},
      {{"--explain", "10", "/1/"}},
      {{"--test", "/1/", "--title", "For sale"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const auto before = TreeSnapshot(dir());
    {
      OtherRun run(dir(), LOCK_EX);
      EXPECT_EQ(RunWaiting(c.args, 50), kUsageStatus);
      EXPECT_EQ(console_.err, GivingUp(resolved_dir()));
      EXPECT_EQ(console_.out, "");
    }
    {
      OtherRun check(dir(), LOCK_SH);
      const int status = RunWaiting(c.args, 50);
      EXPECT_TRUE(status == 0 || status == 1) << status;
      EXPECT_EQ(console_.err.find("tarvex: " + resolved_dir() + ":"), std::string::npos) << console_.err;
      EXPECT_NE(console_.out, "");
    }
    EXPECT_EQ(TreeSnapshot(dir()), before);
  }
  // A run does not start beside a check either.
  OtherRun check(dir(), LOCK_SH);
  EXPECT_EQ(RunWaiting({"/1/"}, 50), 0);
  EXPECT_EQ(console_.err, GivingUp(resolved_dir()));
}

TEST_F(OneRunAtATimeTest, ARunStartsAsSoonAsTheOtherLetsGoAndSaysItWaitedOnlyOnATerminal) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "standard error a terminal" : "standard error a file");
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
    console_.set_error_terminal(terminal);
    OtherRun other(dir(), LOCK_EX);
    std::thread let_go([&other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      other.LetGo();
    });
    EXPECT_EQ(RunWaiting({"/1/"}, 20 * 1000), 0);
    let_go.join();
    EXPECT_EQ(console_.err, terminal ? Waiting(resolved_dir()) : "");
    EXPECT_NE(console_.out.find(SummaryLine(1)), std::string::npos) << console_.out;
    EXPECT_NE(ReadFile("HOLD.OUT").find("Title: For sale"), std::string::npos);
  }
}

TEST_F(OneRunAtATimeTest, TheLinesNameTheDirectoryByItsAbsolutePathWhateverMinusCSaid) {
  ASSERT_EQ(symlink(".", (dir() + "/link").c_str()), 0);
  struct Case {
    std::string what;
    std::vector<std::string> directory;  // -C and its word, or none
    std::string program_directory;  // ;TARVEX_DIR
    std::string held;  // by the other run, under the board
  };
  const Case kCases[] = {
      {"no -C", {}, "tarvex/", ""},
      {"-C .", {"-C", "."}, "tarvex/", ""},
      {"-C ./", {"-C", "./"}, "tarvex/", ""},
      {"-C by the absolute path", {"-C", dir() + "/"}, "tarvex/", ""},
      {"-C by a link", {"--directory", "link"}, "tarvex/", ""},
      {"the program directory from -C .", {"-C", "."}, "./tarvex/", "/tarvex"},
      {"the program directory in another letter case", {"-C", dir()}, "TARVEX/", "/tarvex"},
  };
  console_.set_error_terminal(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A -C of an earlier row moved the process.
    ASSERT_EQ(chdir(dir().c_str()), 0);
    WriteFile("PARMS.BB", ";TARVEX_DIR = " + c.program_directory +
                              "\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
    OtherRun other(dir() + c.held, LOCK_EX);
    std::vector<std::string> args = c.directory;
    args.push_back("/1/");
    EXPECT_EQ(RunWaiting(args, 50), 0);
    EXPECT_EQ(console_.err, Waiting(resolved_dir() + c.held) + GivingUp(resolved_dir() + c.held));
  }
  ASSERT_EQ(chdir(dir().c_str()), 0);
}

TEST_F(OneRunAtATimeTest, ADirectoryThatTakesNoLockCostsOneLineAndTheRunGoesOn) {
  for (const int err : {ENOLCK, EOPNOTSUPP, EACCES}) {
    for (const bool every_directory : {false, true}) {
      SCOPED_TRACE(std::to_string(err) + (every_directory ? ", every directory" : ", the run's directory"));
      WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
      WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
      // The run's own directory is the one path with a dot in it here.
      FaultRule refused{FsOp::kLock, every_directory ? "" : ".", 1, err};
      refused.sticky = every_directory;
      EXPECT_EQ(RunWaiting({"/1/"}, 50, {refused}), 0);
      const std::string line = ": cannot lock this directory against another run: " + std::string(std::strerror(err)) +
                               "; going on without the lock\n";
      if (every_directory) {
        // A file system that takes no lock costs one line, whichever directory it names.
        EXPECT_EQ(std::count(console_.err.begin(), console_.err.end(), '\n'), 1) << console_.err;
        EXPECT_TRUE(console_.err.ends_with(line)) << console_.err;
      } else {
        EXPECT_EQ(console_.err, "tarvex: " + resolved_dir() + line);
      }
      EXPECT_NE(console_.out.find(SummaryLine(1)), std::string::npos) << console_.out;
    }
  }
}

TEST_F(OneRunAtATimeTest, ASysopModeWithJsonThatGivesUpSaysSoInOneDocument) {
  struct Case {
    std::string mode;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"check", {"--check", "--json", "/1/"}},
      {"dry-run", {"--dry-run", "--json", "/1/"}},
      {"explain", {"--explain", "10", "--json", "/1/"}},
      {"test", {"--test", "/1/", "--title", "For sale", "--json"}},
  };
  console_.set_error_terminal(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    const auto before = TreeSnapshot(dir());
    {
      OtherRun run(dir(), LOCK_EX);
      EXPECT_EQ(RunWaiting(c.args, 50), kUsageStatus);
      EXPECT_EQ(console_.out,
                "{\"mode\":\"" + c.mode + "\",\"status\":2,\"error\":\"" + GivingUpText(resolved_dir()) + "\"}\n");
      // The line that says it waits comes while nothing has failed yet.
      EXPECT_EQ(console_.err, Waiting(resolved_dir()));
    }
    // A lock refused is no failure: the mode's own document follows the line.
    FaultRule refused{FsOp::kLock, "", 1, ENOLCK};
    refused.sticky = true;
    RunWaiting(c.args, 50, {refused});
    std::string error;
    EXPECT_TRUE(ParseJson(console_.out, &error).has_value()) << error << ": " << console_.out;
    EXPECT_TRUE(console_.err.ends_with("; going on without the lock\n")) << console_.err;
    EXPECT_EQ(TreeSnapshot(dir()), before);
  }
}

// A second host configuration: PARMS.BB names the program directory and the
// index by absolute paths, and a sysop's scratch directory "sysop" holds a
// link to it. Runs there and in the board's directory share both.
class SharedParmsTest : public OneRunAtATimeTest {
 protected:
  void SetUp() override {
    OneRunAtATimeTest::SetUp();
    WriteFile("PARMS.BB", ";TARVEX_DIR = " + dir() + "/tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = " + dir() +
                              "/mail/msgs.dat\r\nMSG_DIR = " + dir() + "/mail/\r\n");
    MakeDir("sysop");
    ASSERT_EQ(symlink((dir() + "/PARMS.BB").c_str(), (dir() + "/sysop/PARMS.BB").c_str()), 0);
  }
};

TEST_F(SharedParmsTest, ARunWaitsForTheDirectoriesItSharesWithARunElsewhere) {
  struct Case {
    std::string held;  // by the other run, exclusively
    std::vector<std::string> args;
    int status;
  };
  const std::string sysop = dir() + "/sysop/";
  const std::string board = dir() + "/";
  console_.set_error_terminal(true);
  const Case kCases[] = {
      {"tarvex", {"-C", sysop, "/1/"}, 0},
      {"mail", {"-C", sysop, "/1/"}, 0},
      {"tarvex", {"-C", board, "/1/"}, 0},
      {"mail", {"-C", sysop, "--dry-run", "/1/"}, kUsageStatus},
      {"tarvex", {"-C", sysop, "--check", "/1/"}, kUsageStatus},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.held + " held; " + c.args[1] + " " + c.args[2]);
    const auto before = TreeSnapshot(dir());
    OtherRun other(dir() + "/" + c.held, LOCK_EX);
    EXPECT_EQ(RunWaiting(c.args, 50), c.status);
    const std::string held = dir() + "/" + c.held;
    EXPECT_EQ(console_.err, Waiting(held) + GivingUp(held));
    EXPECT_EQ(console_.out, "");
    EXPECT_EQ(TreeSnapshot(dir()), before);
  }
  // Shared with a check, the program directory lets the check in too.
  OtherRun check(dir() + "/tarvex", LOCK_SH);
  EXPECT_EQ(RunWaiting({"-C", sysop, "--check", "/1/"}, 50), 0);
  EXPECT_EQ(console_.err, "");
}

// As cron starts it: in a session of its own, with no terminal, standard
// error a file (which cron mails). A run that waited and then did its work
// writes nothing there; on a pseudo-terminal it says that it waits.
TEST_F(OneRunAtATimeTest, TheBinaryInASessionOfItsOwnSaysItWaitsOnlyOnATerminal) {
  if (std::system("setsid --wait true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "setsid --wait (util-linux) is missing: a run cannot be started in a session of its own";
  }
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "standard error a pseudo-terminal" : "standard error a file");
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
    std::filesystem::remove(dir() + "/HOLD.OUT");
    PseudoTerminal pty;
    ASSERT_TRUE(pty.valid()) << "no pseudo-terminal: " << std::strerror(errno);
    std::vector<std::string> argv = WithTestThreads({"/1/"});
    argv.insert(argv.begin(), TARVEX_BINARY);
    const std::string err_file = dir() + "/said.err";
    OtherRun other(dir(), LOCK_EX);
    const pid_t pid = StartIn(dir(), argv, dir() + "/said.out", terminal ? pty.name() : err_file, {"setsid", "--wait"});
    std::string said;
    if (terminal) {
      // The other run lets go once the line has come.
      for (int i = 0; i < 2000 && said.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        said += pty.Written();
      }
    } else {
      // Nothing shows that it waits: it is given time enough to come to
      // the lock, several times what it takes on a pseudo-terminal.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run did not wait";
    EXPECT_FALSE(Exists("HOLD.OUT")) << "the run did not wait";
    other.LetGo();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    said += terminal ? pty.Written() : ReadFile("said.err");
    EXPECT_EQ(said, terminal ? Waiting(resolved_dir()) : "");
    EXPECT_NE(ReadFile("said.out").find("  1 Files processed"), std::string::npos) << ReadFile("said.out");
    EXPECT_NE(ReadFile("HOLD.OUT").find("Title: For sale"), std::string::npos);
  }
}

TEST_F(OneRunAtATimeTest, ADirectoryReachedTwiceIsLockedOnceAndAMissingOneNotAtAll) {
  struct Case {
    std::string what;
    std::string program_directory;  // ;TARVEX_DIR
    std::string index;  // MSG_FILE
    std::string program_files_in;  // where hold.001 and BADWORD.LST are laid
    std::string link;  // "name -> target" in the board's directory, or empty
    int held;
  };
  const Case kCases[] = {
      {"the program directory is the run's, by its absolute path", dir() + "/", "mail/msgs.dat", "", "", 1},
      {"the program directory is the run's, as ./", "./", "mail/msgs.dat", "", "", 1},
      {"the index in the run's directory", "tarvex/", "msgs.dat", "tarvex/", "", 1},
      {"the index's directory a link to the program directory", "tarvex/", "link/msgs.dat", "tarvex/", "link", 1},
      {"no program directory", "nowhere/", "mail/msgs.dat", "", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ClearScratch();
    WriteFile("PARMS.BB", ";TARVEX_DIR = " + c.program_directory + "\r\nBB_SIGN = w1aw\r\nMSG_FILE = " + c.index +
                              "\r\nMSG_DIR = mail/\r\n");
    if (c.program_directory != "nowhere/") {
      WriteFile(c.program_files_in + "BADWORD.LST", "spam\r\n");
      WriteFile(c.program_files_in + "hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
    }
    if (!c.link.empty()) {
      ASSERT_EQ(symlink("tarvex", (dir() + "/" + c.link).c_str()), 0);
    }
    const std::string index = c.link.empty() ? c.index : "tarvex/msgs.dat";
    WriteFile(index, BuildIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}}));
    WriteText(10, "a text\r\n");
    EXPECT_EQ(RunWaiting({"/1/"}, 50), 0);
    EXPECT_EQ(console_.err.find("another run"), std::string::npos) << console_.err;
    EXPECT_NE(console_.out.find(SummaryLine(c.held)), std::string::npos) << console_.out;
  }
}

TEST_F(OneRunAtATimeTest, TwoBoardsThatShareDirectoriesCrosswiseLockThemInOneOrder) {
  // Each board's program directory is the other's directory: taken in the
  // order each run comes to them, each run would hold its own and wait for
  // the other's.
  for (const auto& [board, other] : {std::pair{"x", "y"}, std::pair{"y", "x"}}) {
    WriteFile(std::string(board) + "/PARMS.BB", ";TARVEX_DIR = " + dir() + "/" + other +
                                                    "/\r\nBB_SIGN = w1aw\r\nMSG_FILE = msgs.dat\r\nMSG_DIR = ./\r\n");
  }
  auto locked_in_order = [this](const std::string& board) {
    FaultyFileSystem faulty(fs_);
    std::vector<std::pair<dev_t, ino_t>> locked;
    faulty.SetObserver([&locked](const FsCall& call) {
      struct stat st;
      if (call.op == FsOp::kLock && stat(call.path.empty() ? "." : call.path.c_str(), &st) == 0) {
        locked.emplace_back(st.st_dev, st.st_ino);
      }
    });
    Platform platform{faulty, clock_, console_};
    RunProgram({"-C", dir() + "/" + board + "/", "/1/"}, platform);
    return locked;
  };
  const auto x = locked_in_order("x");
  const auto y = locked_in_order("y");
  EXPECT_EQ(x.size(), 2u);
  EXPECT_EQ(x, y);
}

}  // namespace

namespace reliability {
namespace {

TEST(TwoRunsAtOnceTest, TwoRunsStartedTogetherLeaveWhatOneRunLeaves) {
  ScratchDir template_dir("two-runs-bbs");
  BbsOptions options;
  options.seed = 77;
  options.records = 600;
  const Bbs bbs = BuildBbs(template_dir.path(), options);
  PosixFileSystem posix;
  const Reference ref = MakeReference(template_dir.path(), bbs, [&posix](const std::string& at,
                                                                         const std::vector<std::string>& args) {
    RunIn(at, posix, args);
  });
  const int trials = 10 * StressFactor();
  int waited = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir dir("two-runs");
    CopyTree(template_dir.path(), dir.path());
    // Standard error on terminals: the one that waits says so there.
    PseudoTerminal errors[2];
    for (const PseudoTerminal& terminal : errors) ASSERT_TRUE(terminal.valid()) << std::strerror(errno);
    std::vector<std::string> argv = WithTestThreads(bbs.args);
    argv.insert(argv.begin(), TARVEX_BINARY);
    const pid_t first = StartIn(dir.path(), argv, "/dev/null", errors[0].name());
    const pid_t second = StartIn(dir.path(), argv, "/dev/null", errors[1].name());
    for (const pid_t pid : {first, second}) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const std::string waiting = Waiting(std::filesystem::canonical(dir.path()).string());
    for (PseudoTerminal& terminal : errors) {
      const std::string said = terminal.Written();
      EXPECT_TRUE(said.empty() || said == waiting) << (&terminal == errors ? "first" : "second") << ": " << said;
      if (!said.empty()) ++waited;
    }
    StateReport report = CheckState(bbs, dir.path(), true);
    CheckMatchesReference(ref, dir.path(), report);
    if (!report.repeated.empty()) report.problems.push_back(std::to_string(report.repeated.size()) + " entries twice");
    ASSERT_TRUE(report.problems.empty()) << Describe(report);
  }
  std::cout << "[figures] two runs at once trials=" << trials << " waited=" << waited << " held=" << ref.held.size()
            << "\n";
}

// The count of messages held that a run's summary line gives:
// "SRV>:Tarvex ran at (HH:MM:SS)  N Files processed".
int HeldInSummary(const std::string& console) {
  const size_t line = console.find("SRV>:Tarvex ran at (");
  const size_t count = line == std::string::npos ? line : console.find(") ", line);
  if (count == std::string::npos || console.find(" Files processed", count) == std::string::npos) {
    ADD_FAILURE() << "no summary line in [" << console << "]";
    return -1;
  }
  return std::atoi(console.c_str() + count + 2);
}

// The LAST_MSG of each configuration file in `tarvex`.
std::map<std::string, float> LastChecked(const Bbs& bbs, const std::string& tarvex) {
  std::map<std::string, float> last;
  for (const Bbs::Config& config : bbs.configs) {
    last[config.name] = LoadCriteria(ReadWhole(tarvex + "/" + config.name)).last_checked;
  }
  return last;
}

TEST(TwoRunsAtOnceTest, RunsInTwoDirectoriesSharingAParmsBbReportEachHoldOnce) {
  ScratchDir template_dir("shared-bbs");
  BbsOptions options;
  options.seed = 78;
  options.records = 600;
  const Bbs bbs = BuildBbs(template_dir.path(), options);
  PosixFileSystem posix;
  const Reference ref =
      MakeReference(template_dir.path(), bbs,
                    [&posix](const std::string& at, const std::vector<std::string>& args) { RunIn(at, posix, args); });
  std::map<std::string, float> ref_last;
  for (const Bbs::Config& config : bbs.configs) {
    ref_last[config.name] = LoadCriteria(ref.configs.at(config.name)).last_checked;
  }
  const int trials = 10 * StressFactor();
  int waited = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir board("board");
    CopyTree(template_dir.path(), board.path());
    WriteWhole(board / "PARMS.BB", ";TARVEX_DIR = " + board / "tarvex/" + "\r\nBB_SIGN = w1aw\r\nMSG_FILE = " +
                                       board / kIndexPath + "\r\nMSG_DIR = " + board / "mail/" + "\r\n");
    ScratchDir sysop("sysop");
    ASSERT_EQ(symlink((board / "PARMS.BB").c_str(), (sysop / "PARMS.BB").c_str()), 0);
    ScratchDir said("shared-said");
    // Standard error on terminals: the one that waits says so there.
    PseudoTerminal host_err;
    PseudoTerminal sysop_err;
    ASSERT_TRUE(host_err.valid() && sysop_err.valid()) << std::strerror(errno);
    std::vector<std::string> argv = WithTestThreads(bbs.args);
    argv.insert(argv.begin(), TARVEX_BINARY);
    const pid_t host = StartIn(board.path(), argv, said / "host.out", host_err.name());
    const pid_t sysop_run = StartIn(sysop.path(), argv, said / "sysop.out", sysop_err.name());
    for (const pid_t pid : {host, sysop_run}) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    int held_in_summaries = 0;
    for (const char* name : {"host", "sysop"}) {
      const std::string err = (std::string(name) == "host" ? host_err : sysop_err).Written();
      // The line names the directory waited for, whichever it was.
      const std::string rest = Waiting("").substr(std::string("tarvex: ").size());
      const bool waiting = err.starts_with("tarvex: ") && err.ends_with(rest) && err.find('\n') == err.size() - 1;
      EXPECT_TRUE(err.empty() || waiting) << name << ": " << err;
      if (waiting) ++waited;
      held_in_summaries += HeldInSummary(ReadWhole(said / (std::string(name) + ".out")));
    }
    // Both directories' reports, against the one index: each hold once.
    StateReport report;
    CheckIndex(bbs, ReadWhole(board / kIndexPath), report);
    CheckReport(bbs, ReadTree(board.path(), true), report);
    CheckReport(bbs, ReadTree(sysop.path(), true), report);
    EXPECT_TRUE(report.repeated.empty()) << report.repeated.size() << " holds reported twice";
    EXPECT_EQ(report.held, ref.held);
    EXPECT_EQ(report.reported, ref.reported);
    EXPECT_EQ(held_in_summaries, static_cast<int>(ref.held.size()));
    EXPECT_EQ(LastChecked(bbs, board / "tarvex"), ref_last);
    ASSERT_TRUE(report.problems.empty()) << Describe(report);
    if (HasFailure()) return;
  }
  std::cout << "[figures] two directories sharing a PARMS.BB trials=" << trials << " waited=" << waited
            << " held=" << ref.held.size() << "\n";
}

}  // namespace
}  // namespace reliability
}  // namespace tarvex
