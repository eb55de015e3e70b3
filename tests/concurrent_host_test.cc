// The host at work during a scan. Between any two calls of the program's
// file layer (the wrapper's observer is the moment), a seeded host rewrites
// bytes of records that the program does not interpret and their titles,
// appends new records (each first written in part, completed later) and
// creates message text files. The program takes no lock, so the checks are
// what it promises without one:
//  - every byte the host wrote survives: a record is read afresh just before
//    it is held and written back whole, so only the status byte and the hold
//    mark differ from the host's latest version, and only as holding changes
//    them. (The one window left is between that read and that write, two
//    consecutive calls; the host does not write the record being held there.)
//  - a partial record at the end is never read as a message: no read or
//    write of the program reaches past the whole records counted at the
//    start of its scan, and a record completed later is held by the next run.
// A second host replaces the whole index between calls (a copy renamed over
// it) and cuts it short, putting the records cut off back later: every
// reported hold is then in the index the host uses, no LAST_MSG stands past a
// message its file would hold that is not held, and the next run ends where
// an undisturbed one would.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "testing/faulty_file_system.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex::reliability {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Byte ranges of a record that the program never interprets, and the title.
struct Range {
  size_t begin, end;
};
constexpr Range kHostRanges[] = {{2, 3}, {4, 9}, {27, 60}, {67, 142}};
constexpr size_t kTitleLength = 143;

class Host {
 public:
  Host(const std::string& dir, const Bbs& bbs, uint32_t seed)
      : dir_(dir), rng_(seed), next_number_(static_cast<uint16_t>(bbs.newest + 10)) {
    index_fd_ = open((dir + "/" + kIndexPath).c_str(), O_RDWR);
    for (size_t off = 0; off < bbs.index.size(); off += kRecordSize) {
      images_.push_back(bbs.index.substr(off, kRecordSize));
      titles_seen_[NumberOf(bbs.index, off)].insert(bbs.titles.count(NumberOf(bbs.index, off)) != 0
                                                        ? bbs.titles.at(NumberOf(bbs.index, off))
                                                        : "");
    }
  }
  ~Host() { close(index_fd_); }

  // One moment between two calls of the program; `call` comes next.
  void Act(const FsCall& call) {
    const bool on_index = EndsWith(call.path, "msgs.dat");
    if (on_index && (call.op == FsOp::kRead || call.op == FsOp::kWrite)) {
      const uint64_t record = call.offset - call.offset % kRecordSize;
      if (record + kRecordSize > counted_) reads_past_count_.push_back(call.offset);
    }
    if (call.op == FsOp::kOpen && EndsWith(call.path, ".MSG")) text_open_ = true;
    if (call.op == FsOp::kClose && EndsWith(call.path, ".MSG")) text_open_ = false;
    if (std::uniform_int_distribution<int>(0, 99)(rng_) < 30) {
      const int what = std::uniform_int_distribution<int>(0, 9)(rng_);
      if (what < 6) {
        RewriteRecord(call);
      } else if (what < 9) {
        Append();
      } else if (!text_open_) {
        CreateText(static_cast<uint16_t>(next_number_ + 1));
      }
    }
    // The length the next count sees: the scan takes it at the index's open.
    if (on_index && (call.op == FsOp::kOpen || call.op == FsOp::kSize)) {
      counted_ = (FileSize() / kRecordSize) * kRecordSize;
    }
  }

  // Completes a record still partial, as the host always does at last.
  void Finish() {
    if (partial_ > 0) Append();
  }

