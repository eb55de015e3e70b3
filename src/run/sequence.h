// The run itself: start-up, the configuration files one after another (start
// line, loading, bad-word list, report check, scan, rewrite), the finish
// with the run summary line, and the one error handler, which reports a
// run-time error and goes on with the next configuration file. Covered by
// sequence_test.cc and the whole-run tests.
#ifndef TARVEX_RUN_SEQUENCE_H_
#define TARVEX_RUN_SEQUENCE_H_

#include <string>
#include <vector>

#include "config/config_format.h"
#include "config/run_settings.h"
#include "platform/platform.h"
#include "rules/run_error.h"
#include "scan/scan_loop.h"

namespace tarvex {

// Told of each configuration file's turn, for the dry run and the
// explanation (a real run has none): on top of the messages held
// (ScanObserver), the turn's start, its criteria and bad-word list once both
// are loaded, the rewrite with its new last-checked number, and the errors
// and the bad-configuration exit that end a turn. A turn that an error or the
// bad-configuration exit cuts short gets no further calls.
class RunObserver : public ScanObserver {
 public:
  // `path` is the list entry with the program directory in front.
  virtual void OnTurn(const std::string& path) = 0;
  virtual void OnLoaded(const ConfigCriteria& criteria, const std::vector<std::string>& words) = 0;
  virtual void OnRewritten(float new_last_checked) = 0;
  // In the rewrite's place when the configuration file is no longer the one
  // the turn loaded (an edit saved meanwhile, or removed): it stands as it
  // is. With the line written on standard error.
  virtual void OnLeftAsItStands(const std::string& line) = 0;
  // A run-time error the handler reported, with its line for standard
  // error, which is written there only the first time in the run that the
  // file fails with that cause (FailureLines).
  virtual void OnError(const RunError& error, const std::string& line) = 0;
  // The bad-configuration exit, which ends the run, with the line it wrote
  // on standard error.
  virtual void OnBadConfiguration(const std::string& line) = 0;
  // A note on a run that does nothing useful (a path in PARMS.BB to check,
  // a configuration file that holds nothing by a mistake in its lines),
  // with the line it wrote on standard error.
  virtual void OnNote(const std::string& line) = 0;
};

// Runs the program's whole job for the command tail, with the sysop's
// `settings` (held by reference: they outlive the run); returns the exit
// status: 0 at every end of the run, 1 only when the error handler itself
// fails.
int RunSequence(Platform& platform, const std::string& command_tail, const RunSettings& settings,
                RunObserver* observer = nullptr);

}  // namespace tarvex

#endif  // TARVEX_RUN_SEQUENCE_H_
