// Whole runs in-process stopped at one call of the file layer, through the
// fault-injecting wrapper: from that call on every call fails and changes
// nothing, as when the process dies there. Two ways to stop:
//  - the process dies: everything done before the stop stays;
//  - the power fails: on top of that, whatever the run had not made durable
//    is lost (file data not synced, creations, renames and removals whose
//    directory was not synced).
// Then a run on the real files finishes the job. The state after the stop
// must pass the checks of a stopped run (every raised status with its entry,
// after a power loss too), what the run had made durable must have
// survived, and the last run must leave what one uninterrupted run leaves,
// having reported every message it reports.
//
// Only calls that change a file (or make a change durable) lead to distinct
// states, so the small BBS is stopped before each one of them in turn; a
// larger one at seeded random calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "platform/posix_platform.h"
#include "scan/scan_loop.h"
#include "testing/faulty_file_system.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex::reliability {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsChange(const FsCall& call) {
  switch (call.op) {
    case FsOp::kWrite:
    case FsOp::kSync:
    case FsOp::kSetMode:
    case FsOp::kRename:
    case FsOp::kRemove:
    case FsOp::kSyncDirectory:
      return true;
    case FsOp::kOpen:
      return call.kind != OpenKind::kReadOnly;
    default:
      return false;
  }
}

// What the calls made before the stop promise to have made durable.
struct Promises {
  explicit Promises(const Bbs& bbs) : bbs_(bbs) {}

  void See(const FsCall& call) {
    if (call.op == FsOp::kWrite && EndsWith(call.path, "msgs.dat")) {
      // A hold is written with its status byte, alone; the whole record
      // before it carries the mark.
      const int n = NumberOf(bbs_.index, static_cast<size_t>(call.offset - call.offset % kRecordSize));
      (call.size == 1 ? holds_written : marks_written).insert(n);
    } else if (call.op == FsOp::kSync && EndsWith(call.path, "msgs.dat")) {
      holds_synced = holds_written;
      marks_synced = marks_written;
    } else if (call.op == FsOp::kWrite && EndsWith(call.path, kReportPath)) {
      report_written_end = std::max<uint64_t>(report_written_end, call.offset + call.size);
    } else if (call.op == FsOp::kSync && EndsWith(call.path, kReportPath)) {
      report_synced_end = report_written_end;
    } else if (call.op == FsOp::kRename) {
      for (const Bbs::Config& config : bbs_.configs) {
        if (EndsWith(call.to, config.name)) renamed.insert(config.name);
      }
    } else if (call.op == FsOp::kSyncDirectory) {
      rewritten.insert(renamed.begin(), renamed.end());
      renamed.clear();
    }
  }

  void Check(const std::string& dir, StateReport& report) const {
    for (const int n : holds_synced) {
      if (report.held.count(n) == 0) report.problems.push_back("synced hold of message " + std::to_string(n) + " lost");
    }
    for (const int n : marks_synced) {
      if (report.held.count(n) == 0 && report.marked.count(n) == 0) {
        report.problems.push_back("synced mark of message " + std::to_string(n) + " lost");
      }
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(dir + "/" + kReportPath, ec);
    if (report_synced_end > 0 && (ec || size < report_synced_end)) {
      report.problems.push_back("synced report entries lost: " + std::to_string(ec ? 0 : size) + " bytes of " +
                                std::to_string(report_synced_end));
    }
    for (const Bbs::Config& config : bbs_.configs) {
      if (rewritten.count(config.name) != 0 && ReadWhole(dir + "/tarvex/" + config.name) == config.original) {
        report.problems.push_back("durable rewrite of " + config.name + " lost");
      }
    }
  }

  std::set<int> holds_written;
  std::set<int> holds_synced;
  std::set<int> marks_written;
  std::set<int> marks_synced;
  uint64_t report_written_end = 0;
  uint64_t report_synced_end = 0;
  std::set<std::string> renamed;
  std::set<std::string> rewritten;

 private:
  const Bbs& bbs_;
};

enum class Stop { kProcessDies, kPowerFails };

class InterruptedRunTest : public ::testing::Test {
 protected:
  void Build(const BbsOptions& options) {
    bbs_ = BuildBbs(template_.path(), options);
    ref_ = MakeReference(template_.path(), bbs_, [this](const std::string& dir, const std::vector<std::string>& args) {
      RunIn(dir, posix_, args);
    });
    ASSERT_FALSE(ref_.held.empty());
  }

  // The call numbers of an uninterrupted run that change a file.
  std::vector<int64_t> ChangingCalls() {
    ScratchDir dir("count");
    CopyTree(template_.path(), dir.path());
    FaultyFileSystem fs(posix_);
    std::vector<int64_t> changes;
    fs.SetObserver([&](const FsCall& call) {
      if (IsChange(call)) changes.push_back(call.number);
    });
    RunIn(dir.path(), fs, bbs_.args);
    total_calls_ = fs.calls();
    return changes;
  }

