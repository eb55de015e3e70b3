// Whole runs in-process with one call of the file layer failing, through
// the fault-injecting wrapper over the real files. First a table of the
// failures that matter most, with the error line each must give; then a
// sweep that fails every call of a run in turn, with the errors that call
// can meet, and checks that the files stay whole, that the run goes on to
// its summary line, and that the next run finishes the job as if nothing
// had happened.
#include <gtest/gtest.h>

#include <iostream>

#include "index/index_record.h"
#include "scan/scan_loop.h"
#include "testing/faulty_file_system.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex::reliability {
namespace {

const std::string kHold001 = SmallBbsConfig("SALE");
const std::string kHold002 = SmallBbsConfig("HELLO");

struct FaultCase {
  const char* name;
  FaultRule fault;
  std::string error_line;  // on the console
  bool hold001_rewritten;
  bool hold002_rewritten;
  int records_held;  // of messages 10 and 11
};

class FaultInjectionTest : public ::testing::Test {
 protected:
  void Prepare() {
    std::filesystem::remove_all(bbs_.path());
    std::filesystem::create_directories(bbs_.path());
    LaySmallBbs(bbs_.path(), kHold001, kHold002);
  }

  int HeldRecords() {
    const std::string index = ReadWhole(bbs_ / "mail/msgs.dat");
    int held = 0;
    for (size_t r = 1; r < 3; ++r) held += static_cast<uint8_t>(index[r * kRecordSize + kStatusOffset]) % 2;
    return held;
  }

  ScratchDir bbs_{"fault"};
  PosixFileSystem posix_;
};

FaultRule Fail(FsOp op, const std::string& path, int err, int nth = 1, bool partial = false) {
  FaultRule rule{op, path};
  rule.err = err;
  rule.nth = nth;
  rule.partial = partial;
  return rule;
}

TEST_F(FaultInjectionTest, EachFailureGivesItsErrorAndTheRunGoesOn) {
  const FaultCase kCases[] = {
      // The report's header goes to HOLD.OUT.tarvex-tmp first: the entry is
      // the second write whose path names HOLD.OUT.
      // The status byte follows the entry: a message whose entry failed is
      // not held, and the next run holds and reports it.
      {"report entry meets a full disk", Fail(FsOp::kWrite, "HOLD.OUT", ENOSPC, 2, true),
       "Error # 61 Msg.# 10 Aborted ", false, true, 1},
      {"index record write meets a full disk", Fail(FsOp::kWrite, "msgs.dat", ENOSPC),
       "Error # 61 Msg.# 10 Aborted ", false, true, 1},
      {"configuration rewrite meets a full disk", Fail(FsOp::kWrite, "hold.001.tarvex-tmp", ENOSPC, 1, true),
       "Error # 61 Msg.# 10 Aborted ", false, true, 2},
      {"replacement cannot be made durable", Fail(FsOp::kSync, "hold.001.tarvex-tmp", EIO),
       "Error # 57 Msg.# 10 Aborted ", false, true, 2},
      {"replacement cannot be renamed into place", Fail(FsOp::kRename, "hold.001", EACCES),
       "Error # 75 Msg.# 10 Aborted ", false, true, 2},
      // hold.001 is not in the rewrite's own form: its backup comes first.
      {"backup cannot be created", Fail(FsOp::kOpen, "hold.001.bak", EACCES), "Error # 75 Msg.# 10 Aborted ",
       false, true, 2},
      {"backup meets a full disk", Fail(FsOp::kWrite, "hold.001.bak", ENOSPC, 1, true),
       "Error # 61 Msg.# 10 Aborted ", false, true, 2},
      {"directory sync after the backup's rename fails: the file stays as it was",
       Fail(FsOp::kSyncDirectory, "tarvex", EIO), "Error # 57 Msg.# 10 Aborted ", false, true, 2},
      {"directory sync after the rewrite's rename fails: the new content stands whole",
       Fail(FsOp::kSyncDirectory, "tarvex", EIO, 2), "Error # 57 Msg.# 10 Aborted ", true, true, 2},
      {"index cannot be opened", Fail(FsOp::kOpen, "msgs.dat", EMFILE), "Error # 67 Msg.#  Aborted ", false, true,
       1},
      // The batch's marks cannot be made durable: its status bytes stay
      // unraised, and hold.002's turn holds its own message.
      {"holds cannot be made durable", Fail(FsOp::kSync, "msgs.dat", EIO), "Error # 57 Msg.# 10 Aborted ", false,
       true, 1},
      {"report entry cannot be made durable: the message is not held", Fail(FsOp::kSync, "HOLD.OUT", EIO, 2),
       "Error # 57 Msg.# 10 Aborted ", false, true, 1},
      {"message text cannot be read", Fail(FsOp::kRead, "BB10.MSG", EIO), "Error # 57 Msg.# 10 Aborted ", false,
       true, 1},
      // The first read is the look at the file's tail before appending,
      // which takes an unreadable tail as a plain end.
      {"bad-word list cannot be read", Fail(FsOp::kRead, "BADWORD.LST", EIO, 2), "Error # 57 Msg.#  Aborted ",
       false, true, 1},
      {"report cannot be created", Fail(FsOp::kOpen, "HOLD.OUT.tarvex-tmp", EACCES), "Error # 75 Msg.#  Aborted ",
       false, true, 1},
      {"configuration file cannot be read", Fail(FsOp::kRead, "hold.001", EIO), "Error # 57 Msg.#  Aborted ",
       false, true, 1},
  };
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Prepare();
    FaultyFileSystem fs(posix_);
    fs.AddFault(c.fault);
    std::string console;
    EXPECT_EQ(RunIn(bbs_.path(), fs, {"/1/2/"}, &console), 0);
    EXPECT_EQ(fs.faults_injected(), 1);
    const size_t error = console.find(c.error_line);
    EXPECT_NE(error, std::string::npos) << console;
    EXPECT_NE(console.find(StartLine("hold.002"), error == std::string::npos ? 0 : error), std::string::npos)
        << console;
    EXPECT_NE(console.find("Files processed "), std::string::npos) << console;
    EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.001") != kHold001, c.hold001_rewritten);
    EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.002") != kHold002, c.hold002_rewritten);
    EXPECT_EQ(HeldRecords(), c.records_held);
    for (const auto& e : std::filesystem::recursive_directory_iterator(bbs_.path())) {
      EXPECT_EQ(e.path().string().find(kTemporaryMark), std::string::npos) << e.path();
    }
  }
}