  void Check(const std::string& index, StateReport& report, bool expect_new_held) const {
    if (!reads_past_count_.empty()) {
      report.problems.push_back("the program read or wrote the record at " + std::to_string(reads_past_count_[0]) +
                                ", past the whole records it counted");
    }
    if (index.size() != images_.size() * kRecordSize + partial_) {
      report.problems.push_back("index size " + std::to_string(index.size()));
      return;
    }
    for (size_t r = 0; r < images_.size(); ++r) {
      const std::string now = index.substr(r * kRecordSize, kRecordSize);
      const std::string& host = images_[r];
      const std::string where = "record " + std::to_string(r + 1) + ": ";
      for (size_t i = 0; i < kRecordSize; ++i) {
        if (i != kStatusOffset && i != kHoldMarkOffset && now[i] != host[i]) {
          report.problems.push_back(where + "byte " + std::to_string(i) + " the host wrote was lost");
          break;
        }
      }
      const auto status = static_cast<uint8_t>(host[kStatusOffset]);
      const auto is = static_cast<uint8_t>(now[kStatusOffset]);
      if (is == status && now[kHoldMarkOffset] == host[kHoldMarkOffset]) {
        if (expect_new_held && r >= original_records_ && status == 0) {
          report.problems.push_back(where + "appended message " + std::to_string(NumberOf(host, 0)) + " not held");
        }
        continue;
      }
      // A hold stopped after its mark: the host rewrote the message's title
      // before its status byte, so the status byte was not raised.
      if (is == status && status % 2 == 0 && status <= 32 && static_cast<uint8_t>(now[kHoldMarkOffset]) == kHoldMark) {
        continue;
      }
      if (status % 2 != 0 || status > 32 || is != status + 1 || static_cast<uint8_t>(now[kHoldMarkOffset]) != kHoldMark) {
        report.problems.push_back(where + "changed otherwise than by holding");
      }
    }
    for (const auto& [path, text] : texts_) {
      if (ReadWhole(dir_ + "/" + path) != text) report.problems.push_back(path + " lost bytes the host wrote");
    }
  }

  const std::map<int, std::set<std::string>>& titles_seen() const { return titles_seen_; }
  int rewrites() const { return rewrites_; }
  int appends() const { return appends_; }
  int texts() const { return static_cast<int>(texts_.size()); }
  void set_original_records(size_t n) { original_records_ = n; }

