// The thin platform the program runs on: the file system, the clock and the
// console, each a small interface so that a whole run can be driven
// in-process with real files, a fixed clock and a captured console. The POSIX
// implementations live in posix_platform.cc; nothing else includes POSIX
// headers for I/O.
//
// The file system works on actual paths (already case-resolved) and reports
// failures as errno values; the program's file layer (files.cc) turns them
// into run-time errors.
#ifndef TARVEX_PLATFORM_PLATFORM_H_
#define TARVEX_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// Which file a name or an open file is: two are the same file when both
// numbers agree.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The owner to give with SetOwner to leave the file's owner as it is.
inline constexpr uint32_t kKeepOwner = UINT32_MAX;

// An open file, read and written at explicit offsets. Results: a byte count,
// or a negative errno value.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  virtual int64_t ReadAt(uint64_t offset, char* buf, size_t size) = 0;
  // Writes all `size` bytes or fails.
  virtual int64_t WriteAt(uint64_t offset, const char* buf, size_t size) = 0;
  virtual int64_t Size() = 0;
  virtual int Sync() = 0;  // data made durable; 0 or errno
  virtual int SetMode(uint32_t mode) = 0;  // permission bits; 0 or errno
  virtual int Mode(uint32_t* out) = 0;  // its permission bits; 0 or errno
  // The file's owner and group (user and group ids; kKeepOwner for the
  // group alone); 0 or errno, EPERM where the user running the program may
  // not give them.
  virtual int SetOwner(uint32_t owner, uint32_t group) = 0;
  virtual int Identity(FileIdentity* out) = 0;  // of the file open; 0 or errno
  // Whether the file open is a regular file (not a device), as its open found.
  virtual bool IsRegular() = 0;
  virtual int Close() = 0;  // 0 or errno; the handle is unusable afterwards
};

enum class OpenKind {
  kReadOnly,             // must exist
  kReadWrite,            // must exist
  kReadWriteCreate,      // created empty when missing
  kWriteCreateTruncate,  // created, or emptied when it exists
  kCreateNew,            // read-write, created; EEXIST when anything, a link too, has the name
};

struct FileInfo {
  bool is_directory = false;
  bool is_regular = false;
  uint32_t mode = 0;       // permission bits
  uint32_t owner = 0;      // user id
  uint32_t group = 0;      // group id
  int64_t mtime_ns = 0;    // last modification, for directory listings
  int64_t size = 0;        // of a directory: a rough measure of its entries
  FileIdentity identity;
};

enum class LockKind { kShared, kExclusive };

// An advisory lock, held until the value is destroyed; the system lets go of
// it when the process ends, however it ends.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // 0 and `*out` set, or errno. Only regular files (and character devices
  // for the writing kinds) are opened; anything else fails with EACCES, so
  // a FIFO or a device can never stall a read.
  virtual int Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int SyncDirectory(const std::string& dir) = 0;
  // Entry names of `dir`, without "." and "..", in any order.
  virtual int List(const std::string& dir, std::vector<std::string>* names) = 0;
  // Follows symbolic links; ENOENT when missing.
  virtual int Stat(const std::string& path, FileInfo* info) = 0;
  // Like Stat, but a symbolic link is looked at itself (lstat): it is
  // neither a regular file nor a directory.
  virtual int StatNoFollow(const std::string& path, FileInfo* info) = 0;
  // Like Stat, but only the identity, the type and the size are filled in
  // (the rest as a default FileInfo): a look that leaves the file's times
  // unasked, for the looks at a file the run is writing.
  virtual int StatIdentity(const std::string& path, FileInfo* info) { return Stat(path, info); }
  // Whether anything has the name `path`, a symbolic link that leads
  // nowhere too (a link is not followed): 0, ENOENT, or another errno.
  virtual int LookUpName(const std::string& path) = 0;
  // The target of a symbolic link made absolute and final, or `path` itself.
  virtual std::string FinalTarget(const std::string& path) = 0;
  // Fills `size` bytes at `out` from the system's random source, which no
  // other process can predict: names another writer cannot guess. 0 or
  // errno.
  virtual int RandomBytes(unsigned char* out, size_t size) = 0;
  // Makes `dir` the directory that relative paths start from; 0 or errno.
  virtual int ChangeDirectory(const std::string& dir) = 0;
  // The absolute path of the directory that relative paths start from, as
  // the system resolved it (no link in it), into `*out`; 0 or errno.
  virtual int CurrentDirectory(std::string* out) = 0;
  // 0 when the user running the program may write the file `path`, or create
  // and remove names in the directory `path`; else the errno that says why
  // not. A probe: nothing is opened or written.
  virtual int CheckWritable(const std::string& path) = 0;

  // Takes an advisory lock (flock) of `kind` on the directory `dir`, opened
  // for reading: nothing is created. A holder whose lock conflicts is waited
  // for, at most `*wait_ms` milliseconds (0: not at all), and the time
  // waited is taken off `*wait_ms`, so that one wait can span several
  // locks. 0 and `*out` set; EWOULDBLOCK when another holder still has it;
  // any other errno when the lock cannot be taken there (the directory may
  // not be read, the file system takes no locks).
  virtual int LockDirectory(const std::string& dir, LockKind kind, int64_t* wait_ms,
                            std::unique_ptr<DirectoryLock>* out) = 0;

  // A file system of its own for another thread that only looks at names
  // (Stat, List), opens, reads and closes files, sharing no state with this one;
  // nullptr when there is none, and then nothing is read beside the run.
  virtual std::unique_ptr<FileSystem> ForAnotherThread() { return nullptr; }
  // Whether FileHandle::Sync of a handle of this file system may run on
  // another thread while the thread that opened it goes on reading and
  // writing through it and the file system; when not, every sync is made
  // on the caller's thread.
  virtual bool SyncsBeside() { return false; }
};

struct LocalTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual bool IsTerminal() const = 0;
  virtual void WriteError(std::string_view bytes) = 0;  // standard error
  // Whether standard error is a terminal: someone is watching it, where a
  // file or a pipe (cron mails it) wants only what went wrong.
  virtual bool ErrorIsTerminal() const = 0;
};

struct Platform {
  FileSystem& fs;
  Clock& clock;
  ConsoleSink& console;
};

}  // namespace tarvex

#endif  // TARVEX_PLATFORM_PLATFORM_H_
