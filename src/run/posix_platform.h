// The real platform: POSIX files, the local clock, standard output.
#ifndef TARVEX_RUN_POSIX_PLATFORM_H_
#define TARVEX_RUN_POSIX_PLATFORM_H_

#include "run/platform.h"

namespace tarvex {

class PosixFileSystem : public FileSystem {
 public:
  // The int result reports how the call went, so the opened handle comes back through `out`, and
  // the caller owns it from then on.
  int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  // On POSIX, syncing a file does not make its directory entry durable: after a rename, the
  // directory itself has to be synced for the new name to survive a crash.
  int SyncDirectory(const std::string& dir) override;
  int List(const std::string& dir, std::vector<std::string>* names) override;
  int Stat(const std::string& path, FileInfo* info) override;
  std::string FinalTarget(const std::string& path) override;
};

class SystemClock : public Clock {
 public:
  LocalTime Now() override;
};

class StdoutConsole : public ConsoleSink {
 public:
  StdoutConsole();
  void Write(std::string_view bytes) override;
  // Answers from the stored field, so asking makes no system call.
  bool IsTerminal() const override { return is_terminal_; }
  void WriteError(std::string_view bytes) override;

 private:
  bool is_terminal_;
};

}  // namespace tarvex

#endif  // TARVEX_RUN_POSIX_PLATFORM_H_
