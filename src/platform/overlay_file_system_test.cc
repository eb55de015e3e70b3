// Tests for the overlay file system on real files in a scratch directory:
// changes seen above and never below, the failures of the file system
// below, and a file replaced by way of a symbolic link's target.
#include "platform/overlay_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"

namespace tarvex {
namespace {

class OverlayFileSystemTest : public ScratchDirTest {
 protected:
  // The whole content of `path` as the overlay shows it; "<errno N>" when it
  // cannot be opened.
  std::string ReadAbove(const std::string& path) {
    std::unique_ptr<FileHandle> h;
    if (const int err = overlay_.Open(path, OpenKind::kReadOnly, &h); err != 0) {
      return "<errno " + std::to_string(err) + ">";
    }
    std::string bytes(static_cast<size_t>(h->Size()), '\0');
    bytes.resize(static_cast<size_t>(h->ReadAt(0, bytes.data(), bytes.size())));
    h->Close();
    return bytes;
  }

  void WriteAbove(const std::string& path, OpenKind kind, uint64_t offset, const std::string& bytes) {
    std::unique_ptr<FileHandle> h;
    ASSERT_EQ(overlay_.Open(path, kind, &h), 0) << path;
    ASSERT_EQ(h->WriteAt(offset, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    h->Close();
  }

  std::vector<std::string> ListAbove(const std::string& dir) {
    std::vector<std::string> names;
    EXPECT_EQ(overlay_.List(dir, &names), 0);
    std::sort(names.begin(), names.end());
    return names;
  }

  PosixFileSystem below_;
  OverlayFileSystem overlay_{below_};
};

TEST_F(OverlayFileSystemTest, WritesAreSeenAboveAndNeverReachTheFileBelow) {
  WriteFile("a.txt", "abc");
  const auto before = TreeSnapshot(dir());
  std::unique_ptr<FileHandle> reader;
  ASSERT_EQ(overlay_.Open("a.txt", OpenKind::kReadOnly, &reader), 0);
  WriteAbove("a.txt", OpenKind::kReadWrite, 1, "X");
  WriteAbove("a.txt", OpenKind::kReadWriteCreate, 3, "de");
  EXPECT_EQ(ReadAbove("a.txt"), "aXcde");
  // A handle opened before the first write reads the new bytes too.
  char buf[8] = {};
  EXPECT_EQ(reader->ReadAt(0, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "aXcde");
  EXPECT_EQ(reader->Size(), 5);
  reader->Close();
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

TEST_F(OverlayFileSystemTest, CreationTruncationRenameAndRemovalAreSeenAboveOnly) {
  WriteFile("a.txt", "abc");
  WriteFile("d/b.txt", "bbb");
  const auto before = TreeSnapshot(dir());

  WriteAbove("d/new.txt", OpenKind::kWriteCreateTruncate, 0, "new");
  EXPECT_EQ(ReadAbove("d/new.txt"), "new");
  EXPECT_EQ(ListAbove("d"), (std::vector<std::string>{"b.txt", "new.txt"}));
  FileInfo info;
  EXPECT_EQ(overlay_.Stat("d/new.txt", &info), 0);
  EXPECT_TRUE(info.is_regular);

  std::unique_ptr<FileHandle> h;
  ASSERT_EQ(overlay_.Open("d/b.txt", OpenKind::kWriteCreateTruncate, &h), 0);
  h->Close();
  EXPECT_EQ(ReadAbove("d/b.txt"), "");

  ASSERT_EQ(overlay_.Rename("d/new.txt", "a.txt"), 0);
  EXPECT_EQ(ReadAbove("a.txt"), "new");
  EXPECT_EQ(ReadAbove("d/new.txt"), "<errno " + std::to_string(ENOENT) + ">");

  ASSERT_EQ(overlay_.Remove("d/b.txt"), 0);
  EXPECT_EQ(overlay_.Stat("d/b.txt", &info), ENOENT);
  EXPECT_EQ(ListAbove("d"), std::vector<std::string>{});
  EXPECT_EQ(overlay_.Remove("d/b.txt"), ENOENT);
  // A removed file may be made anew, empty.
  ASSERT_EQ(overlay_.Open("d/b.txt", OpenKind::kReadWriteCreate, &h), 0);
  h->Close();
  EXPECT_EQ(ReadAbove("d/b.txt"), "");

  EXPECT_EQ(TreeSnapshot(dir()), before);
  std::vector<std::string> changes;
  for (const auto& c : overlay_.Changes()) changes.push_back(std::to_string(c.kind) + " " + c.path);
  EXPECT_EQ(changes, (std::vector<std::string>{"1 a.txt", "1 d/b.txt"}));
}

TEST_F(OverlayFileSystemTest, FailuresAreThoseOfTheFileSystemBelow) {
  WriteFile("a.txt", "abc");
  MakeDir("adir");
  struct Case {
    std::string path;
    OpenKind kind;
    int err;
  };
  const Case cases[] = {
      {"missing.txt", OpenKind::kReadOnly, ENOENT},
      {"missing.txt", OpenKind::kReadWrite, ENOENT},
      {"nodir/new.txt", OpenKind::kReadWriteCreate, ENOENT},
      {"nodir/new.txt", OpenKind::kWriteCreateTruncate, ENOENT},
      {"a.txt/new.txt", OpenKind::kReadWriteCreate, ENOTDIR},
      {"adir", OpenKind::kReadWrite, EISDIR},
      {"adir", OpenKind::kWriteCreateTruncate, EISDIR},
  };
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " kind " + std::to_string(static_cast<int>(c.kind)));
    std::unique_ptr<FileHandle> h;
    EXPECT_EQ(overlay_.Open(c.path, c.kind, &h), c.err);
  }
  EXPECT_EQ(overlay_.Remove("missing.txt"), ENOENT);
  EXPECT_EQ(overlay_.Rename("missing.txt", "b.txt"), ENOENT);
  std::unique_ptr<FileHandle> h;
  ASSERT_EQ(overlay_.Open("a.txt", OpenKind::kReadOnly, &h), 0);
  EXPECT_LT(h->WriteAt(0, "x", 1), 0);  // opened for reading only
  h->Close();
  EXPECT_EQ(TreeSnapshot(dir()), before);
  EXPECT_TRUE(overlay_.Changes().empty());
}

// The real file system, except that the user may create no name in the
// directory "ro", whoever runs the test.
class ReadOnlyDirectoryFileSystem : public PosixFileSystem {
 public:
  int CheckWritable(const std::string& path) override {
    return path == "ro" ? EACCES : PosixFileSystem::CheckWritable(path);
  }
};

TEST_F(OverlayFileSystemTest, ACreationMeetsWhatACreationBelowWouldMeet) {
  WriteFile("ro/old.txt", "old");
  std::filesystem::create_symlink("nowhere/file", dir() + "/gone");
  ReadOnlyDirectoryFileSystem below;
  OverlayFileSystem overlay(below);
  const auto before = TreeSnapshot(dir());
  std::unique_ptr<FileHandle> h;
  // A link that leads nowhere takes the name: an exclusive creation fails,
  // as it does below; removing the name frees it.
  EXPECT_EQ(overlay.LookUpName("gone"), 0);
  EXPECT_EQ(overlay.Open("gone", OpenKind::kCreateNew, &h), EEXIST);
  EXPECT_EQ(overlay.Remove("gone"), 0);
  EXPECT_EQ(overlay.LookUpName("gone"), ENOENT);
  EXPECT_EQ(overlay.Open("gone", OpenKind::kCreateNew, &h), 0);
  h->Close();
  // No name is created in a directory the user may not write; a file there
  // is still written in place.
  EXPECT_EQ(overlay.Open("ro/new.txt", OpenKind::kCreateNew, &h), EACCES);
  EXPECT_EQ(overlay.Open("ro/new.txt", OpenKind::kReadWriteCreate, &h), EACCES);
  ASSERT_EQ(overlay.Open("ro/old.txt", OpenKind::kReadWriteCreate, &h), 0);
  EXPECT_EQ(h->WriteAt(0, "new", 3), 3);
  h->Close();
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

TEST_F(OverlayFileSystemTest, AFileReplacedByWayOfItsLinksTargetIsSeenThroughTheLink) {
  WriteFile("real/hold.001", "old");
  std::filesystem::create_symlink("real/hold.001", dir() + "/hold.link");
  const auto before = TreeSnapshot(dir());
  // How a whole file is replaced: a temporary beside the link's target,
  // renamed over the target.
  const std::string target = overlay_.FinalTarget("hold.link");
  WriteAbove(target + ".tmp", OpenKind::kWriteCreateTruncate, 0, "new");
  ASSERT_EQ(overlay_.Rename(target + ".tmp", target), 0);
  EXPECT_EQ(ReadAbove("hold.link"), "new");
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

}  // namespace
}  // namespace tarvex
