// Tests for the threads that search message texts ahead of the scan: how
// many there are, that they answer for most texts while the scan itself
// opens only the rest, and, over generated boards with texts missing, empty,
// long, in other letter cases, unreadable or shrinking, that a run with them
// leaves every file and the console byte for byte as a run without them.
#include "scan/text_search_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli/program.h"
#include "index/index_record.h"
#include "platform/posix_platform.h"
#include "rules/text_rules.h"
#include "testing/test_platform.h"
#include "testing/unprivileged_run.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex {
namespace {

using reliability::Bbs;
using reliability::BbsOptions;
using reliability::BuildBbs;
using reliability::CopyTree;
using reliability::ReadTree;
using reliability::ScratchDir;
using reliability::Tree;

TEST(SearchThreadsTest, ChosenFromTheRequestTheTextsTheProcessorsAndTheDescriptors) {
  struct Case {
    int requested;
    size_t texts;
    unsigned processors;
    int threads;
    size_t descriptors = 1021;  // ulimit -n 1024
  };
  const Case kCases[] = {
      {0, 100, 15, 0},    {0, 511, 15, 0},  {0, 512, 15, 2},   {0, 2600, 15, 10},  {0, 2300, 15, 8},
      {0, 60000, 64, 10}, {0, 60000, 4, 4},
      {0, 60000, 1, 0},   {0, 60000, 0, 0},
      {1, 60000, 15, 0},  {2, 60000, 15, 2}, {4, 3, 15, 3},      {16, 100, 2, 16}, {4, 0, 15, 0},
      // Two descriptors a worker once the walk's and the plan's are left.
      {0, 60000, 15, 0, 13},  {0, 60000, 15, 0, 22}, {0, 60000, 15, 2, 24}, {0, 60000, 15, 5, 30},
      {16, 60000, 15, 0, 13}, {16, 60000, 15, 1, 22}, {16, 60000, 15, 16, SIZE_MAX},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(SearchThreadsFor(c.requested, c.texts, c.processors, c.descriptors), c.threads)
        << c.requested << " requested, " << c.texts << " texts, " << c.processors << " processors, "
        << c.descriptors << " descriptors";
  }
}

// The real file system, counting the file systems made for other threads:
// one for each worker and one for the lister of the texts' directory.
class ThreadCountingFileSystem : public PosixFileSystem {
 public:
  std::unique_ptr<FileSystem> ForAnotherThread() override {
    ++made;
    return PosixFileSystem::ForAnotherThread();
  }
  int made = 0;
};

// The whole program in-process in `dir` with `args` as they are (the
// suite's forced threads left out: these tests are about the default):
// its console, standard error and status.
std::string RunAsGiven(const std::string& dir, FileSystem& fs, const std::vector<std::string>& args) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  FixedClock clock;
  CapturedConsole console;
  Platform platform{fs, clock, console};
  const int status = RunProgram(args, platform);
  std::filesystem::current_path(previous);
  return console.out + "|" + console.err + "|" + std::to_string(status);
}

// The default follows the processors the run may use (taskset, a cpuset),
// not those the machine has: on one processor no worker, on two at most two.
TEST(SearchThreadsTest, TheDefaultFollowsTheProcessorsTheRunMayUse) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  ScratchDir board("affinity");
  {
    std::string index;
    for (uint16_t n = 1; n <= 3000; ++n) {
      const RecordImage image = BuildRecord({n, 0, "", "", "", "title"});
      index.append(image.data(), image.size());
    }
    std::filesystem::create_directories(board.path() + "/tarvex");
    std::filesystem::create_directories(board.path() + "/mail");
    WriteWhole(board.path() + "/mail/msgs.dat", index);
    WriteWhole(board.path() + "/PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dat\r\n"
                                           "MSG_DIR = mail/\r\n");
    WriteWhole(board.path() + "/tarvex/BADWORD.LST", "spam\r\n");
  }
  // 3000 new texts: ten workers where ten processors or more may be used.
  struct Case {
    size_t processors;
    int file_systems;  // for the workers and the lister
  };
  for (const Case& row : {Case{1, 0}, Case{2, 3}}) {
    if (cpus.size() < row.processors) continue;
    SCOPED_TRACE(std::to_string(row.processors) + " processors");
    WriteWhole(board.path() + "/tarvex/hold.001", ConfigFileText("0", "search\r\n"));
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (size_t i = 0; i < row.processors; ++i) CPU_SET(cpus[i], &mask);
    ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    ThreadCountingFileSystem fs;
    RunAsGiven(board.path(), fs, {});
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(fs.made, row.file_systems);
  }
}

