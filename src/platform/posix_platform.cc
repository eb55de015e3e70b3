// POSIX system calls behind the platform interfaces. Every call retries on
// EINTR; nothing here knows about run-time error numbers.
#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace tarvex {
namespace {

class PosixFile : public FileHandle {
 public:
  PosixFile(int fd, const struct stat& st)
      : fd_(fd), size_at_open_(S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0), owner_(st.st_uid),
        group_(st.st_gid), regular_(S_ISREG(st.st_mode)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int64_t ReadAt(uint64_t offset, char* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd_, buf + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -errno;
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  int64_t WriteAt(uint64_t offset, const char* buf, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, buf + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -errno;
      if (n == 0) return -ENOSPC;
      done += static_cast<size_t>(n);
    }
    size_at_open_ = -1;
    return static_cast<int64_t>(done);
  }

  int64_t Size() override {
    // The length is nearly always asked right after the open, which has
    // just taken it: one system call less per message text.
    if (size_at_open_ >= 0) {
      const int64_t size = size_at_open_;
      size_at_open_ = -1;
      return size;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -errno;
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  }

  // fdatasync: the data and what is needed to read it back. A new file's
  // size and blocks go with it, and so does the mode a replacement was given
  // before its data (the same inode's metadata commits with it).
  // A special file that cannot be synced (EINVAL: /dev/null, a terminal)
  // keeps nothing a sync could make durable.
  int Sync() override { return ::fdatasync(fd_) == 0 || errno == EINVAL ? 0 : errno; }

  int SetMode(uint32_t mode) override { return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : errno; }

  int Mode(uint32_t* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *out = st.st_mode & 07777;
    return 0;
  }

  int SetOwner(uint32_t owner, uint32_t group) override {
    const bool keep_owner = owner == kKeepOwner || owner == owner_;
    // Nearly always the file has them already (a run as the host's user).
    if (keep_owner && group == group_) return 0;
    // An owner of -1 is left as it is: a user who may not give a file away
    // may still give it a group of theirs.
    const uid_t uid = keep_owner ? static_cast<uid_t>(-1) : static_cast<uid_t>(owner);
    if (::fchown(fd_, uid, static_cast<gid_t>(group)) != 0) return errno;
    if (!keep_owner) owner_ = owner;
    group_ = group;
    return 0;
  }

  int Identity(FileIdentity* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    *out = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return 0;
  }

  bool IsRegular() override { return regular_; }

  int Close() override {
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone after close() whatever it returns; EINTR is no
    // failure of the data.
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  int fd_;
  int64_t size_at_open_;  // -1 once used or after a write
  uint32_t owner_;        // as the open found them, or as last set
  uint32_t group_;
  bool regular_;
};

int FlagsFor(OpenKind kind) {
  switch (kind) {
    case OpenKind::kReadOnly: return O_RDONLY;
    case OpenKind::kReadWrite: return O_RDWR;
    case OpenKind::kReadWriteCreate: return O_RDWR | O_CREAT;
    case OpenKind::kWriteCreateTruncate: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenKind::kCreateNew: return O_RDWR | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  for (const KeptDirectory& kept : kept_) {
    if (kept.fd >= 0) ::close(kept.fd);
  }
}

namespace {

// The descriptor, or -errno.
int OpenAt(int dir_fd, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

}  // namespace

int PosixFileSystem::OpenInKeptDirectory(const std::string& path, int flags) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
  if (path.empty() || path[0] != '/' || slash == 0 || name.empty() || name == "." || name == "..") {
    return OpenAt(AT_FDCWD, path.c_str(), flags);
  }
  const std::string_view dir(path.data(), slash);
  KeptDirectory* kept = nullptr;
  for (KeptDirectory& k : kept_) {
    if (k.fd >= 0 && k.path == dir) kept = &k;
  }
  if (kept == nullptr) {
    const int fd = ::open(std::string(dir).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OpenAt(AT_FDCWD, path.c_str(), flags);
    kept = &kept_[next_kept_];
    next_kept_ = (next_kept_ + 1) % kept_.size();
    if (kept->fd >= 0) ::close(kept->fd);
    kept->path.assign(dir);
    kept->fd = fd;
  }
  const int fd = OpenAt(kept->fd, path.c_str() + slash + 1, flags);
  if (fd != -ENOENT) return fd;
  // Missing there: the path may now lead to another directory.
  const int by_path = OpenAt(AT_FDCWD, path.c_str(), flags);
  if (by_path != -ENOENT) {
    ::close(kept->fd);
    kept->fd = -1;
    kept->path.clear();
  }
  return by_path;
}

int PosixFileSystem::Open(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* out) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type
  // check below then refuses it.
  const int fd = OpenInKeptDirectory(path, FlagsFor(kind) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  auto file = std::make_unique<PosixFile>(fd, st);
  const bool writing = kind != OpenKind::kReadOnly;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) && !(writing && S_ISCHR(st.st_mode))) return EACCES;
  *out = std::move(file);
  return 0;
}

int PosixFileSystem::Remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot sync a directory; the rename is then as
  // durable as they make it.
  return rc == EINVAL ? 0 : rc;
}

int PosixFileSystem::List(const std::string& dir, std::vector<std::string>* names) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno;
  names->clear();
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  const int rc = errno;
  ::closedir(d);
  return rc;
}

namespace {

void FillInfo(const struct stat& st, FileInfo* info) {
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->mode = st.st_mode & 07777;
  info->owner = st.st_uid;
  info->group = st.st_gid;
  info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info->size = static_cast<int64_t>(st.st_size);
  info->identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

int PosixFileSystem::Stat(const std::string& path, FileInfo* info) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return errno;
  FillInfo(st, info);
  return 0;
}

// statx without the timestamps: a stat that asks for a file's times has
// the next write to it update them finely, which on ext4 is an inode
// update, and a journal handle, for every write the run makes next. The
// looks at the report (one an entry) and the index (one a batch) ask only
// for what they compare. Measured on a first run holding 13,231 messages
// on ext4, 7 rounds side by side with stat: 0.93x the time.
int PosixFileSystem::StatIdentity(const std::string& path, FileInfo* info) {
  struct statx sx;
  if (::statx(AT_FDCWD, path.empty() ? "." : path.c_str(), 0, STATX_TYPE | STATX_INO | STATX_SIZE, &sx) != 0) {
    if (errno == ENOSYS) return Stat(path, info);  // a kernel or an emulator without statx
    return errno;
  }
  *info = FileInfo{};
  info->is_directory = S_ISDIR(sx.stx_mode);
  info->is_regular = S_ISREG(sx.stx_mode);
  info->size = static_cast<int64_t>(sx.stx_size);
  info->identity = {static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino};
  return 0;
}

int PosixFileSystem::StatNoFollow(const std::string& path, FileInfo* info) {
  struct stat st;
  if (::lstat(path.empty() ? "." : path.c_str(), &st) != 0) return errno;
  FillInfo(st, info);
  return 0;
}

int PosixFileSystem::LookUpName(const std::string& path) {
  struct stat st;
  return ::lstat(path.empty() ? "." : path.c_str(), &st) == 0 ? 0 : errno;
}

namespace {

// What a kernel without getrandom offers instead.
int ReadDevURandom(unsigned char* out, size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  size_t done = 0;
  int err = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return err;
}

}  // namespace

int PosixFileSystem::RandomBytes(unsigned char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSYS) return ReadDevURandom(out + done, size - done);
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int PosixFileSystem::ChangeDirectory(const std::string& dir) { return ::chdir(dir.c_str()) == 0 ? 0 : errno; }

int PosixFileSystem::CurrentDirectory(std::string* out) {
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return errno;
  *out = cwd;
  std::free(cwd);
  return 0;
}

int PosixFileSystem::CheckWritable(const std::string& path) {
  const char* p = path.empty() ? "." : path.c_str();
  struct stat st;
  if (::stat(p, &st) != 0) return errno;
  // Names are created in a directory through its search permission too.
  const int mode = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  // The effective user is the one whose writes would be refused.
  return ::faccessat(AT_FDCWD, p, mode, AT_EACCESS) == 0 ? 0 : errno;
}

namespace {

class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  ~PosixDirectoryLock() override { ::close(fd_); }

