// The run itself: start-up, the configuration files one after another (start
// line, loading, bad-word list, report check, scan, rewrite), the finish
// with the run summary line, and the one error handler, which reports a
// run-time error and goes on with the next configuration file. Covered by
// sequence_test.cc and the whole-run tests.
#ifndef TARVEX_RUN_SEQUENCE_H_
#define TARVEX_RUN_SEQUENCE_H_

#include <string>

#include "run/platform.h"

namespace tarvex {

// Runs the program's whole job for the command tail; returns the exit
// status: 0 at every end of the run, 1 only when the error handler itself
// fails.
int RunSequence(Platform& platform, const std::string& command_tail);

}  // namespace tarvex

#endif  // TARVEX_RUN_SEQUENCE_H_
