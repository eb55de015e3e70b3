// The host's parameter file PARMS.BB, read from a file handed out in pieces.
#include <cstdint>
#include <string>

#include "config/host_params.h"
#include "files/text_reader.h"
#include "fuzz/fuzz_support.h"
#include "rules/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;  // far past any parameter file
  tarvex::StringFile file(std::string(reinterpret_cast<const char*>(data + 1), size - 1), data[0] % 9);
  tarvex::TextReader reader(&file, "PARMS.BB");
  tarvex::HostParams params;
  try {
    tarvex::ReadHostParams(reader, params);
  } catch (const tarvex::RunError& e) {
    tarvex::fuzz::Check(e.number == tarvex::kInputPastEnd, "reading the parameters fails only with 62");
  }
  return 0;
}