 private:
  int fd_;
};

int64_t MonotonicMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int PosixFileSystem::LockDirectory(const std::string& dir, LockKind kind, int64_t* wait_ms,
                                   std::unique_ptr<DirectoryLock>* out) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int operation = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const int64_t deadline = MonotonicMs() + *wait_ms;
  while (true) {
    const int err = ::flock(fd, operation) == 0 ? 0 : errno;
    if (err == EINTR) continue;
    const int64_t left = deadline - MonotonicMs();
    *wait_ms = left > 0 ? left : 0;
    if (err == 0) {
      *out = std::make_unique<PosixDirectoryLock>(fd);
      return 0;
    }
    if (err != EWOULDBLOCK || left <= 0) {
      ::close(fd);
      return err;
    }
    // Tried again every 10 ms: a run that lets go is followed at once, and
    // a minute of waiting costs 6,000 calls.
    const int64_t pause_ms = left < 10 ? left : 10;
    const struct timespec pause = {0, static_cast<long>(pause_ms) * 1000000};
    ::nanosleep(&pause, nullptr);
  }
}

std::string PosixFileSystem::FinalTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

LocalTime SystemClock::Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

StdoutConsole::StdoutConsole()
    : is_terminal_(::isatty(STDOUT_FILENO) == 1), error_is_terminal_(::isatty(STDERR_FILENO) == 1) {}

namespace {
void WriteAll(int fd, std::string_view bytes) {
  // The console is the operator's view, not a file of the host: a closed or
  // full output is no reason to stop holding messages.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace

void StdoutConsole::Write(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

void StdoutConsole::WriteError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

}  // namespace tarvex
