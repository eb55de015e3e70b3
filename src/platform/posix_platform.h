// The real platform: POSIX files, the local clock, standard output.
#ifndef TARVEX_PLATFORM_POSIX_PLATFORM_H_
#define TARVEX_PLATFORM_POSIX_PLATFORM_H_

#include <array>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace tarvex {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  ~PosixFileSystem() override;

  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& dir) override;
  int List(const std::string& dir, std::vector<std::string>* names) override;
  int Stat(const std::string& path, FileInfo* info) override;
  int StatNoFollow(const std::string& path, FileInfo* info) override;
  int StatIdentity(const std::string& path, FileInfo* info) override;
  int LookUpName(const std::string& path) override;
  std::string FinalTarget(const std::string& path) override;
  int RandomBytes(unsigned char* out, size_t size) override;
  int ChangeDirectory(const std::string& dir) override;
  int CurrentDirectory(std::string* out) override;
  int CheckWritable(const std::string& path) override;
  int LockDirectory(const std::string& dir, LockKind kind, int64_t* wait_ms,
                    std::unique_ptr<DirectoryLock>* out) override;
  std::unique_ptr<FileSystem> ForAnotherThread() override { return std::make_unique<PosixFileSystem>(); }
  // fdatasync of a descriptor beside pread and pwrite of it is safe.
  bool SyncsBeside() override { return true; }

 private:
  // Descriptors of the last few directories files were opened in, so that
  // the next file in one of them (the message texts, one after another) is
  // reached without the kernel walking the whole path again.
  struct KeptDirectory {
    std::string path;
    int fd = -1;
  };
  // Opens an absolute `path` relative to its directory's kept descriptor,
  // else by the whole path, and by the whole path again when the kept
  // directory does not have the name (the path may lead elsewhere by now).
  // The descriptor, or -errno.
  int OpenInKeptDirectory(const std::string& path, int flags);

  std::array<KeptDirectory, 4> kept_;
  size_t next_kept_ = 0;
};

class SystemClock : public Clock {
 public:
  LocalTime Now() override;
};

class StdoutConsole : public ConsoleSink {
 public:
  StdoutConsole();
  void Write(std::string_view bytes) override;
  bool IsTerminal() const override { return is_terminal_; }
  void WriteError(std::string_view bytes) override;
  bool ErrorIsTerminal() const override { return error_is_terminal_; }

 private:
  bool is_terminal_;
  bool error_is_terminal_;
};

}  // namespace tarvex

#endif  // TARVEX_PLATFORM_POSIX_PLATFORM_H_
