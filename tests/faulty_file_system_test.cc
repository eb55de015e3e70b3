// Tests of the fault-injecting wrapper itself: which call a rule fails and
// how, and what its power-loss model keeps, since the reliability tests
// trust both.
#include "testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/posix_platform.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex {
namespace {

using reliability::ScratchDir;

// Fixture for single-wrapper tests: fs_ passes calls on to the real files under dir_. Tests lay
// out files with WriteWhole and check them with ReadWhole, neither of which goes through fs_, so
// they use up no call number and still work once fs_ refuses everything.
class FaultyFileSystemTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. A
  // failed open is therefore recorded but the test runs on with whatever handle it has.
  std::unique_ptr<FileHandle> Open(const std::string& name, OpenKind kind) {
    std::unique_ptr<FileHandle> handle;
    EXPECT_EQ(fs_.Open(dir_ / name, kind, &handle), 0) << name;
    return handle;
  }
  // Hands back WriteAt's result unchanged, a byte count or a negated errno, so a test can expect
  // either.
  int64_t Write(FileHandle& handle, const std::string& bytes, uint64_t at = 0) {
    return handle.WriteAt(at, bytes.data(), bytes.size());
  }

  ScratchDir dir_{"ffs"};
  PosixFileSystem posix_;
  // Built from posix_, so it must stay declared after it: members are constructed in declaration
  // order.
  FaultyFileSystem fs_{posix_};
};

TEST_F(FaultyFileSystemTest, FailsTheNthMatchingCall) {
  WriteWhole(dir_ / "a", "0123456789");
  FaultRule rule{FsOp::kRead, "/a"};
  rule.nth = 2;
  rule.err = EIO;
  fs_.AddFault(rule);
  auto handle = Open("a", OpenKind::kReadOnly);
  char buf[4];
  EXPECT_EQ(handle->ReadAt(0, buf, 4), 4);
  // Reads and writes report an error as a negated errno, since the same value carries the byte
  // count; Open, Stat, Close and Remove return the errno itself.
  EXPECT_EQ(handle->ReadAt(0, buf, 4), -EIO);
  EXPECT_EQ(handle->ReadAt(0, buf, 4), 4);  // once only
  EXPECT_EQ(fs_.faults_injected(FsOp::kRead), 1);
  // The failed read counts as a call too: three calls, one of them injected.
  EXPECT_EQ(fs_.calls(FsOp::kRead), 3);
}

TEST_F(FaultyFileSystemTest, StickyRuleFailsFromTheNthOn) {
  FaultRule rule{FsOp::kStat, "nowhere"};
  rule.nth = 2;
  rule.sticky = true;
  rule.err = EACCES;
  fs_.AddFault(rule);
  FileInfo info;
  // The file does not exist, so the call before the rule takes effect shows the real ENOENT.
  // Injecting EACCES instead keeps the two sources of failure apart.
  EXPECT_EQ(fs_.Stat(dir_ / "nowhere", &info), ENOENT);
  EXPECT_EQ(fs_.Stat(dir_ / "nowhere", &info), EACCES);
  EXPECT_EQ(fs_.Stat(dir_ / "nowhere", &info), EACCES);
  EXPECT_EQ(fs_.Stat(dir_.path(), &info), 0);  // another path
}

TEST_F(FaultyFileSystemTest, PartialWriteWritesHalfThenFails) {
  // With an empty path the rule is not tied to one file, and with nth unset it hits the first
  // write.
  FaultRule rule{FsOp::kWrite, {}};
  rule.err = ENOSPC;
  rule.partial = true;
  fs_.AddFault(rule);
  auto handle = Open("b", OpenKind::kWriteCreateTruncate);
  // Of eight bytes, four reach the file, yet the result is the error and not 4: the caller cannot
  // tell from it that the file changed.
  EXPECT_EQ(Write(*handle, "abcdefgh"), -ENOSPC);
  handle->Close();
  EXPECT_EQ(ReadWhole(dir_ / "b"), "abcd");
}

