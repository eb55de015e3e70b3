// What the fuzz targets share: an in-memory file that hands out its bytes in
// pieces of a chosen size (so every buffer boundary of a reader is met), a
// fixed clock, a console that keeps nothing, a scratch directory of the
// process's own on a memory file system, and the check that stops a run
// with a report when a property fails.
#ifndef TARVEX_FUZZ_FUZZ_SUPPORT_H_
#define TARVEX_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/platform.h"

namespace tarvex::fuzz {

// Reports and aborts when `condition` is false, so that libFuzzer (and the
// regression driver) sees a crash.
void Check(bool condition, const char* what);

class PieceFile : public FileHandle {
 public:
  // Reads return at most `piece` bytes (0: all that is asked for).
  PieceFile(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  int64_t ReadAt(uint64_t offset, char* buf, size_t size) override;
  int64_t WriteAt(uint64_t offset, const char* buf, size_t size) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int Sync() override { return 0; }
  int SetMode(uint32_t) override { return 0; }
  int Close() override { return 0; }

 private:
  std::string bytes_;
  size_t piece_;
};

class FixedFuzzClock : public Clock {
 public:
  LocalTime Now() override { return {2026, 12, 23, 14, 5, 9, 0}; }
};

class NullConsole : public ConsoleSink {
 public:
  void Write(std::string_view bytes) override { written += bytes.size(); }
  bool IsTerminal() const override { return false; }
  void WriteError(std::string_view bytes) override { written += bytes.size(); }
  size_t written = 0;
};

// A directory of this process's own (on /dev/shm when there is one),
// emptied on each call and removed when the process ends.
const std::string& FreshScratchDir();

void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);

}  // namespace tarvex::fuzz

#endif  // TARVEX_FUZZ_FUZZ_SUPPORT_H_
