#include "rules/run_error.h"

#include <cerrno>

namespace tarvex {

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

int ErrorNumberForErrno(int err, bool creating, bool parent_exists) {
  switch (err) {
    case ENOENT:
      if (creating) return kPathNotFound;
      return parent_exists ? kFileNotFound : kPathNotFound;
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
    default: return kDeviceIoError;
  }
}

}  // namespace tarvex