// An existing report that cannot take entries ends each configuration
// file's turn in the report check, with the error of its open, before the
// scan holds a message whose entry would fail.
TEST_F(FaultInjectionTest, AReportThatRefusesAppendingEndsTheTurnBeforeAnyHold) {
  struct Case {
    const char* name;
    int err;
    std::string error_line;
  };
  const Case kCases[] = {
      {"access refused", EACCES, "Error # 75 Msg.#  Aborted "},
      {"read-only file system", EROFS, "Error # 75 Msg.#  Aborted "},
      {"device error", EIO, "Error # 57 Msg.#  Aborted "},
      {"too many open files", EMFILE, "Error # 67 Msg.#  Aborted "},
  };
  const std::string old_report = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n\r\nTitle: old\r\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Prepare();
    WriteWhole(bbs_ / "HOLD.OUT", old_report);
    FaultyFileSystem fs(posix_);
    // The checks of both turns (a rule that fails counts no further, so the
    // second rule fails the second open); the clean-up at the end opens it
    // again.
    for (int turn = 0; turn < 2; ++turn) {
      FaultRule rule = Fail(FsOp::kOpen, "HOLD.OUT", c.err);
      rule.any_kind = false;
      rule.kind = OpenKind::kReadWrite;
      fs.AddFault(rule);
    }
    std::string console;
    EXPECT_EQ(RunIn(bbs_.path(), fs, {"/1/2/"}, &console), 0);
    EXPECT_EQ(fs.faults_injected(), 2);
    const size_t first = console.find(c.error_line);
    EXPECT_NE(first, std::string::npos) << console;
    EXPECT_NE(console.find(c.error_line, first + 1), std::string::npos) << console;
    EXPECT_NE(console.find("Files processed "), std::string::npos) << console;
    EXPECT_EQ(HeldRecords(), 0);
    EXPECT_EQ(ReadWhole(bbs_ / "HOLD.OUT"), old_report);
    EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.001"), kHold001);
    EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.002"), kHold002);
  }
}

