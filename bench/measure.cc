// Runs one command and prints what it cost, on one line:
//
//   tarvex_bench_measure [--cwd DIR] [--out FILE] [--args-from FILE] [--cold DIR] -- CMD [ARG...]
//   => <wall seconds> <peak resident KiB> <exit status>
//
// --cold DIR first syncs and drops from the page cache every file under DIR
// (posix_fadvise DONTNEED, which any owner of the files may do; the rest of
// the machine's cache stays), so the command reads them from the disk.
//
// The wall time runs from just before the fork to the end of the child's
// wait; the peak resident set is the child's ru_maxrss from wait4. The
// child's standard output and error go to FILE (default /dev/null): a
// searcher whose output is /dev/null may stop at its first match, so
// comparisons send it to a real file. --args-from appends the lines of a
// file to the command's arguments (tens of thousands of file names).
//
// The child is a fork of this small process, so its peak resident set is at
// least this process's before the exec: measuring /bin/true shows that base.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const char* what, const char* detail) {
  std::fprintf(stderr, "tarvex_bench_measure: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  std::exit(125);
}

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

// Every regular file under `dir`, written back and dropped from the cache.
void DropFromCache(const char* dir) {
  ::sync();
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

int main(int argc, char** argv) {
  const char* cwd = nullptr;
  const char* out = "/dev/null";
  const char* args_from = nullptr;
  const char* cold = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) Die("missing value after", argv[i]);
    if (a == "--cwd") {
      cwd = argv[++i];
    } else if (a == "--out") {
      out = argv[++i];
    } else if (a == "--args-from") {
      args_from = argv[++i];
    } else if (a == "--cold") {
      cold = argv[++i];
    } else {
      Die("unknown option", argv[i]);
    }
  }
  if (i >= argc) Die("usage: tarvex_bench_measure [--cwd DIR] [--out FILE] [--args-from FILE] [--cold DIR] -- CMD [ARG...]",
        nullptr);

  if (cold != nullptr) DropFromCache(cold);

  std::vector<std::string> extra;
  if (args_from != nullptr) {
    std::FILE* f = std::fopen(args_from, "r");
    if (f == nullptr) Die(args_from, std::strerror(errno));
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      std::string s = line;
      if (!s.empty() && s.back() == '\n') s.pop_back();
      if (!s.empty()) extra.push_back(std::move(s));
    }
    std::fclose(f);
  }
  std::vector<char*> child_argv;
  for (int k = i; k < argc; ++k) child_argv.push_back(argv[k]);
  for (std::string& s : extra) child_argv.push_back(s.data());
  child_argv.push_back(nullptr);

  const int out_fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_fd < 0) Die(out, std::strerror(errno));

  const double start = Now();
  const pid_t pid = ::fork();
  if (pid < 0) Die("fork", std::strerror(errno));
  if (pid == 0) {
    if (cwd != nullptr && ::chdir(cwd) != 0) _exit(126);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(out_fd, STDERR_FILENO);
    ::execvp(child_argv[0], child_argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  while (::wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) Die("wait4", std::strerror(errno));
  }
  const double wall = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %ld %d\n", wall, static_cast<long>(ru.ru_maxrss), code);
  return 0;
}
