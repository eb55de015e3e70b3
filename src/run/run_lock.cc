/*
 * Tries for the directory lock at once and, only if it is held elsewhere, announces the wait and
 * tries again with a time limit. Both attempts share `err`, whose last value decides the result.
 */
#include "run/run_lock.h"

#include <cerrno>
#include <cstring>

namespace tarvex {

bool TakeRunLock(Platform& platform, LockKind kind, const std::string& shown_directory,
                 std::unique_ptr<DirectoryLock>* lock) {
  const std::string prefix = "tarvex: " + shown_directory + ": ";
  // A wait of 0 keeps this call from blocking, so the notice below appears before the wait.
  int err = platform.fs.LockDirectory("", kind, 0, lock);
  if (err == EWOULDBLOCK) {
    platform.console.WriteError(prefix + "another run of tarvex is at work in this directory; waiting for it (" +
                                std::to_string(kRunLockWaitMs / 1000) + " seconds at most)\n");
    err = platform.fs.LockDirectory("", kind, kRunLockWaitMs, lock);
    if (err == EWOULDBLOCK) {
      platform.console.WriteError(prefix + "the other run still holds this directory after " +
                                  std::to_string(kRunLockWaitMs / 1000) +
                                  " seconds; giving up without touching anything\n");
      return false;
    }
  }
  // Reached with 0 when either attempt got the lock.
  if (err != 0) {
    platform.console.WriteError(prefix + "cannot lock this directory against another run: " + std::strerror(err) +
                                "; going on without the lock\n");
  }
  return true;
}

}  // namespace tarvex