// A full disk met by the report entry of the Nth hold of a turn, at the
// first, the 30th and the last entry of a batch: the turn ends at that
// message as where each hold was synced before the next was decided. Its
// error line names it, no later message is marked, the holds before it are
// held and reported, and LAST_MSG is kept. Where the sync that closes the
// batch fails too, the batch's earlier holds keep the mark alone (their
// entries may not be durable) for the next run to finish. Former fault: the
// entries of a batch went in one write when it closed, so the error named
// the batch's last message and the messages decided after the failing one
// were marked.
TEST_F(FaultInjectionTest, AReportEntryOnAFullDiskEndsTheTurnAtItsMessage) {
  struct Case {
    const char* name;
    int failing_entry;  // 1-based, in the walk's order
    bool closing_sync_fails;
  };
  constexpr int kBatch = static_cast<int>(kHoldsABatch);
  const Case kCases[] = {
      {"first entry of the first batch", 1, false},
      {"30th entry of the first batch", 30, false},
      {"last entry of the first batch", kBatch, false},
      {"first entry of the second batch", kBatch + 1, false},
      {"30th entry of the second batch", kBatch + 30, false},
      {"last entry of the second batch", 2 * kBatch, false},
      {"30th entry of the first batch, the batch's sync failing", 30, true},
      {"30th entry of the second batch, the batch's sync failing", kBatch + 30, true},
  };
  constexpr int kMessages = 2 * kBatch + 22;
  constexpr uint16_t kNewest = 1400;  // the walk's first; message kNewest - i is its (i+1)th
  const std::string header = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Prepare();
    const std::string index_before = LaySaleMessages(bbs_.path(), kMessages, kNewest);
    // As an earlier run left it: every write of HOLD.OUT is an entry.
    WriteWhole(bbs_ / "HOLD.OUT", header);
    FaultyFileSystem fs(posix_);
    fs.AddFault(Fail(FsOp::kWrite, "HOLD.OUT", ENOSPC, c.failing_entry, true));
    if (c.closing_sync_fails) fs.AddFault(Fail(FsOp::kSync, "HOLD.OUT", EIO, (c.failing_entry - 1) / kBatch + 1));
    std::string console;
    EXPECT_EQ(RunIn(bbs_.path(), fs, {"/1/2/"}, &console), 0);

    const int failing = c.failing_entry - 1;  // of the walk, 0-based
    const int held = c.closing_sync_fails ? failing / kBatch * kBatch : failing;
    const std::string failing_number = std::to_string(kNewest - failing);
    // The error's bell ends the start line, and an error sets the run's
    // held count to 0.
    EXPECT_EQ(console, StartLine("hold.001") + "\a\nError # 61 Msg.# " + failing_number + " Aborted \n\n" +
                           StartLine("hold.002") + "\n" + SummaryLine(0));
    EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.001"), kHold001);
    const std::string index = ReadWhole(bbs_ / "mail/msgs.dat");
    ASSERT_EQ(index.size(), index_before.size());
    const std::string report = ReadWhole(bbs_ / "HOLD.OUT");
    EXPECT_EQ(report.compare(0, header.size(), header), 0);
    for (int i = 0; i < kMessages; ++i) {
      const size_t at = static_cast<size_t>(kMessages - i) * kRecordSize;
      const std::string number = std::to_string(kNewest - i);
      SCOPED_TRACE("message " + number);
      if (i > failing) {
        EXPECT_EQ(index.compare(at, kRecordSize, index_before, at, kRecordSize), 0);
        EXPECT_EQ(report.find("as Msg.# " + number + " "), std::string::npos);
        continue;
      }
      EXPECT_EQ(static_cast<uint8_t>(index[at + kHoldMarkOffset]), kHoldMark);
      EXPECT_EQ(static_cast<uint8_t>(index[at + kStatusOffset]), i < held ? 1 : 0);
      if (i < failing) {
        EXPECT_NE(report.find("as Msg.# " + number + " "), std::string::npos);
      }
    }
  }
}

// Former faults.

// A directory that could not be looked at once made the index's open create
// an empty MSGS.DAT beside the real msgs.dat; every later run found that one
// as written and never held anything again.
TEST_F(FaultInjectionTest, ADirectoryThatCannotBeLookedAtGetsNoFileBesideTheRealOne) {
  Prepare();
  // MSGS.DAT is looked for as msgs.dat, and when that look fails, in the
  // listing of mail/; both fail here.
  FaultyFileSystem fs(posix_);
  fs.AddFault({FsOp::kStat, "mail/msgs.dat"});
  FaultRule list_rule{FsOp::kList, "mail"};
  list_rule.sticky = true;
  fs.AddFault(list_rule);
  std::string console;
  RunIn(bbs_.path(), fs, {"/1/2/"}, &console);
  EXPECT_NE(console.find("Error # 57 Msg.#  Aborted "), std::string::npos) << console;
  EXPECT_FALSE(std::filesystem::exists(bbs_ / "mail/MSGS.DAT"));
  EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.001"), kHold001);
  RunIn(bbs_.path(), posix_, {"/1/2/"});
  EXPECT_EQ(HeldRecords(), 2);
}