 private:
  uint64_t FileSize() const {
    const off_t end = lseek(index_fd_, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
  }

  void WriteAt(uint64_t offset, const std::string& bytes) {
    ASSERT_EQ(pwrite(index_fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }

  void RewriteRecord(const FsCall& next) {
    const size_t whole = images_.size();
    const size_t r = std::uniform_int_distribution<size_t>(0, whole - 1)(rng_);
    const uint64_t offset = r * kRecordSize;
    // The hold's own read-write pair: the record it is about to write.
    if (next.op == FsOp::kWrite && EndsWith(next.path, "msgs.dat") && next.offset == offset) return;
    std::string& image = images_[r];
    const Range range = kHostRanges[std::uniform_int_distribution<size_t>(0, std::size(kHostRanges) - 1)(rng_)];
    for (size_t i = range.begin; i < range.end; ++i) image[i] = static_cast<char>(rng_());
    WriteAt(offset + range.begin, image.substr(range.begin, range.end - range.begin));
    // And a new title, length byte first.
    const std::string title = "For sale, edited " + std::to_string(++rewrites_);
    image[kTitleLength] = static_cast<char>(title.size());
    image.replace(kTitleLength + 1, title.size(), title);
    WriteAt(offset + kTitleLength, image.substr(kTitleLength, 1 + title.size()));
    titles_seen_[NumberOf(image, 0)].insert(title);
  }

  void Append() {
    if (partial_ == 0) {
      // A new record, written in part now and completed at a later moment.
      const uint16_t number = ++next_number_;
      RecordImage built = BuildRecord({number, 0, "ALL", "WW", "K1NEW", "For sale, appended"});
      pending_.assign(built.data(), built.size());
      partial_ = std::uniform_int_distribution<size_t>(1, kRecordSize - 1)(rng_);
      WriteAt(images_.size() * kRecordSize, pending_.substr(0, partial_));
      titles_seen_[number].insert("For sale, appended");
      CreateText(number);  // the host writes the text before the record
      return;
    }
    WriteAt(images_.size() * kRecordSize + partial_, pending_.substr(partial_));
    images_.push_back(pending_);
    partial_ = 0;
    ++appends_;
  }

  void CreateText(uint16_t number) {
    const std::string path = "mail/BB" + std::to_string(number) + ".MSG";
    if (texts_.count(path) != 0) return;
    texts_[path] = "a new message, written by the host\r\n";
    WriteWhole(dir_ + "/" + path, texts_[path]);
  }

  std::string dir_;
  std::mt19937 rng_;
  uint16_t next_number_;
  int index_fd_ = -1;
  std::vector<std::string> images_;  // the host's latest version of each whole record
  size_t original_records_ = 0;
  std::string pending_;
  size_t partial_ = 0;  // bytes of `pending_` written
  std::map<std::string, std::string> texts_;
  std::map<int, std::set<std::string>> titles_seen_;
  uint64_t counted_ = 0;
  std::vector<uint64_t> reads_past_count_;
  bool text_open_ = false;
  int rewrites_ = 0;
  int appends_ = 0;
};

class ConcurrentHostTest : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentHostTest, HostWritesSurviveAndPartialRecordsAreNeverRead) {
  const uint32_t seed = 300 + static_cast<uint32_t>(GetParam());
  ScratchDir dir("host");
  BbsOptions options;
  options.seed = seed;
  options.records = 150;
  const Bbs bbs = BuildBbs(dir.path(), options);
  PosixFileSystem posix;
  int rounds = 0;
  int rewrites = 0;
  int appends = 0;
  for (int round = 0; round < 3 * StressFactor(); ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    ScratchDir run_dir("host-run");
    CopyTree(dir.path(), run_dir.path());
    Host host(run_dir.path(), bbs, seed * 100 + static_cast<uint32_t>(round));
    host.set_original_records(bbs.index.size() / kRecordSize);
    {
      FaultyFileSystem fs(posix);
      fs.SetObserver([&host](const FsCall& call) { host.Act(call); });
      ASSERT_EQ(RunIn(run_dir.path(), fs, bbs.args), 0);
    }
    StateReport report;
    host.Check(ReadWhole(run_dir / kIndexPath), report, false);
    // Report entries are whole and name the title the scan read: one the
    // host had written for that message.
    CheckReport(bbs, ReadTree(run_dir.path(), true), report, [&host](int n, const std::string& title) {
      const auto it = host.titles_seen().find(n);
      return it != host.titles_seen().end() && it->second.count(title) != 0;
    });
    ASSERT_TRUE(report.problems.empty()) << "after the run with the host at work:" << Describe(report);

    // The host completes what it was writing; the next run holds the new
    // messages that were partial or appended during the scan.
    host.Finish();
    ASSERT_EQ(RunIn(run_dir.path(), posix, bbs.args), 0);
    StateReport after;
    host.Check(ReadWhole(run_dir / kIndexPath), after, true);
    ASSERT_TRUE(after.problems.empty()) << "after the next run:" << Describe(after);
    ++rounds;
    rewrites += host.rewrites();
    appends += host.appends();
  }
  std::cout << "[figures] host seed=" << seed << " rounds=" << rounds << " record-rewrites=" << rewrites
            << " appends=" << appends << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConcurrentHostTest, ::testing::Range(0, 4));

// A host that rewrites its index as a whole while scans walk it: a copy of
// the file renamed over it, made at once or a few records at a time over
// many of the program's calls (so that holds land in the part already
// copied, which the copy then lacks); with `pack`, the copy leaves out one
// record, so that every later record moves down by one; or the file cut
// short at a record boundary and the records cut off put back at a later
// moment (a rewrite in place). A copy under way is renamed in when the
// program makes the index durable at the latest: one renamed after the
// program's last look at the index would take away the holds it lacks,
// which no program can find again without a lock the host takes (a known
// limit). Nor does it cut the file right before a write to the index: a
// write there would reach past the new end; that window of one call stays.
class RewritingHost {
 public:
  RewritingHost(const std::string& dir, uint32_t seed, bool pack)
      : path_(dir + "/" + kIndexPath), rng_(seed), pack_(pack) {}

  void Act(const FsCall& call) {
    const bool on_index = EndsWith(call.path, "msgs.dat");
    if (copying_) {
      if (on_index && call.op == FsOp::kSync) {
        FinishCopy();
      } else {
        CopyMore(kRecordsACall);
        slow_ = true;
      }
      return;
    }
    const bool before_index_write = on_index && call.op == FsOp::kWrite;
    const int roll = std::uniform_int_distribution<int>(0, 999)(rng_);
    if (roll < 15 && cut_at_ == 0) {
      BeginCopy();
      if (roll < 6) FinishCopy();
    } else if (!pack_ && !before_index_write && cut_at_ == 0 && roll < 22) {
      Cut();
    } else if (cut_at_ != 0 && !before_index_write && roll > 900) {
      PutBack();
    }
  }

  // The host ends what it was doing: a copy under way is renamed in, the
  // records cut off are put back.
  void Finish() {
    if (copying_) FinishCopy();
    if (cut_at_ != 0) PutBack();
  }

  int replacements() const { return replacements_; }
  int slow_copies() const { return slow_copies_; }
  int cuts() const { return cuts_; }
  const std::set<int>& removed() const { return removed_; }

 private:
  static constexpr size_t kRecordsACall = 8;

  void BeginCopy() {
    copying_ = true;
    slow_ = false;
    copy_.clear();
    copied_ = 0;
    // The record a pack leaves out: any but record 1 and the newest ten,
    // so that the newest message, which every configuration file's
    // LAST_MSG takes, stays.
    const size_t records = static_cast<size_t>(std::filesystem::file_size(path_) / kRecordSize);
    left_out_ = pack_ && records > 12 ? std::uniform_int_distribution<size_t>(1, records - 11)(rng_) : SIZE_MAX;
  }

  void CopyMore(size_t records) {
    const std::string live = ReadWhole(path_);
    const size_t whole = live.size() / kRecordSize;
    for (size_t n = 0; n < records && copied_ < whole; ++n, ++copied_) {
      if (copied_ == left_out_) {
        removed_.insert(NumberOf(live, copied_ * kRecordSize));
        continue;
      }
      copy_.append(live, copied_ * kRecordSize, kRecordSize);
    }
  }

  void FinishCopy() {
    CopyMore(SIZE_MAX);
    if (slow_) ++slow_copies_;
    const std::string temporary = path_ + ".host-new";
    WriteWhole(temporary, copy_);
    std::filesystem::rename(temporary, path_);
    copying_ = false;
    ++replacements_;
  }

  void Cut() {
    const std::string bytes = ReadWhole(path_);
    const size_t records = bytes.size() / kRecordSize;
    if (records < 2) return;
    cut_at_ = std::uniform_int_distribution<size_t>(1, records - 1)(rng_) * kRecordSize;
    cut_off_ = bytes.substr(cut_at_);
    std::filesystem::resize_file(path_, cut_at_);
    ++cuts_;
  }

  void PutBack() {
    const int fd = open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, cut_off_.data(), cut_off_.size(), static_cast<off_t>(cut_at_)),
              static_cast<ssize_t>(cut_off_.size()));
    close(fd);
    cut_at_ = 0;
  }

