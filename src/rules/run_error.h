// A run-time error: the one way any operation of the program fails. It carries
// the error number the operator sees and, for file operations, the path as the
// program formed it (before case resolution), which the path-not-found message
// quotes. Raised where an operation fails; caught only by the sequence's error
// handler (sequence.cc).
#ifndef TARVEX_RULES_RUN_ERROR_H_
#define TARVEX_RULES_RUN_ERROR_H_

#include <string>
#include <utility>

namespace tarvex {

// Error numbers the program tests for or raises.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct RunError {
  int number;
  std::string path;  // as formed by the program; empty when no file is involved

  explicit RunError(int n, std::string p = {}) : number(n), path(std::move(p)) {}
};

// The standard message of an error number ("Input past end of file" for 62),
// or "Unprintable error" for a number the program never raises.
const char* StandardMessage(int number);

// Maps an errno value from a failed system call onto a run-time error number.
// `parent_exists` decides ENOENT for opening for reading or deleting: a missing
// file is 53 when its directory exists and 76 when it does not. `creating` is
// set for the modes that create a missing file, where ENOENT can only mean a
// missing directory.
int ErrorNumberForErrno(int err, bool creating, bool parent_exists);

}  // namespace tarvex

#endif  // TARVEX_RULES_RUN_ERROR_H_