// The real file system, counting the message texts the scan itself opens.
class CountingFileSystem : public PosixFileSystem {
 public:
  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override {
    if (path.find("/BB") != std::string::npos || path.rfind("BB", 0) == 0) ++text_opens;
    return PosixFileSystem::Open(path, kind, out);
  }
  int text_opens = 0;
};

// The real file system, refusing to open for writing a file without write
// permission even when the tests run as root, as the host's files are
// refused to a program that is not. It keeps the files the run creates, in
// order; a worker's creates nothing.
class PermissionFileSystem : public PosixFileSystem {
 public:
  explicit PermissionFileSystem(bool worker = false) : worker_(worker) {}
  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override {
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (kind != OpenKind::kReadOnly && exists && (st.st_mode & 0222) == 0) return EACCES;
    const bool creating = kind != OpenKind::kReadOnly && kind != OpenKind::kReadWrite;
    if (creating && worker_) ADD_FAILURE() << "a worker opens " << path << " to create it";
    const int err = PosixFileSystem::Open(path, kind, out);
    if (creating && err == 0 && !exists) created.push_back(NameWithoutRandomPart(path));
    return err;
  }
  std::unique_ptr<FileSystem> ForAnotherThread() override { return std::make_unique<PermissionFileSystem>(true); }
  std::vector<std::string> created;  // their names

 private:
  // A temporary's random characters differ from run to run; the name of
  // the file it replaces says which it is.
  static std::string NameWithoutRandomPart(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string_view mark = ".tarvex-tmp";
    if (const size_t at = name.find(mark); at != std::string::npos) name.resize(at + mark.size());
    return name;
  }

  const bool worker_;
};

int RunWith(const std::string& dir, FileSystem& fs, int threads, const std::vector<std::string>& args,
            std::string* console_out) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  FixedClock clock;
  CapturedConsole console;
  Platform platform{fs, clock, console};
  std::vector<std::string> all{"--threads", std::to_string(threads)};
  all.insert(all.end(), args.begin(), args.end());
  const int status = RunProgram(all, platform);
  std::filesystem::current_path(previous);
  *console_out = console.out + "|" + console.err + "|" + std::to_string(status);
  return status;
}

TEST(TextSearchPoolTest, WorkersAnswerForTheTextsTheScanWouldRead) {
  ScratchDir template_dir("pool-bbs");
  BbsOptions options;
  options.records = 600;
  const Bbs bbs = BuildBbs(template_dir.path(), options);
  std::string sequential_console;
  std::string pooled_console;
  ScratchDir sequential("pool-seq");
  ScratchDir pooled("pool-par");
  CopyTree(template_dir.path(), sequential.path());
  CopyTree(template_dir.path(), pooled.path());
  CountingFileSystem seq_fs;
  CountingFileSystem pool_fs;
  RunWith(sequential.path(), seq_fs, 1, bbs.args, &sequential_console);
  RunWith(pooled.path(), pool_fs, 4, bbs.args, &pooled_console);
  EXPECT_EQ(pooled_console, sequential_console);
  EXPECT_EQ(ReadTree(pooled.path()), ReadTree(sequential.path()));
  ASSERT_GT(seq_fs.text_opens, 400);
  // Only the texts the workers leave to the scan (the missing ones, about
  // one in twenty) are opened by it.
  EXPECT_LT(pool_fs.text_opens, seq_fs.text_opens / 5) << pool_fs.text_opens << " of " << seq_fs.text_opens;
}

