/*
 * Turns the arguments into one action and an exit status. Command line errors, help and version
 * are answered before a directory is changed or a lock taken. The order after that matters: the -C
 * directory is entered first, then the run locks are taken, and only then does the switch pass the
 * joined tail words and the options to the function of the mode, whose status becomes the
 * program's.
 */
#include "cli/program.h"

#include <cstring>
#include <memory>

#include "cli/check_mode.h"
#include "cli/dry_run.h"
#include "cli/explain.h"
#include "cli/json.h"
#include "cli/options.h"
#include "rules/shown_text.h"
#include "run/command_line.h"
#include "run/run_lock.h"
#include "run/run_state.h"
#include "run/sequence.h"

namespace tarvex {
namespace {

ExplainRequest ExplainRequestOf(const Options& options, const std::string& tail) {
  ExplainRequest request;
  request.command_tail = tail;
  request.json = options.json;
  // Precondition: explain_number holds a number when the mode is kExplain, since std::stoul throws
  // on text without one. The cast keeps the low 16 bits, so 65537 would become 1.
  if (options.mode == Mode::kExplain) request.message_number = static_cast<uint16_t>(std::stoul(options.explain_number));
  request.title = options.title;
  request.from = options.from.value_or("");
  request.to = options.to.value_or("");
  request.at = options.at.value_or("");
  request.text_file = options.text_file;
  return request;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, Platform& platform) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  const Options& options = parsed.options;
  // Tested before the modes, so an error wins even over help; the json and mode options are read
  // from the failed parse to shape the message.
  if (!parsed.error.empty()) {
    WriteFailure(platform.console, options.json, ModeName(options.mode), kUsageStatus, parsed.error);
    return kUsageStatus;
  }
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
      WriteFailure(platform.console, options.json, ModeName(options.mode), kUsageStatus,
                   Escaped(options.directory) + ": cannot change to this directory (-C): " + std::strerror(err));
      return kUsageStatus;
    }
  }
  // A run changes the board; the other modes only read it, side by side,
  // but never while a run is at work on it.
  const LockKind kind = options.mode == Mode::kRun ? LockKind::kExclusive : LockKind::kShared;
  // Declared at function level so that the locks are held until the mode's function called below
  // has returned.
  std::vector<std::unique_ptr<DirectoryLock>> locks;
  std::string given_up;
  if (!TakeRunLocks(platform, kind, options.directory, &locks, &given_up)) {
    // A run that gives up is no failure of the host's session: the run that
    // holds the board does the work, or the next one does.
    const int status = kind == LockKind::kExclusive ? 0 : kUsageStatus;
    WriteFailure(platform.console, options.json, ModeName(options.mode), status, given_up);
    return status;
  }
  const std::string tail = CommandTail(options.tail_words);
  switch (options.mode) {
    case Mode::kCheck: return RunCheck(platform, tail, options);
    case Mode::kDryRun: return RunDryRun(platform, tail, options);
    case Mode::kExplain: return ExplainMessage(platform, ExplainRequestOf(options, tail), options.settings);
    case Mode::kTest: return TestMessage(platform, ExplainRequestOf(options, tail), options.settings);
    // kRun arrives here; kHelp and kVersion have returned above.
    default: return RunSequence(platform, tail, options.settings);
  }
}

}  // namespace tarvex
