// A run-time error: the one way any operation of the program fails. It carries
// the error number the operator sees and, for file operations, the path as the
// program formed it (before case resolution), which the path-not-found message
// quotes. Raised where an operation fails. In a run it is handled in one
// place, the sequence's handler (Sequence::Guarded and Handle, sequence.cc),
// which reports it and goes on with the next configuration file; the handler
// and the bad-configuration exit also catch a failure of closing the files
// (one while handling stops the run; one after a bad configuration file,
// which was only read, loses nothing). Elsewhere it is caught only to finish
// what must not be left half done, and then raised again:
//  - the scan (Scan::Run, scan_loop.cc) closes the batch of holds as far as
//    it got, so that the entries written are synced and their status bytes
//    raised before the turn's error reaches the handler (Scan::Hold first
//    leaves out the hold whose entry could not be written);
//  - ReportBatch::MakeDurable (report_file.cc) keeps a failed sync, which is
//    not tried again;
// or where the failure is itself the answer:
//  - Files::CloseAll (files.cc) closes every channel, then raises the first
//    failure;
//  - the run's locks (run_lock.cc) read PARMS.BB for the directories to
//    lock, and a PARMS.BB that cannot be read names none (the run then
//    meets the failure itself);
//  - the configuration check (the parts check_mode.h names) and the
//    one-message explanation (explain.cc) read what a run would read and
//    show a failure as what the run would meet, then go on;
//  - the tests and the fuzz targets, for which it is the expected outcome.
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
  // What was being done to the file ("cannot append"); empty when nothing
  // file-like was.
  const char* action = "";
  int system_error = 0;  // the errno behind the error; 0 when the program itself found the fault

  explicit RunError(int n, std::string p = {}, const char* what = "", int err = 0)
      : number(n), path(std::move(p)), action(what), system_error(err) {}
};

// The line the sysop reads on standard error: the file (`shown_path`, as
// found on disk or as formed, escaped), what was being done, the system's
// reason (or the standard message when there is none) and the number:
// "tarvex: HOLD.OUT: cannot append: Permission denied (error 75)".
std::string ErrorLine(const RunError& e, const std::string& shown_path);

// The end of that line, without its line end: the system's reason (or the
// standard message) and the number, "Permission denied (error 75)". Two
// failures of one file with the same cause are one failure to the sysop,
// whatever was being done.
std::string ErrorCause(const RunError& e);

// "error 62 (Input past end of file)": the number and its standard message,
// as the sysop's modes name an error.
std::string NumberedMessage(int number);

// The standard message of an error number ("Input past end of file" for 62),
// or "Unprintable error" for a number the program never raises.
const char* StandardMessage(int number);

// What a failed system call was doing, which decides what a missing name
// means.
enum class FileAccess {
  kReading,  // opening, reading or deleting a file that must exist: ENOENT is 53
  kWriting,  // writing, syncing or closing an open file
  kCreating,  // an open that creates a missing file: ENOENT can only mean a missing directory (76)
};

// Maps an errno value from a failed system call onto a run-time error number.
// A file missing for reading is 53 even when its directory is missing too;
// the file layer, which can look, makes that 76.
int ErrorNumberForErrno(int err, FileAccess access);

}  // namespace tarvex

#endif  // TARVEX_RULES_RUN_ERROR_H_