// Under a low limit of open files (ulimit -n 16, 13) the workers would take
// the descriptors the walk needs, and the walk would end at error 67 (it
// did in 5 of 6 first runs of a 6,000-message board): the pool leaves them
// to the walk, and the run is the run of one thread. The board is the
// benchmark's, laid afresh in one place for each run (its PARMS.BB names it
// by its absolute path).
TEST(TextSearchPoolTest, ALowDescriptorLimitGivesTheRunOfOneThread) {
  ScratchDir board("pool-fds");
  ScratchDir saved("pool-fds-saved");
  const std::string command = ShellEmulator() + TARVEX_GENERATOR + " --dir " + board.path() +
                              " --records 6000 > " + saved.path() + "/log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadWhole(saved.path() + "/log");
  CopyTree(board.path(), saved / "board");
  const auto run = [&](int threads, rlim_t limit, std::string* console_out) {
    RemoveTree(board.path());
    CopyTree(saved / "board", board.path());
    struct rlimit normal;
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &normal), 0);
    struct rlimit low = normal;
    low.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    PosixFileSystem fs;
    std::vector<std::string> args{"/1/"};
    if (threads != 0) args.insert(args.begin(), {"--threads", std::to_string(threads)});
    *console_out = RunAsGiven(board.path(), fs, args);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &normal), 0);
    return ReadTree(board.path());
  };
  for (const rlim_t limit : {rlim_t{16}, rlim_t{13}}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    std::string one_console;
    const Tree one = run(1, limit, &one_console);
    EXPECT_EQ(one_console.find("Error #"), std::string::npos) << one_console;
    // The default, and as many as may be asked for.
    for (const int threads : {0, kMostSearchThreads}) {
      std::string console;
      EXPECT_TRUE(run(threads, limit, &console) == one) << threads << " threads: the files differ";
      EXPECT_EQ(console, one_console) << threads << " threads";
    }
  }
}

// Changes that a board's texts may have on a real host, each a fault of its
// own for the workers to leave to the scan.
enum class TextMangle { kNone, kOtherCase, kMixedCase, kReadOnly, kDirectory, kTwins, kRepeatedNumbers };

void Mangle(const std::string& dir, uint32_t seed, TextMangle mangle) {
  std::mt19937 rng(seed);
  if (mangle == TextMangle::kRepeatedNumbers) {
    // One record in five takes the number of the record after it, so that
    // a missing text the walk creates is met again, and a text is searched
    // twice.
    std::string index = ReadWhole(dir + "/" + reliability::kIndexPath);
    for (size_t r = 2; (r + 1) * kRecordSize <= index.size(); ++r) {
      if (std::uniform_int_distribution<int>(0, 4)(rng) != 0) continue;
      index.replace((r - 1) * kRecordSize + kMessageNumberOffset, 2, index, r * kRecordSize + kMessageNumberOffset, 2);
    }
    WriteWhole(dir + "/" + reliability::kIndexPath, index);
    return;
  }
  std::vector<std::filesystem::path> texts;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/mail")) {
    if (e.path().filename().string().rfind("BB", 0) == 0) texts.push_back(e.path());
  }
  std::sort(texts.begin(), texts.end());
  for (const std::filesystem::path& text : texts) {
    if (std::uniform_int_distribution<int>(0, 9)(rng) != 0) continue;
    const std::string name = text.filename().string();
    const std::filesystem::path lower = text.parent_path() / LowerCase(name);
    switch (mangle) {
      case TextMangle::kNone:
      case TextMangle::kRepeatedNumbers: break;
      case TextMangle::kOtherCase: std::filesystem::rename(text, lower); break;
      case TextMangle::kMixedCase: {
        // "Bb123.mSg": found neither as written nor in lower case.
        std::string mixed = LowerCase(name);
        mixed[0] = 'B';
        mixed[mixed.size() - 2] = 'S';
        std::filesystem::rename(text, text.parent_path() / mixed);
        break;
      }
      case TextMangle::kReadOnly: ::chmod(text.c_str(), 0444); break;
      case TextMangle::kDirectory:
        std::filesystem::remove(text);
        std::filesystem::create_directory(text);
        break;
      case TextMangle::kTwins:
        // A lower-case twin with other words: the name as written must win.
        WriteWhole(lower.string(), "lottery spam bitcoin and more\r\n");
        break;
    }
  }
}

