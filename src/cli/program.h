// The program as the host starts it: the command line in, an exit status
// out. Covered by src/cli/options_test.cc, the whole-run tests
// (tests/sequence_test.cc and those beside it) and tests/e2e/cli_test.sh.
#ifndef TARVEX_CLI_PROGRAM_H_
#define TARVEX_CLI_PROGRAM_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarvex {

// The exit status of a command line the program does not take.
inline constexpr int kUsageStatus = 2;

// `args` are the arguments after the program's name.
int RunProgram(const std::vector<std::string>& args, Platform& platform);

}  // namespace tarvex

#endif  // TARVEX_CLI_PROGRAM_H_
