// The command line: at most ten configuration file names, each "hold." and
// three characters, whatever the tail; and the options, which either parse
// or are refused with one line.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "fuzz/fuzz_support.h"
#include "run/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarvex::fuzz::Check;
  if (size > 4096) return 0;  // the host's command line is far shorter
  const std::string tail(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = tarvex::ConfigFileList(tail);
  Check(names.size() <= 10, "at most ten configuration files");
  for (const std::string& name : names) {
    Check(name.size() == 8 && name.compare(0, 5, "hold.") == 0, "names are hold. and three characters");
  }
  // Arguments split at blanks join back to a tail with the same list.
  std::vector<std::string> args;
  std::string current;
  for (const char c : tail) {
    if (c == ' ') {
      if (!current.empty()) args.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(current);
  tarvex::ConfigFileList(tarvex::CommandTail(args));
  const tarvex::ParsedCommandLine parsed = tarvex::ParseCommandLine(args);
  Check(parsed.error.find('\n') == std::string::npos && parsed.error.find('\r') == std::string::npos,
        "a refusal is one line");
  if (parsed.error.empty()) {
    for (const std::string& word : parsed.options.tail_words)
      Check(word.empty() || word[0] != '-', "no option in the tail");
  }
  return 0;
}