TEST_F(FaultyFileSystemTest, CallNumberPicksOneCall) {
  std::vector<int64_t> seen;
  fs_.SetObserver([&seen](const FsCall& call) { seen.push_back(call.number); });
  FaultRule rule{FsOp::kStat, {}};
  // Picks the call by the same running number the observer is given, and err left unset yields
  // EIO.
  rule.call_number = 3;
  fs_.AddFault(rule);
  FileInfo info;
  EXPECT_EQ(fs_.Stat(dir_.path(), &info), 0);
  EXPECT_EQ(fs_.Stat(dir_.path(), &info), 0);
  EXPECT_EQ(fs_.Stat(dir_.path(), &info), EIO);
  EXPECT_EQ(fs_.Stat(dir_.path(), &info), 0);
  // The observer is told of the failed call as well, so numbers recorded in one run can be used to
  // place a fault in another.
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(FaultyFileSystemTest, AfterThePowerIsCutEveryCallFailsAndChangesNothing) {
  WriteWhole(dir_ / "a", "old");
  fs_.CutPowerAtCall(3);
  auto handle = Open("a", OpenKind::kReadWrite);  // call 1
  EXPECT_EQ(Write(*handle, "new"), 3);              // call 2
  EXPECT_EQ(Write(*handle, "NEW"), -EIO);           // call 3: cut
  EXPECT_EQ(handle->Close(), EIO);
  EXPECT_TRUE(fs_.power_is_cut());
  EXPECT_EQ(fs_.Remove(dir_ / "a"), EIO);
  // Cutting the power only stops later calls. The unsynced "new" stays readable because
  // DropVolatileState, which takes such bytes away, has not been called.
  EXPECT_EQ(ReadWhole(dir_ / "a"), "new");  // as the process left it
}

// What a power loss leaves, for sequences of calls.
struct PowerCase {
  const char* name;
  std::function<void(FaultyFileSystem& fs, const ScratchDir& dir)> calls;
  // Only the names listed are checked. An empty string means the file exists with no bytes, unlike
  // nullopt.
  std::map<std::string, std::optional<std::string>> after;  // nullopt: absent
};

// Writes from offset 0, so with kReadWrite a shorter text would leave the old tail; "NEW" covers
// "old" exactly. A failed ASSERT leaves this helper only, and the calling case carries on.
void WriteFile(FaultyFileSystem& fs, const std::string& path, OpenKind kind, const std::string& bytes, bool sync) {
  std::unique_ptr<FileHandle> handle;
  ASSERT_EQ(fs.Open(path, kind, &handle), 0);
  ASSERT_EQ(handle->WriteAt(0, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
  if (sync) {
    ASSERT_EQ(handle->Sync(), 0);
  }
  ASSERT_EQ(handle->Close(), 0);
}

TEST_F(FaultyFileSystemTest, PowerLossKeepsOnlyWhatWasMadeDurable) {
  const std::optional<std::string> kAbsent;
  const PowerCase kCases[] = {
      {"write not synced is lost",
       [](FaultyFileSystem& fs, const ScratchDir& d) { WriteFile(fs, d / "a", OpenKind::kReadWrite, "NEW", false); },
       {{"a", "old"}, {"t", "tmp"}}},
      {"synced write survives",
       [](FaultyFileSystem& fs, const ScratchDir& d) { WriteFile(fs, d / "a", OpenKind::kReadWrite, "NEW", true); },
       {{"a", "NEW"}}},
      {"truncation not synced is undone",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         WriteFile(fs, d / "a", OpenKind::kWriteCreateTruncate, "n", false);
       },
       {{"a", "old"}}},
      {"new file without a directory sync vanishes, synced data and all",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         // Syncing the handle covers the file's bytes, not its entry in the directory, so the name
         // is lost and the data with it.
         WriteFile(fs, d / "b", OpenKind::kWriteCreateTruncate, "data", true);
       },
       {{"b", kAbsent}}},
      {"new file with a directory sync stays, with its synced data",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         WriteFile(fs, d / "b", OpenKind::kWriteCreateTruncate, "data", true);
         ASSERT_EQ(fs.SyncDirectory(d.path()), 0);
       },
       {{"b", "data"}}},
      {"new file named durably but its data not synced is empty",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         std::unique_ptr<FileHandle> h;
         // Opened by hand because the directory sync has to fall between creation and write, which
         // WriteFile cannot do.
         ASSERT_EQ(fs.Open(d / "b", OpenKind::kReadWriteCreate, &h), 0);
         ASSERT_EQ(fs.SyncDirectory(d.path()), 0);
         ASSERT_EQ(h->WriteAt(0, "data", 4), 4);
         h->Close();
       },
       {{"b", ""}}},
      {"rename without a directory sync is undone",
       [](FaultyFileSystem& fs, const ScratchDir& d) { ASSERT_EQ(fs.Rename(d / "t", d / "a"), 0); },
       {{"a", "old"}, {"t", "tmp"}}},
      {"rename with a directory sync stands",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         ASSERT_EQ(fs.Rename(d / "t", d / "a"), 0);
         ASSERT_EQ(fs.SyncDirectory(d.path()), 0);
       },
       {{"a", "tmp"}, {"t", kAbsent}}},
      {"removal without a directory sync is undone",
       [](FaultyFileSystem& fs, const ScratchDir& d) { ASSERT_EQ(fs.Remove(d / "a"), 0); },
       {{"a", "old"}}},
      {"a replacement renamed before its data was synced comes back empty",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         WriteFile(fs, d / "a.new", OpenKind::kWriteCreateTruncate, "NEW", false);
         ASSERT_EQ(fs.Rename(d / "a.new", d / "a"), 0);
         // This makes the rename durable but not the bytes of a.new, so neither "old" nor "NEW" is
         // left under the name.
         ASSERT_EQ(fs.SyncDirectory(d.path()), 0);
       },
       {{"a", ""}, {"a.new", kAbsent}}},
      {"a replacement synced, renamed and its directory synced is whole",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         WriteFile(fs, d / "a.new", OpenKind::kWriteCreateTruncate, "NEW", true);
         ASSERT_EQ(fs.Rename(d / "a.new", d / "a"), 0);
         ASSERT_EQ(fs.SyncDirectory(d.path()), 0);
       },
       {{"a", "NEW"}, {"a.new", kAbsent}}},
      {"a directory sync elsewhere makes nothing here durable",
       [](FaultyFileSystem& fs, const ScratchDir& d) {
         std::filesystem::create_directories(d / "sub");
         WriteFile(fs, d / "b", OpenKind::kWriteCreateTruncate, "data", true);
         ASSERT_EQ(fs.SyncDirectory(d / "sub"), 0);
       },
       {{"b", kAbsent}}},
  };
  for (const PowerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh directory and wrapper for each case, so no durable state carries over. The two files
    // are written before the wrapper exists and count as already durable.
    ScratchDir dir("ffs-power");
    WriteWhole(dir / "a", "old");
    WriteWhole(dir / "t", "tmp");
    FaultyFileSystem fs(posix_);
    c.calls(fs, dir);
    fs.DropVolatileState();
    for (const auto& [name, content] : c.after) {
      SCOPED_TRACE(name);
      EXPECT_EQ(std::filesystem::exists(dir / name), content.has_value());
      if (content) {
        EXPECT_EQ(ReadWhole(dir / name), *content);
      }
    }
  }
}

