/*
 * Turns a failure into what the program reports: an errno value becomes one of its own error
 * numbers, and an error becomes text. One table of standard messages serves both the numbered
 * message and, when no errno was recorded, the cause. The full line ends with that same cause, so
 * the two cannot differ.
 */
#include "rules/run_error.h"

#include <cerrno>
#include <cstring>

#include "rules/shown_text.h"

namespace tarvex {

// Returns string literals, never null, so callers may append the result unchecked and keep the
// pointer.
const char* StandardMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOutOfMemory: return "Out of memory";
    case kOutOfStringSpace: return "Out of string space";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kInputPastEnd: return "Input past end of file";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

// The errno text wins over the table as it is more exact: number 61 with ENOSPC reads "No space
// left on device (error 61)", with errno 0 "Disk full (error 61)".
std::string ErrorCause(const RunError& e) {
  // Only an exclusive creation fails with EEXIST: the name it was to create
  // is taken.
  const std::string reason =
      e.system_error == EEXIST ? "its name is taken by a link that leads nowhere or by something that is not a file"
      : e.system_error != 0    ? std::strerror(e.system_error)
                               : StandardMessage(e.number);
  return reason + " (error " + std::to_string(e.number) + ")";
}

std::string ErrorLine(const RunError& e, const std::string& shown_path) {
  std::string line = "tarvex: ";
  // Escaped: a path from PARMS.BB may hold any byte, and the line stays one.
  if (!shown_path.empty()) line += Escaped(shown_path) + ": ";
  // The action is dereferenced, so it must not be null; an empty one drops its colon too.
  if (*e.action != '\0') line += std::string(e.action) + ": ";
  return line + ErrorCause(e) + "\n";
}

int ErrorNumberForErrno(int err, FileAccess access) {
  switch (err) {
    // The only case where the access matters; writing gives 76, as creating does.
    case ENOENT: return access == FileAccess::kReading ? kFileNotFound : kPathNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:  // something stands where a file was to be created
    case ETXTBSY: return kPathFileAccessError;
    case EAGAIN: return kPermissionDenied;  // EWOULDBLOCK is the same value on Linux
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EIO: return kDeviceIoError;
    case ENAMETOOLONG: return kBadFileName;
    case ENOMEM: return kOutOfMemory;
    case ENXIO:
    case ENODEV: return kDiskNotReady;
    // Any errno not listed, such as EINVAL, becomes 57.
    default: return kDeviceIoError;
  }
}

std::string NumberedMessage(int number) {
  return "error " + std::to_string(number) + " (" + StandardMessage(number) + ")";
}

}  // namespace tarvex
