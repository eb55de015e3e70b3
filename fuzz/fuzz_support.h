// What the fuzz targets share beside the test library (the in-memory file of
// testing/string_file.h, read in pieces of a chosen size, the fixed clock of
// testing/twins.h and the whole-file helpers of testing/file_bytes.h): a console that keeps nothing, a scratch directory of
// the process's own on a memory file system, and the check that stops a run
// with a report when a property fails.
#ifndef TARVEX_FUZZ_FUZZ_SUPPORT_H_
#define TARVEX_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "testing/file_bytes.h"
#include "testing/string_file.h"
#include "testing/twins.h"

namespace tarvex::fuzz {

// Reports and aborts when `condition` is false, so that libFuzzer (and the
// regression driver) sees a crash.
void Check(bool condition, const char* what);

class NullConsole : public ConsoleSink {
 public:
  void Write(std::string_view bytes) override { written += bytes.size(); }
  bool IsTerminal() const override { return false; }
  void WriteError(std::string_view bytes) override { written += bytes.size(); }
  bool ErrorIsTerminal() const override { return false; }
  size_t written = 0;
};

// A directory of this process's own (on /dev/shm when there is one),
// emptied on each call and removed when the process ends.
const std::string& FreshScratchDir();

}  // namespace tarvex::fuzz

#endif  // TARVEX_FUZZ_FUZZ_SUPPORT_H_