  // Stops a run at call `at`, checks, finishes the job and checks again.
  void StopAndFinish(int64_t at, Stop stop) {
    SCOPED_TRACE("stopped at call " + std::to_string(at) +
                 (stop == Stop::kPowerFails ? " by a power loss" : " by the process dying"));
    ScratchDir dir("stop");
    CopyTree(template_.path(), dir.path());
    Promises promises(bbs_);
    {
      FaultyFileSystem fs(posix_);
      fs.SetObserver([&](const FsCall& call) { promises.See(call); });
      fs.CutPowerAtCall(at);
      RunIn(dir.path(), fs, bbs_.args);
      if (stop == Stop::kPowerFails) fs.DropVolatileState();
    }
    ++stops_;
    StateReport report = CheckState(bbs_, dir.path(), false, stop == Stop::kPowerFails);
    CheckNoHoldPassedOver(bbs_, ref_, report);
    promises.Check(dir.path(), report);
    ASSERT_TRUE(report.problems.empty()) << "after the stop:" << Describe(report);
    // Reported, not (or no longer) held: a hold stopped after its entry.
    for (const int n : report.reported) unheld_entries_ += report.held.count(n) == 0 ? 1 : 0;

    RunIn(dir.path(), posix_, bbs_.args);
    report = CheckState(bbs_, dir.path(), true);
    CheckMatchesReference(ref_, dir.path(), report);
    ASSERT_TRUE(report.problems.empty()) << "after the last run:" << Describe(report);
  }

