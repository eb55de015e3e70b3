// The real binary killed with SIGKILL at random moments of its runs on a
// generated BBS of a few thousand records, then run again to its end. After
// every kill the files must pass the checks of a stopped run (configuration
// files and backups whole, index records changed only as holding changes
// them and never twice, every raised status with its entry, the report made
// of whole entries, no LAST_MSG past a message whose hold was lost), and the
// last run must leave what one uninterrupted run leaves, having reported
// every message it reports. Seeded: a failure names its seed and round.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tests/reliability/test_bbs.h"

namespace tarvex::reliability {
namespace {

// The binary under test, copied once: a rebuild of the build tree while the
// kills go on must not pull it away.
const std::string& Binary() {
  static const std::string* copy = [] {
    static ScratchDir dir("crash-bin");
    auto* path = new std::string(dir / "tarvex");
    std::filesystem::copy_file(TARVEX_BINARY, *path);
    return path;
  }();
  return *copy;
}

pid_t Start(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{Binary()};
  const std::vector<std::string> with_threads = WithTestThreads(args);
  argv.insert(argv.end(), with_threads.begin(), with_threads.end());
  return StartIn(dir, argv);
}

void RunToEnd(const std::string& dir, const std::vector<std::string>& args) {
  int status = 0;
  waitpid(Start(dir, args), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// True when the kill came before the run ended.
bool RunAndKill(const std::string& dir, const std::vector<std::string>& args, std::chrono::microseconds after) {
  const pid_t pid = Start(dir, args);
  std::this_thread::sleep_for(after);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class CrashTest : public ::testing::TestWithParam<int> {};

TEST_P(CrashTest, KilledRunsLeaveWholeFilesAndTheLastRunFinishesTheJob) {
  const uint32_t seed = 1000 + static_cast<uint32_t>(GetParam());
  ScratchDir bbs_dir("crash-bbs");
  BbsOptions options;
  options.seed = seed;
  const Bbs bbs = BuildBbs(bbs_dir.path(), options);
  const Reference ref = MakeReference(bbs_dir.path(), bbs, RunToEnd);
  ASSERT_FALSE(ref.held.empty());

  // How long an uninterrupted run takes, so kills spread over all of it:
  // the shortest of three, since one run slowed by a busy machine would put
  // most kills after the run's end.
  std::chrono::microseconds full = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    ScratchDir dir("crash-time");
    CopyTree(bbs_dir.path(), dir.path());
    const auto start = std::chrono::steady_clock::now();
    RunToEnd(dir.path(), bbs.args);
    full = std::min(full, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
  }

  std::mt19937 rng(seed);
  const int rounds = 6 * StressFactor();
  constexpr int kKillsPerRound = 4;
  int kills = 0;
  int runs = 0;
  // What the kills left, all allowed: records with the mark alone (a hold
  // stopped before its status byte), entries that stand twice (such a hold
  // done again), entries cut short.
  size_t marked = 0;
  size_t repeated = 0;
  int torn = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    ScratchDir dir("crash");
    CopyTree(bbs_dir.path(), dir.path());
    for (int k = 0; k < kKillsPerRound; ++k) {
      // Later kills of a round come sooner: a run that resumes has less to do.
      const auto limit = full.count() * 11 / 10 / (k + 1);
      const std::chrono::microseconds after{std::uniform_int_distribution<int64_t>(0, limit)(rng)};
      ++runs;
      if (RunAndKill(dir.path(), bbs.args, after)) ++kills;
      StateReport report = CheckState(bbs, dir.path(), false);
      CheckNoHoldPassedOver(bbs, ref, report);
      ASSERT_TRUE(report.problems.empty()) << "after a kill at " << after.count() << " us:" << Describe(report);
      marked += report.marked.size();
      torn += report.torn_entries;
    }
    RunToEnd(dir.path(), bbs.args);
    StateReport report = CheckState(bbs, dir.path(), true);
    CheckMatchesReference(ref, dir.path(), report);
    ASSERT_TRUE(report.problems.empty()) << "after the last run:" << Describe(report);
    repeated += report.repeated.size();
  }
  std::cout << "[figures] crash seed=" << seed << " runs=" << runs << " kills=" << kills
            << " full_run_us=" << full.count() << " held=" << ref.held.size() << " marked=" << marked
            << " repeated=" << repeated << " torn=" << torn << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrashTest, ::testing::Range(0, 4));

}  // namespace
}  // namespace tarvex::reliability
