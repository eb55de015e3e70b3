#include "cli/program.h"

#include <cstring>

#include "cli/check_mode.h"
#include "cli/dry_run.h"
#include "cli/options.h"
#include "rules/report_text.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "run/sequence.h"

namespace tarvex {

int RunProgram(const std::vector<std::string>& args, Platform& platform) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) {
    platform.console.WriteError(parsed.error);
    return kUsageStatus;
  }
  const Options& options = parsed.options;
  if (options.mode == Mode::kHelp) {
    platform.console.Write(UsageText());
    return 0;
  }
  if (options.mode == Mode::kVersion) {
    platform.console.Write(std::string("tarvex ") + kVersionText + "\n");
    return 0;
  }
  if (!options.directory.empty()) {
    if (const int err = platform.fs.ChangeDirectory(options.directory); err != 0) {
      platform.console.WriteError("tarvex: " + Escaped(options.directory) +
                                  ": cannot change to this directory (-C): " + std::strerror(err) + "\n");
      return kUsageStatus;
    }
  }
  const std::string tail = CommandTail(options.tail_words);
  switch (options.mode) {
    case Mode::kCheck: return RunCheck(platform, tail, options);
    case Mode::kDryRun: return RunDryRun(platform, tail, options);
    case Mode::kExplain:
    case Mode::kTest:
      // Message explanations go here; until they exist the option is refused
      // like an unknown one, before any file is read.
      platform.console.WriteError("tarvex: " + std::string(options.mode == Mode::kExplain ? "--explain" : "--test") +
                                  " is not available in this build\n");
      return kUsageStatus;
    default: return RunSequence(platform, tail);
  }
}

}  // namespace tarvex
