// The file layer's fixture, shared by its tests and those of path
// resolution: the real file system, with every directory showing a size the
// test chooses (the resolver's measure of what a listing would cost), and
// the file layer over it in a scratch directory.
#ifndef TARVEX_TESTING_FILES_FIXTURE_H_
#define TARVEX_TESTING_FILES_FIXTURE_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/posix_platform.h"
#include "testing/test_platform.h"

namespace tarvex {

// The real file system, with every directory showing the size a test
// chooses, or its own; counts the status queries made.
class SizedDirectoryFileSystem : public PosixFileSystem {
 public:
  explicit SizedDirectoryFileSystem(int64_t directory_size = -1) : directory_size_(directory_size) {}
  void ShowDirectoriesAs(int64_t size) { directory_size_ = size; }
  int Stat(const std::string& path, FileInfo* info) override {
    ++stats;
    const int err = PosixFileSystem::Stat(path, info);
    if (err == 0 && info->is_directory && directory_size_ >= 0) info->size = directory_size_;
    return err;
  }
  int stats = 0;

 private:
  int64_t directory_size_;
};

class FilesFixture : public ScratchDirTest {
 protected:
  // Entry names of a scratch directory, sorted.
  std::vector<std::string> Entries(const std::string& path = ".") const {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(dir()) / path)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  uint32_t ModeOf(const std::string& path) const {
    namespace fs = std::filesystem;
    return static_cast<uint32_t>(fs::status(fs::path(dir()) / path).permissions());
  }
  void SetMode(const std::string& path, std::filesystem::perms mode) {
    std::filesystem::permissions(std::filesystem::path(dir()) / path, mode);
  }

  SizedDirectoryFileSystem fs_;
  Files files_{fs_};
};

}  // namespace tarvex

#endif  // TARVEX_TESTING_FILES_FIXTURE_H_