  ScratchDir template_{"stop-bbs"};
  PosixFileSystem posix_;
  Bbs bbs_;
  Reference ref_;
  int64_t total_calls_ = 0;
  int stops_ = 0;
  int unheld_entries_ = 0;
};

BbsOptions SmallBbs(uint32_t seed) {
  BbsOptions options;
  options.seed = seed;
  options.records = 40;
  options.long_text_percent = 5;
  options.long_text_bytes = 70 * 1024;  // read in two pieces
  return options;
}

TEST_F(InterruptedRunTest, ProcessDyingBeforeAnyChangeLeavesWholeFiles) {
  Build(SmallBbs(7));
  const std::vector<int64_t> changes = ChangingCalls();
  for (const int64_t at : changes) {
    StopAndFinish(at, Stop::kProcessDies);
    if (HasFatalFailure()) return;
  }
  std::cout << "[figures] process-stops=" << stops_ << " calls=" << total_calls_ << " unheld-entries=" << unheld_entries_
            << "\n";
}

TEST_F(InterruptedRunTest, PowerLossBeforeAnyChangeLosesNothingMadeDurable) {
  Build(SmallBbs(8));
  const std::vector<int64_t> changes = ChangingCalls();
  for (const int64_t at : changes) {
    StopAndFinish(at, Stop::kPowerFails);
    if (HasFatalFailure()) return;
  }
  std::cout << "[figures] power-cuts=" << stops_ << " calls=" << total_calls_ << " unheld-entries=" << unheld_entries_
            << "\n";
}

class RandomPowerLossTest : public InterruptedRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(RandomPowerLossTest, PowerLossAtRandomCalls) {
  const uint32_t seed = 500 + static_cast<uint32_t>(GetParam());
  BbsOptions options;
  options.seed = seed;
  options.records = 400;
  Build(options);
  ChangingCalls();
  std::mt19937 rng(seed);
  const int cuts = 25 * StressFactor();
  for (int i = 0; i < cuts; ++i) {
    const int64_t at = std::uniform_int_distribution<int64_t>(1, total_calls_)(rng);
    StopAndFinish(at, i % 4 == 0 ? Stop::kProcessDies : Stop::kPowerFails);
    if (HasFatalFailure()) return;
  }
  std::cout << "[figures] random-cuts seed=" << seed << " cuts=" << stops_ << " calls=" << total_calls_
            << " unheld-entries=" << unheld_entries_ << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPowerLossTest, ::testing::Range(0, 4));

// The calls a whole run of /1/ makes on a copy of `template_dir`, with the
// syncs beside the walk: the range the cuts and stops are drawn from.
int64_t CallsOfAWholeRun(const std::string& template_dir, PosixFileSystem& posix) {
  ScratchDir dir("whole-run");
  CopyTree(template_dir, dir.path());
  FaultyFileSystem fs(posix);
  fs.LetSyncsRunBeside();
  RunIn(dir.path(), fs, {"/1/"});
  return fs.calls();
}

// A power loss that keeps some of the index's unsynced pages and loses
// others, with the syncs running beside the walk as in a real run: a
// record's status byte and its hold mark may lie in different pages, and no
// cut may leave a status raised without its mark, nor one without its
// entry. 600 holds fill several batches; records straddle every page
// boundary. Former fault: the status bytes were raised with the marks not
// yet synced; without the index's sync before the raise, 30 of these 40
// cuts leave torn holds.
TEST(TornHoldTest, APowerLossThatKeepsSomeIndexPagesNeverLeavesAStatusWithoutItsMark) {
  constexpr int kMessages = 600;
  constexpr uint16_t kNewest = 2000;
  ScratchDir template_dir("torn-bbs");
  LaySmallBbs(template_dir.path(), SmallBbsConfig("SALE"), SmallBbsConfig("NOTHING"));
  const std::string before = LaySaleMessages(template_dir.path(), kMessages, kNewest);
  PosixFileSystem posix;
  const int64_t total_calls = CallsOfAWholeRun(template_dir.path(), posix);
  std::mt19937 rng(25);
  const int cuts = 40 * StressFactor();
  int raised_after_cuts = 0;
  for (int i = 0; i < cuts; ++i) {
    const int64_t at = std::uniform_int_distribution<int64_t>(1, total_calls)(rng);
    SCOPED_TRACE("power cut at call " + std::to_string(at));
    ScratchDir dir("torn");
    CopyTree(template_dir.path(), dir.path());
    {
      FaultyFileSystem fs(posix);
      fs.LetSyncsRunBeside();
      fs.LoseUnsyncedPagesAtRandom(static_cast<uint32_t>(rng()));
      fs.CutPowerAtCall(at);
      RunIn(dir.path(), fs, {"/1/"});
      fs.DropVolatileState();
    }
    const std::string index = ReadWhole(dir.path() + "/mail/msgs.dat");
    ASSERT_EQ(index.size(), before.size());
    const std::string report_path = dir.path() + "/HOLD.OUT";
    const std::string report = std::filesystem::exists(report_path) ? ReadWhole(report_path) : "";
    int torn = 0;
    int unreported = 0;
    for (size_t off = kRecordSize; off < index.size(); off += kRecordSize) {
      if (index[off + kStatusOffset] == before[off + kStatusOffset]) continue;
      ++raised_after_cuts;
      torn += static_cast<uint8_t>(index[off + kHoldMarkOffset]) != kHoldMark;
      unreported += report.find("as Msg.# " + std::to_string(NumberOf(index, off)) + " ") == std::string::npos;
    }
    EXPECT_EQ(torn, 0) << "raised status bytes without their mark";
    EXPECT_EQ(unreported, 0) << "raised status bytes without their entry";
  }
  // The cuts fall among the raises often enough to show anything.
  EXPECT_GT(raised_after_cuts, 0);
  std::cout << "[figures] torn-hold cuts=" << cuts << " calls=" << total_calls << " raised=" << raised_after_cuts << "\n";
}

// A run stopped at any call leaves at most two batches to hold again: the
// one whose syncs were under way and the one being filled. 600 holds,
// the syncs beside the walk, the process dying at 40 random calls.
TEST(TornHoldTest, AStopLeavesAtMostTwoBatchesMarkedAndNotHeld) {
  constexpr int kMessages = 600;
  ScratchDir template_dir("stop-batches-bbs");
  LaySmallBbs(template_dir.path(), SmallBbsConfig("SALE"), SmallBbsConfig("NOTHING"));
  const std::string before = LaySaleMessages(template_dir.path(), kMessages, 2000);
  PosixFileSystem posix;
  const int64_t total_calls = CallsOfAWholeRun(template_dir.path(), posix);
  std::mt19937 rng(26);
  size_t most = 0;
  for (int i = 0; i < 40 * StressFactor(); ++i) {
    const int64_t at = std::uniform_int_distribution<int64_t>(1, total_calls)(rng);
    SCOPED_TRACE("stopped at call " + std::to_string(at));
    ScratchDir dir("stop-batches");
    CopyTree(template_dir.path(), dir.path());
    {
      FaultyFileSystem fs(posix);
      fs.LetSyncsRunBeside();
      fs.CutPowerAtCall(at);  // every call from there on fails: the process is gone
      RunIn(dir.path(), fs, {"/1/"});
    }
    const std::string index = ReadWhole(dir.path() + "/mail/msgs.dat");
    size_t marked_alone = 0;
    for (size_t off = kRecordSize; off < index.size(); off += kRecordSize) {
      marked_alone += index[off + kStatusOffset] == before[off + kStatusOffset] &&
                      static_cast<uint8_t>(index[off + kHoldMarkOffset]) == kHoldMark;
    }
    EXPECT_LE(marked_alone, 2 * kHoldsABatch);
    most = std::max(most, marked_alone);
  }
  // Some stop fell inside a batch.
  EXPECT_GT(most, 0u);
}

}  // namespace
}  // namespace tarvex::reliability
