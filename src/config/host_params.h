// The host's parameter file PARMS.BB, as far as the program reads it: the
// operator call sign, the message index file, the message text directory and
// the program's own directory. Covered by host_params_test.cc.
#ifndef TARVEX_CONFIG_HOST_PARAMS_H_
#define TARVEX_CONFIG_HOST_PARAMS_H_

#include <string>

#include "files/text_reader.h"

namespace tarvex {

struct HostParams {
  std::string operator_call;   // BB_SIGN
  std::string index_path;      // MSG_FILE
  std::string text_directory;  // MSG_DIR
  std::string program_directory;  // ;TARVEX_DIR
};

// Reads key lines until three counted keys (BB_SIGN, MSG_FILE, MSG_DIR, each
// occurrence counting) have been seen or the file ends, into `params`, which
// keeps what was read even when a read fails part way.
void ReadHostParams(TextReader& reader, HostParams& params);

// The value of a key line: after the first "=" (or the whole line), at most
// `width` characters of the upper-cased line, blanks trimmed at both ends.
std::string KeyValue(const std::string& line, size_t width);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_HOST_PARAMS_H_
