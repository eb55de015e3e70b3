// One run at a time on a board. A run takes an exclusive lock on each
// directory it writes in: its own (HOLD.OUT), the program directory
// (;TARVEX_DIR of PARMS.BB: the configuration files, BADWORD.LST) and the
// index's (MSG_FILE), so that two runs never hold, report and rewrite the
// same messages side by side, even started in two directories that share a
// PARMS.BB. The sysop's read-only modes (--check, --dry-run, --explain,
// --test) take shared ones, so that a check never reads a board half-way
// through a run. The lock is the system's advisory lock on the directory
// itself: no file is created, and it ends with the process however the
// process ends. Covered by tests/one_run_at_a_time_test.cc.
#ifndef TARVEX_RUN_RUN_LOCK_H_
#define TARVEX_RUN_RUN_LOCK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarvex {

// How long a run waits for another to let go of the board, over all its
// directories. A run still holding one after a minute is stuck; the host,
// which starts the program between sessions, must not hang on it.
inline constexpr int64_t kRunLockWaitMs = 60 * 1000;

// Takes the locks of `kind` on the board's directories, found from the
// current directory's PARMS.BB as a run finds them, into `*locks`. Each
// directory is locked once however many paths reach it, and all in the order
// of their device and inode numbers, so that two runs never wait for each
// other crosswise; one that does not exist is not locked (the run then meets
// its own error). When another run holds one, the wait begins, with one
// line that says so on standard error when that is a terminal (under cron
// or the host a wait that ends well says nothing); true once every lock is
// held. False when the other run still holds one at the end of the wait:
// `*given_up` is then what to tell (without "tarvex: "), and the caller
// touches nothing. A directory or file system on which a lock cannot be
// taken gets one line (one a run), and the run goes on without it. The
// lines name each directory by its absolute path; `directory` is the -C
// directory, or empty, named instead when the system cannot tell the
// current directory.
bool TakeRunLocks(Platform& platform, LockKind kind, const std::string& directory,
                  std::vector<std::unique_ptr<DirectoryLock>>* locks, std::string* given_up);

}  // namespace tarvex

#endif  // TARVEX_RUN_RUN_LOCK_H_
