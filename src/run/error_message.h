// What the error handler and the bad-configuration exit write on the
// console, formed in one place so that the configuration check quotes
// exactly what a run would show. Pure; covered by sequence_test.cc and
// check_mode_test.cc.
#ifndef TARVEX_RUN_ERROR_MESSAGE_H_
#define TARVEX_RUN_ERROR_MESSAGE_H_

#include <string>
#include <string_view>
#include <vector>

#include "rules/run_error.h"

namespace tarvex {

struct HandlerMessage {
  // Each written at the cursor and followed by a line end; an empty one is
  // a line end alone.
  std::vector<std::string> lines;
  // The generic message, which names the message examined last and sets
  // the held count back to 0.
  bool generic = false;
};

// The handler's message for `e`. `opening_config` while a configuration file
// was being opened; `config_entry` is that file with its program directory.
HandlerMessage HandlerMessageFor(const RunError& e, bool opening_config, std::string_view config_entry,
                                 std::string_view message_number_text);

// The start line of a configuration file's turn, as written on row 24: cut
// to 79 columns, so that a long program directory never wraps the row.
std::string StartLine(std::string_view version, std::string_view config_entry);

// The two lines of the bad-configuration exit.
std::vector<std::string> BadConfigurationLines(std::string_view config_entry);

}  // namespace tarvex

#endif  // TARVEX_RUN_ERROR_MESSAGE_H_