  std::string path_;
  std::mt19937 rng_;
  bool pack_;
  bool copying_ = false;
  bool slow_ = false;  // the copy under way has taken more than one call
  std::string copy_;
  size_t copied_ = 0;  // records of the live file looked at
  size_t left_out_ = SIZE_MAX;
  std::set<int> removed_;
  size_t cut_at_ = 0;  // while records are cut off: where they begin
  std::string cut_off_;
  int replacements_ = 0;
  int slow_copies_ = 0;
  int cuts_ = 0;
};

// A generated BBS with its reference runs, and a run of a copy of it with a
// rewriting host at work between the program's calls.
template <typename Param>
class RewritingHostTest : public ::testing::TestWithParam<Param> {
 protected:
  void Lay(uint32_t seed, int records) {
    BbsOptions options;
    options.seed = seed;
    options.records = records;
    bbs_ = BuildBbs(dir_.path(), options);
    ref_ = MakeReference(dir_.path(), bbs_, [this](const std::string& at, const std::vector<std::string>& args) {
      RunIn(at, posix_, args);
    });
  }

  // The console of the run; the host then ends what it was doing. With
  // `threads_at_work`, the text-search threads read beside the host.
  std::string RunWithHost(const ScratchDir& run_dir, RewritingHost& host, const std::vector<std::string>& args,
                          bool threads_at_work) {
    CopyTree(dir_.path(), run_dir.path());
    std::string console;
    {
      FaultyFileSystem fs(posix_);
      fs.SetObserver([&host](const FsCall& call) { host.Act(call); });
      if (threads_at_work) fs.LetThreadsReadBesideTheObserver();
      EXPECT_EQ(RunIn(run_dir.path(), fs, args, &console), 0);
    }
    host.Finish();
    return console;
  }

  ScratchDir dir_{"rewriting"};
  PosixFileSystem posix_;
  Bbs bbs_;
  Reference ref_;
};

class ReplacingHostTest : public RewritingHostTest<int> {};

