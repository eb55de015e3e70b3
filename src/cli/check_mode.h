// The configuration check (tarvex --check TAIL): reads PARMS.BB, each
// configuration file the command tail chooses and BADWORD.LST exactly as a
// run reads them, through the run's own loaders, over an in-memory overlay
// of the file system so that nothing is created or changed. It prints what
// was read (the host parameters; per configuration file its last-checked
// number, addresses with their exact flags and the numbered entries of each
// search block; the bad-word list) and then warnings for the lines that look
// meant but are passed over. A file the run could not read, or a bad
// configuration file, is reported with the reason the run would give.
// Covered by check_mode_test.cc.
#ifndef TARVEX_CLI_CHECK_MODE_H_
#define TARVEX_CLI_CHECK_MODE_H_

#include <string>

#include "cli/options.h"
#include "platform/platform.h"

namespace tarvex {

// 0 when a run would read every file without a bad-configuration exit or a
// run-time error, 1 otherwise.
int RunCheck(Platform& platform, const std::string& command_tail, const Options& options);

}  // namespace tarvex

#endif  // TARVEX_CLI_CHECK_MODE_H_
