// The text file reader: lines and comma-separated items, read in
// an order the input chooses, from a file that hands out its bytes in
// pieces of a size the input chooses. Input: one byte of piece size, eight
// bytes of reading script, then the file.
#include <cstdint>
#include <string>

#include "files/text_reader.h"
#include "fuzz/fuzz_support.h"
#include "rules/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarvex::fuzz::Check;
  if (size < 9) return 0;
  const size_t piece = data[0] % 17;  // 0: whole reads
  const uint8_t* script = data + 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 9), size - 9);
  tarvex::StringFile file(bytes, piece);
  tarvex::TextReader reader(&file, "fuzz");
  // Every read consumes at least one byte or fails, so the file's length
  // bounds the reads.
  for (size_t step = 0; step <= bytes.size() + 1; ++step) {
    const uint8_t op = script[step % 8];
    try {
      if (reader.AtEnd()) {
        bool raised = false;
        try {
          reader.ReadLine();
        } catch (const tarvex::RunError& e) {
          raised = e.number == tarvex::kInputPastEnd;
        }
        Check(raised, "a line read at the end raises 62");
        return 0;
      }
      switch (op % 4) {
        case 0:
        case 1: {
          const std::string line = reader.ReadLine();
          Check(line.size() <= bytes.size(), "a line is no longer than the file");
          Check(line.find('\0') == std::string::npos, "NUL bytes are dropped from lines");
          break;
        }
        case 2:
        case 3:
          Check(reader.ReadItem().size() <= bytes.size(), "an item is no longer than the file");
          break;
      }
    } catch (const tarvex::RunError& e) {
      Check(e.number == tarvex::kInputPastEnd, "reading fails only with 62");
      return 0;
    }
  }
  return 0;
}