// A hold's record write cut short (a kill can cut a write at a page
// boundary) once left the status byte raised without the hold mark: the
// message counted as held for ever, unmarked and unreported.
TEST_F(FaultInjectionTest, AHoldCutShortLeavesTheMessageToTheNextRun) {
  Prepare();
  FaultyFileSystem fs(posix_);
  fs.AddFault(Fail(FsOp::kWrite, "msgs.dat", ENOSPC, 1, true));
  RunIn(bbs_.path(), fs, {"/1/"});
  const std::string index = ReadWhole(bbs_ / "mail/msgs.dat");
  EXPECT_EQ(static_cast<uint8_t>(index[kRecordSize + kStatusOffset]), 0);
  RunIn(bbs_.path(), posix_, {"/1/"});
  const std::string after = ReadWhole(bbs_ / "mail/msgs.dat");
  EXPECT_EQ(static_cast<uint8_t>(after[kRecordSize + kStatusOffset]), 1);
  EXPECT_EQ(static_cast<uint8_t>(after[kRecordSize + kHoldMarkOffset]), kHoldMark);
  EXPECT_NE(ReadWhole(bbs_ / "HOLD.OUT").find("Title: For sale"), std::string::npos);
}

// The errors a call of each kind is made to meet in the sweep.
std::vector<std::pair<int, bool>> ErrorsFor(const FsCall& call) {
  switch (call.op) {
    case FsOp::kOpen:
      if (call.kind == OpenKind::kReadOnly) return {{EACCES, false}, {EMFILE, false}, {EIO, false}};
      return {{EACCES, false}, {ENOSPC, false}, {EMFILE, false}};
    case FsOp::kWrite:
      // Stopping part way, as on a full disk or when the process is killed.
      return {{ENOSPC, true}, {EIO, false}};
    case FsOp::kFinalTarget:
      return {};
    default:
      return {{EIO, false}};
  }
}

TEST(FaultSweepTest, AnyOneFailingCallLeavesWholeFilesAndTheNextRunFinishes) {
  ScratchDir template_dir("sweep-bbs");
  BbsOptions options;
  options.seed = 11;
  options.records = 30;
  options.long_text_percent = 5;
  options.long_text_bytes = 70 * 1024;
  const Bbs bbs = BuildBbs(template_dir.path(), options);
  PosixFileSystem posix;
  const Reference ref = MakeReference(template_dir.path(), bbs, [&posix](const std::string& dir,
                                                                         const std::vector<std::string>& args) {
    RunIn(dir, posix, args);
  });

  std::vector<FsCall> calls;
  {
    ScratchDir dir("sweep-count");
    CopyTree(template_dir.path(), dir.path());
    FaultyFileSystem fs(posix);
    fs.SetObserver([&calls](const FsCall& call) { calls.push_back(call); });
    RunIn(dir.path(), fs, bbs.args);
  }

  std::array<int64_t, kFsOpCount> injected{};
  int runs = 0;
  for (const FsCall& call : calls) {
    for (const auto& [err, partial] : ErrorsFor(call)) {
      SCOPED_TRACE(std::string(FsOpName(call.op)) + " of " + call.path + " (call " + std::to_string(call.number) +
                   ") fails with errno " + std::to_string(err) + (partial ? " after half its bytes" : ""));
      ScratchDir dir("sweep");
      CopyTree(template_dir.path(), dir.path());
      FaultyFileSystem fs(posix);
      FaultRule rule{call.op, {}};
      rule.call_number = call.number;
      rule.err = err;
      rule.partial = partial;
      fs.AddFault(rule);
      std::string console;
      EXPECT_EQ(RunIn(dir.path(), fs, bbs.args, &console), 0);
      ASSERT_EQ(fs.faults_injected(), 1);
      ++injected[static_cast<size_t>(call.op)];
      ++runs;
      const std::string tail = " Files processed " + std::string(30, ' ') + "\n";
      ASSERT_TRUE(console.size() >= tail.size() && console.compare(console.size() - tail.size(), tail.size(), tail) == 0)
          << console;
      StateReport report = CheckState(bbs, dir.path(), true);
      CheckNoHoldPassedOver(bbs, ref, report);
      ASSERT_TRUE(report.problems.empty()) << "after the failing run:" << Describe(report) << "\n" << console;

      RunIn(dir.path(), posix, bbs.args);
      report = CheckState(bbs, dir.path(), true);
      CheckMatchesReference(ref, dir.path(), report);
      ASSERT_TRUE(report.problems.empty()) << "after the next run:" << Describe(report);
    }
  }
  std::cout << "[figures] sweep calls=" << calls.size() << " faulted-runs=" << runs;
  for (size_t op = 0; op < kFsOpCount; ++op) {
    if (injected[op] > 0) std::cout << " " << FsOpName(static_cast<FsOp>(op)) << "=" << injected[op];
  }
  std::cout << "\n";
}

}  // namespace
}  // namespace tarvex::reliability