TEST_P(ReplacingHostTest, HoldsReachTheLiveIndexAndNoMessageIsPassedOverUnexamined) {
  const uint32_t seed = 400 + static_cast<uint32_t>(GetParam());
  Lay(seed, 200);
  int replacements = 0;
  int slow_copies = 0;
  int cuts = 0;
  int rounds = 0;
  for (int round = 0; round < 3 * StressFactor(); ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    ScratchDir run_dir("replacing-run");
    RewritingHost host(run_dir.path(), seed * 100 + static_cast<uint32_t>(round), false);
    const std::string console = RunWithHost(run_dir, host, bbs_.args, false);
    // Every reported message is held in the index the host uses, and no
    // configuration file's LAST_MSG stands past a message it would hold
    // that is not held. A turn that ended with an error (a cut met) may
    // leave a copy under way without its holds; its LAST_MSG is kept, and
    // the next run holds them.
    const bool turn_ended = console.find("Error # ") != std::string::npos;
    StateReport report = CheckState(bbs_, run_dir.path(), true, turn_ended);
    CheckNoHoldPassedOver(bbs_, ref_, report);
    ASSERT_TRUE(report.problems.empty()) << "after the run with the host at work:" << Describe(report) << "\n"
                                         << console;

    // The next run, undisturbed, ends where an undisturbed run would.
    ASSERT_EQ(RunIn(run_dir.path(), posix_, bbs_.args), 0);
    StateReport after = CheckState(bbs_, run_dir.path(), true);
    CheckMatchesReference(ref_, run_dir.path(), after);
    ASSERT_TRUE(after.problems.empty()) << "after the next run:" << Describe(after);
    replacements += host.replacements();
    slow_copies += host.slow_copies();
    cuts += host.cuts();
    ++rounds;
  }
  std::cout << "[figures] replacing host seed=" << seed << " rounds=" << rounds << " replacements=" << replacements
            << " slow-copies=" << slow_copies << " cuts=" << cuts << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReplacingHostTest, ::testing::Range(0, 4));

// The host packs its index while scans walk it, the text-search threads at
// work or not: no message is held that the rules do not hold (a hold lands
// on the message decided, never on the one moved into its record), and
// after the next run every reported message the host kept is held and the
// board is what an undisturbed run leaves, but for the messages removed.
class PackingHostTest : public RewritingHostTest<std::tuple<int, int>> {};

TEST_P(PackingHostTest, NoMessageIsHeldThatTheRulesDoNotHoldAndEveryReportedOneIsHeldAfterTheNextRun) {
  const auto [seed_offset, threads] = GetParam();
  const uint32_t seed = 500 + static_cast<uint32_t>(seed_offset);
  Lay(seed, 300);
  std::vector<std::string> args = {"--threads", std::to_string(threads)};
  args.insert(args.end(), bbs_.args.begin(), bbs_.args.end());
  auto innocent = [this](const StateReport& report) {
    for (const int n : report.held) {
      if (ref_.held.count(n) == 0) return "message " + std::to_string(n) + " held, which the rules do not hold";
    }
    return std::string();
  };
  int packs = 0;
  int slow_copies = 0;
  int turns_ended = 0;
  int rounds = 0;
  for (int round = 0; round < 3 * StressFactor(); ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    ScratchDir run_dir("packing-run");
    RewritingHost host(run_dir.path(), seed * 100 + static_cast<uint32_t>(round), true);
    const std::string console = RunWithHost(run_dir, host, args, true);
    const std::set<int>& removed = host.removed();
    // A message the pack moved after its entry was written is held by the
    // next run.
    StateReport report = CheckState(bbs_, run_dir.path(), true, true, &removed);
    if (const std::string problem = innocent(report); !problem.empty()) report.problems.push_back(problem);
    ASSERT_TRUE(report.problems.empty()) << "after the run with the host at work:" << Describe(report) << "\n"
                                         << console;

    ASSERT_EQ(RunIn(run_dir.path(), posix_, bbs_.args), 0);
    StateReport after = CheckState(bbs_, run_dir.path(), true, false, &removed);
    if (const std::string problem = innocent(after); !problem.empty()) after.problems.push_back(problem);
    for (const int n : ref_.held) {
      if (removed.count(n) == 0 && after.held.count(n) == 0) {
        after.problems.push_back("message " + std::to_string(n) + " not held after the next run");
      }
    }
    if (!after.marked.empty()) after.problems.push_back(std::to_string(after.marked.size()) + " marks alone");
    for (const auto& [name, content] : ref_.configs) {
      if (ReadWhole(run_dir / ("tarvex/" + name)) != content) after.problems.push_back(name + " differs");
    }
    ASSERT_TRUE(after.problems.empty()) << "after the next run:" << Describe(after);
    packs += static_cast<int>(removed.size());
    slow_copies += host.slow_copies();
    for (size_t at = console.find("Error # 62"); at != std::string::npos; at = console.find("Error # 62", at + 1)) {
      ++turns_ended;
    }
    ++rounds;
  }
  std::cout << "[figures] packing host seed=" << seed << " threads=" << threads << " rounds=" << rounds
            << " packs=" << packs << " slow-copies=" << slow_copies << " turns-ended-62=" << turns_ended << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, PackingHostTest, ::testing::Combine(::testing::Range(0, 2), ::testing::Values(1, 4)));

}  // namespace
}  // namespace tarvex::reliability