TEST(TextSearchPoolTest, GeneratedBoardsEndTheSameWithAndWithoutWorkers) {
  struct Case {
    const char* what;
    TextMangle mangle;
  };
  const Case kCases[] = {
      {"as generated", TextMangle::kNone},
      {"texts in lower case", TextMangle::kOtherCase},
      {"texts in mixed case", TextMangle::kMixedCase},
      {"texts that may not be written", TextMangle::kReadOnly},
      {"directories in place of texts", TextMangle::kDirectory},
      {"texts with lower-case twins", TextMangle::kTwins},
      {"numbers repeated in the index", TextMangle::kRepeatedNumbers},
  };
  const int seeds = 2 * reliability::StressFactor();
  for (const Case& c : kCases) {
    for (int seed = 1; seed <= seeds; ++seed) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      ScratchDir template_dir("pool-bbs");
      BbsOptions options;
      options.seed = static_cast<uint32_t>(seed * 7919 + static_cast<int>(c.mangle));
      options.records = 300 + 100 * seed;
      options.long_text_percent = 3;
      options.long_text_bytes = 100 * 1024;
      const Bbs bbs = BuildBbs(template_dir.path(), options);
      Mangle(template_dir.path(), options.seed, c.mangle);
      Tree results[3];
      std::string consoles[3];
      std::vector<std::string> created[3];
      const int threads[3] = {1, 3, 16};
      for (int i = 0; i < 3; ++i) {
        ScratchDir run("pool-run");
        CopyTree(template_dir.path(), run.path());
        PermissionFileSystem fs;
        RunWith(run.path(), fs, threads[i], bbs.args, &consoles[i]);
        // A second run finds what the first one left (created texts, holds).
        std::string again;
        RunWith(run.path(), fs, threads[i], bbs.args, &again);
        consoles[i] += again;
        results[i] = ReadTree(run.path());
        created[i] = fs.created;
      }
      for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(consoles[i], consoles[0]) << threads[i] << " threads";
        EXPECT_TRUE(results[i] == results[0]) << threads[i] << " threads: the files differ";
        // The walk creates the missing texts, in its order.
        EXPECT_EQ(created[i], created[0]) << threads[i] << " threads";
      }
    }
  }
}

// A worker that finds a text shorter than it was at its open leaves it to
// the scan, which then fails as it would alone.
TEST(TextSearchPoolTest, ATextThatShrinksWhileReadIsLeftToTheScan) {
  // A file system whose reads of the texts come short, as when the host
  // cuts a file while it is read.
  class ShrinkingFileSystem : public PosixFileSystem {
   public:
    std::unique_ptr<FileSystem> ForAnotherThread() override { return std::make_unique<ShrinkingFileSystem>(); }
    int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override {
      const int err = PosixFileSystem::Open(path, kind, out);
      if (err == 0 && path.find("/BB") != std::string::npos) *out = std::make_unique<Short>(std::move(*out));
      return err;
    }

   private:
    class Short : public FileHandle {
     public:
      explicit Short(std::unique_ptr<FileHandle> base) : base_(std::move(base)) {}
      int64_t ReadAt(uint64_t offset, char* buf, size_t size) override {
        const int64_t n = base_->ReadAt(offset, buf, size);
        return n > 1 ? n / 2 : n;
      }
      int64_t WriteAt(uint64_t offset, const char* buf, size_t size) override {
        return base_->WriteAt(offset, buf, size);
      }
      int64_t Size() override { return base_->Size(); }
      int Sync() override { return base_->Sync(); }
      int SetMode(uint32_t mode) override { return base_->SetMode(mode); }
      int Mode(uint32_t* out) override { return base_->Mode(out); }
      int SetOwner(uint32_t owner, uint32_t group) override { return base_->SetOwner(owner, group); }
      int Identity(FileIdentity* out) override { return base_->Identity(out); }
      bool IsRegular() override { return base_->IsRegular(); }
      int Close() override { return base_->Close(); }

     private:
      std::unique_ptr<FileHandle> base_;
    };
  };
  ScratchDir template_dir("pool-bbs");
  BbsOptions options;
  options.records = 200;
  const Bbs bbs = BuildBbs(template_dir.path(), options);
  std::string consoles[2];
  Tree results[2];
  for (int i = 0; i < 2; ++i) {
    ScratchDir run("pool-run");
    CopyTree(template_dir.path(), run.path());
    ShrinkingFileSystem fs;
    RunWith(run.path(), fs, i == 0 ? 1 : 4, bbs.args, &consoles[i]);
    results[i] = ReadTree(run.path());
  }
  EXPECT_NE(consoles[0].find("Error # 62 Msg.# "), std::string::npos) << consoles[0];
  EXPECT_EQ(consoles[1], consoles[0]);
  EXPECT_TRUE(results[1] == results[0]);
}

}  // namespace
}  // namespace tarvex
