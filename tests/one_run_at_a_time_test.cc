// One run at a time in a BBS directory: a run waits for another that holds
// the directory, and gives up, touching nothing, when the other still holds
// it after the wait; the read-only modes share the directory with each other
// but not with a run; a file system that refuses the lock costs one line.
// Then the real binary, started twice at once on one board many times: the
// board ends as one run leaves it, each entry once, no error.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/program.h"
#include "testing/faulty_file_system.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex {
namespace {

// Another run's lock on a directory, as the system sees it: a lock of its
// own open of the directory.
class OtherRun {
 public:
  OtherRun(const std::string& dir, int operation) : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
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

const std::string kWaiting =
    "tarvex: .: another run of tarvex is at work in this directory; waiting for it (60 seconds at most)\n";
const std::string kGivingUp =
    "tarvex: .: the other run still holds this directory after 60 seconds; giving up without touching anything\n";

class OneRunAtATimeTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    WriteStandardParms();
    WriteFile("tarvex/BADWORD.LST", "spam\r\n");
    WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteText(10, "a text\r\n");
  }

  // A run in-process whose wait for the lock lasts at most `wait_ms`.
  int RunWaiting(const std::vector<std::string>& args, int64_t wait_ms, FsOp failing = FsOp::kOpen, int err = 0) {
    FaultyFileSystem faulty(fs_);
    faulty.LimitLockWait(wait_ms);
    if (err != 0) faulty.AddFault({failing, {}, 1, err});
    Platform platform{faulty, clock_, console_};
    console_.out.clear();
    console_.err.clear();
    return RunProgram(WithTestThreads(args), platform);
  }
};

TEST_F(OneRunAtATimeTest, ARunGivesUpUntouchedWhenTheOtherStillHoldsTheDirectory) {
  OtherRun other(dir(), LOCK_EX);
  const auto before = TreeSnapshot(dir());
  EXPECT_EQ(RunWaiting({"/1/"}, 50), 0);
  EXPECT_EQ(console_.err, kWaiting + kGivingUp);
  EXPECT_EQ(console_.out, "");
  EXPECT_EQ(TreeSnapshot(dir()), before);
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
      EXPECT_EQ(console_.err, kWaiting + kGivingUp);
      EXPECT_EQ(console_.out, "");
    }
    {
      OtherRun check(dir(), LOCK_SH);
      const int status = RunWaiting(c.args, 50);
      EXPECT_TRUE(status == 0 || status == 1) << status;
      EXPECT_EQ(console_.err.find("tarvex: .:"), std::string::npos) << console_.err;
      EXPECT_NE(console_.out, "");
    }
    EXPECT_EQ(TreeSnapshot(dir()), before);
  }
  // A run does not start beside a check either.
  OtherRun check(dir(), LOCK_SH);
  EXPECT_EQ(RunWaiting({"/1/"}, 50), 0);
  EXPECT_EQ(console_.err, kWaiting + kGivingUp);
}

TEST_F(OneRunAtATimeTest, ARunStartsAsSoonAsTheOtherLetsGo) {
  OtherRun other(dir(), LOCK_EX);
  std::thread let_go([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.LetGo();
  });
  EXPECT_EQ(RunWaiting({"/1/"}, 20 * 1000), 0);
  let_go.join();
  EXPECT_EQ(console_.err, kWaiting);
  EXPECT_NE(console_.out.find(SummaryLine(1)), std::string::npos) << console_.out;
  EXPECT_NE(ReadFile("HOLD.OUT").find("Title: For sale"), std::string::npos);
}

TEST_F(OneRunAtATimeTest, ADirectoryThatTakesNoLockCostsOneLineAndTheRunGoesOn) {
  for (const int err : {ENOLCK, EOPNOTSUPP, EACCES}) {
    SCOPED_TRACE(err);
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
    EXPECT_EQ(RunWaiting({"/1/"}, 50, FsOp::kLock, err), 0);
    EXPECT_EQ(console_.err, "tarvex: .: cannot lock this directory against another run: " +
                                std::string(std::strerror(err)) + "; going on without the lock\n");
    EXPECT_NE(console_.out.find(SummaryLine(1)), std::string::npos) << console_.out;
  }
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
    ScratchDir errors("two-runs-errors");
    std::vector<std::string> argv = WithTestThreads(bbs.args);
    argv.insert(argv.begin(), TARVEX_BINARY);
    const pid_t first = StartIn(dir.path(), argv, "/dev/null", errors / "first");
    const pid_t second = StartIn(dir.path(), argv, "/dev/null", errors / "second");
    for (const pid_t pid : {first, second}) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    for (const char* name : {"first", "second"}) {
      const std::string said = ReadWhole(errors / name);
      EXPECT_TRUE(said.empty() || said == kWaiting) << name << ": " << said;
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

}  // namespace
}  // namespace reliability
}  // namespace tarvex
