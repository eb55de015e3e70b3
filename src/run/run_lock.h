// One run at a time in a BBS directory. A run takes an exclusive lock on the
// directory it runs in, the sysop's read-only modes (--check, --dry-run,
// --explain, --test) a shared one, so that two runs never hold, report and
// rewrite the same messages side by side, and a check never reads a board
// half-way through a run. The lock is the system's advisory lock on the
// directory itself: no file is created, and it ends with the process
// however the process ends. Covered by tests/one_run_at_a_time_test.cc.
#ifndef TARVEX_RUN_RUN_LOCK_H_
#define TARVEX_RUN_RUN_LOCK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace tarvex {

// How long a run waits for another to let go of the directory. A run still
// holding it after a minute is stuck; the host, which starts the program
// between sessions, must not hang on it.
inline constexpr int64_t kRunLockWaitMs = 60 * 1000;

// Takes the lock of `kind` on the current directory into `*lock`. When
// another run holds it, one line on standard error says so and the wait
// begins; true once the lock is held. False, after one more line, when the
// other run still holds it at the end of the wait: the caller then touches
// nothing. A directory or file system on which the lock cannot be taken gets
// one line, and the run goes on without it (true, `*lock` empty).
// `shown_directory` names the directory in those lines.
bool TakeRunLock(Platform& platform, LockKind kind, const std::string& shown_directory,
                 std::unique_ptr<DirectoryLock>* lock);

}  // namespace tarvex

#endif  // TARVEX_RUN_RUN_LOCK_H_
