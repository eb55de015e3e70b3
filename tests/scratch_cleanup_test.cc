// The fixtures' clean-up stays inside its scratch directory: a link a test
// leaves there to a file outside it (as tests link HOLD.OUT to a device)
// is removed, and the file it leads to keeps its mode. Following such a
// link once left the machine's null device writable by everyone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/file_bytes.h"
#include "testing/test_platform.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// A file outside every scratch directory, mode 0400, and a directory
// beside it, mode 0500.
class Outside {
 public:
  Outside() : dir_("outside") {
    WriteWhole(file(), "keep\n");
    chmod(file().c_str(), 0400);
    fs::create_directory(subdir());
    chmod(subdir().c_str(), 0500);
  }
  ~Outside() { chmod(subdir().c_str(), 0700); }
  std::string file() const { return dir_ / "file"; }
  std::string subdir() const { return dir_ / "dir"; }
  // Leaves links to both in `dir`, one of them in a directory left
  // without permissions, as tests leave them.
  void LinkFrom(const std::string& dir) const {
    fs::create_symlink(file(), dir + "/HOLD.OUT");
    fs::create_directories(dir + "/locked");
    fs::create_symlink(subdir(), dir + "/locked/dir");
    fs::create_symlink(file(), dir + "/locked/file");
    chmod((dir + "/locked").c_str(), 0);
  }
  void ExpectUntouched() const {
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    ASSERT_EQ(stat(subdir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0500u);
    EXPECT_EQ(ReadWhole(file()), "keep\n");
  }

 private:
  reliability::ScratchDir dir_;
};

class ScratchTeardown : public ScratchDirTest {
 public:
  void TestBody() override {}
  using ScratchDirTest::SetUp;
  using ScratchDirTest::TearDown;
  using ScratchDirTest::dir;
};

TEST(ScratchCleanupTest, LinksToFilesOutsideAreRemovedNotFollowed) {
  const Outside outside;
  {
    ScratchTeardown fixture;
    fixture.SetUp();
    const std::string dir = fixture.dir();
    outside.LinkFrom(dir);
    fixture.TearDown();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
  }
  outside.ExpectUntouched();
  std::string scratch;
  {
    reliability::ScratchDir dir("cleanup");
    scratch = dir.path();
    outside.LinkFrom(scratch);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch)));
  outside.ExpectUntouched();
}

}  // namespace
}  // namespace tarvex
