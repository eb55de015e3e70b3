// The host's parameter file PARMS.BB, as far as the program reads it: the
// operator call sign, the message index file, the message text directory and
// the program's own directory. Covered by host_params_test.cc.
#ifndef TARVEX_CONFIG_HOST_PARAMS_H_
#define TARVEX_CONFIG_HOST_PARAMS_H_

#include <string>
#include <string_view>

#include "files/text_reader.h"

namespace tarvex {

struct HostParams {
  std::string operator_call;   // BB_SIGN
  std::string index_path;      // MSG_FILE
  std::string text_directory;  // MSG_DIR
  std::string program_directory;  // ;TARVEX_DIR
};

// The keys of PARMS.BB in the order a line is tried against them; the first
// that the line begins with decides.
struct HostKey {
  std::string_view name;
  std::string HostParams::*value;
  bool counted;  // towards the three after which the reading stops
};
inline constexpr HostKey kHostKeys[] = {
    {";TARVEX_DIR", &HostParams::program_directory, false},
    {"BB_SIGN", &HostParams::operator_call, true},
    {"MSG_FILE", &HostParams::index_path, true},
    {"MSG_DIR", &HostParams::text_directory, true},
};
inline constexpr int kCountedHostKeyLines = 3;
inline constexpr size_t kHostValueWidth = 60;

// The key `line` (leading blanks removed) begins with; nullptr for none.
const HostKey* HostKeyOf(std::string_view line);

// Reads key lines until three counted keys (BB_SIGN, MSG_FILE, MSG_DIR, each
// occurrence counting) have been seen or the file ends, into `params`, which
// keeps what was read even when a read fails part way.
void ReadHostParams(TextReader& reader, HostParams& params);

// The value of a key line: after the first "=" (or the whole line), at most
// `width` characters of the upper-cased line, blanks trimmed at both ends.
std::string KeyValue(const std::string& line, size_t width);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_HOST_PARAMS_H_