// With pages lost at random, each 4 KiB page of a file's unsynced changes
// is its synced bytes or its new ones, never a mix within the page; over a
// few seeds both fates meet every page, and nothing synced is ever lost.
TEST_F(FaultyFileSystemTest, APowerLossKeepsOrLosesEachUnsyncedPageWhole) {
  constexpr size_t kPage = FaultyFileSystem::kPageSize;
  const std::string synced(4 * kPage, 's');
  std::set<std::string> fates[4];
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    ScratchDir dir("ffs-pages");
    WriteWhole(dir / "a", std::string(4 * kPage, 'o'));
    FaultyFileSystem fs(posix_);
    fs.LoseUnsyncedPagesAtRandom(seed);
    std::unique_ptr<FileHandle> h;
    ASSERT_EQ(fs.Open(dir / "a", OpenKind::kReadWrite, &h), 0);
    // Replaces every 'o' with 's' and syncs it, so an 'o' found afterwards would mean synced data
    // was lost.
    ASSERT_EQ(h->WriteAt(0, synced.data(), synced.size()), static_cast<int64_t>(synced.size()));
    ASSERT_EQ(h->Sync(), 0);
    // Unsynced: two bytes in page 0 that straddle nothing, and a run across
    // the boundary of pages 1 and 2; page 3 untouched.
    ASSERT_EQ(h->WriteAt(10, "NN", 2), 2);
    // With 4096-byte pages this covers offsets 8191 and 8192, the last byte of page 1 and the
    // first of page 2, so one write can be half kept and half lost.
    ASSERT_EQ(h->WriteAt(2 * kPage - 1, "NN", 2), 2);
    ASSERT_EQ(h->Close(), 0);
    fs.DropVolatileState();
    const std::string after = ReadWhole(dir / "a");
    ASSERT_EQ(after.size(), synced.size());
    for (size_t page = 0; page < 4; ++page) {
      const std::string bytes = after.substr(page * kPage, kPage);
      const std::string was = synced.substr(page * kPage, kPage);
      std::string changed = was;
      if (page == 0) changed.replace(10, 2, "NN");
      if (page == 1) changed.back() = 'N';
      if (page == 2) changed.front() = 'N';
      EXPECT_TRUE(bytes == was || bytes == changed) << "page " << page << ", seed " << seed;
      // For page 3 changed equals was, so it is recorded as "lost" under each seed, which is why
      // its set ends with one entry.
      fates[page].insert(bytes == was ? "lost" : "kept");
    }
  }
  for (size_t page = 0; page < 3; ++page) {
    EXPECT_EQ(fates[page].size(), 2u) << "page " << page;
  }
  EXPECT_EQ(fates[3].size(), 1u);
}

}  // namespace
}  // namespace tarvex
