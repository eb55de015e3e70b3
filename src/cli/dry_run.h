// The dry run (tarvex --dry-run TAIL): the whole run, every test and text
// search included, over an in-memory overlay of the file system, so that no
// index byte, report, rewrite or empty file reaches the disk while each
// configuration file still sees what the earlier ones did. The console
// stream is the real run's, byte for byte; after it come, for each
// configuration file, the report entries a real run would append, the
// LAST_MSG value it would be rewritten with and a table of hits per search
// block and per bad word, the errors the run met, then the files a real run
// would change; or all of that as one JSON document (--json). Covered by
// dry_run_test.cc.
#ifndef TARVEX_CLI_DRY_RUN_H_
#define TARVEX_CLI_DRY_RUN_H_

#include <string>

#include "cli/options.h"
#include "platform/platform.h"

namespace tarvex {

// The exit status of the real run, or 1 when it meets a run-time error or
// the bad-configuration exit.
int RunDryRun(Platform& platform, const std::string& command_tail, const Options& options);

}  // namespace tarvex

#endif  // TARVEX_CLI_DRY_RUN_H_
