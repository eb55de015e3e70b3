// What the machine allows a first run at most: the texts it reads, opened,
// read to their end and closed on as many threads as tarvex would search
// them with, and nothing else (no index, no search, no hold):
//
//   tarvex_bench_parallel_floor --dir DIR --list FILE [--threads N] [--own-descriptors]
//
// FILE names the texts one a line, relative to DIR: the list the floor
// program writes (tarvex_bench_floor --list), the texts the job searches.
// Without --threads it runs as many threads as tarvex would start workers
// for that many texts by default (the program's own rule: the processors it
// may run on, at most 10, one per 256 texts), and one where tarvex would
// start none. The main thread is one of them. Each text is opened relative
// to the directory, which is opened once, and read in pieces of 64 KiB, as
// the floor program reads it. It prints one line: texts, bytes, threads.
//
// The threads share the process's table of descriptors, as tarvex's
// workers do, and every open and close takes its one lock. With
// --own-descriptors each thread first gets a table of its own
// (unshare(CLONE_FILES)), which shows what that lock costs.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/resources.h"
#include "scan/text_search_pool.h"

namespace {

constexpr size_t kPiece = 64 * 1024;
// Names taken from the list at a time: few enough that the threads finish
// together, enough that they rarely meet on the counter.
constexpr size_t kTake = 16;
constexpr unsigned kMostThreads = 64;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "tarvex_bench_parallel_floor: %s\n", what.c_str());
  std::exit(1);
}

std::vector<std::string> ReadNames(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(path + ": " + std::strerror(errno));
  std::string all;
  char buf[kPiece];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Die(path + ": " + std::strerror(errno));
    if (n == 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  std::vector<std::string> names;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) names.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

struct Work {
  int dir = -1;
  bool own_descriptors = false;
  const std::vector<std::string>* names = nullptr;
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> unopened{0};
};

void Read(Work& work) {
  // The copy keeps the directory's descriptor, under the same number.
  if (work.own_descriptors && ::unshare(CLONE_FILES) != 0) Die(std::string("unshare: ") + std::strerror(errno));
  std::vector<char> piece(kPiece);
  const std::vector<std::string>& names = *work.names;
  uint64_t bytes = 0, unopened = 0;
  for (;;) {
    const size_t first = work.next.fetch_add(kTake, std::memory_order_relaxed);
    if (first >= names.size()) break;
    const size_t end = std::min(first + kTake, names.size());
    for (size_t i = first; i < end; ++i) {
      const int fd = ::openat(work.dir, names[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        ++unopened;
        continue;
      }
      for (;;) {
        const ssize_t k = ::read(fd, piece.data(), piece.size());
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        bytes += static_cast<uint64_t>(k);
      }
      ::close(fd);
    }
  }
  work.bytes.fetch_add(bytes, std::memory_order_relaxed);
  work.unopened.fetch_add(unopened, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, list;
  unsigned threads = 0;  // 0: tarvex's default
  bool own_descriptors = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if ((a == "--dir" || a == "--list" || a == "--threads") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "--dir") dir = v;
      if (a == "--list") list = v;
      if (a == "--threads") {
        char* end = nullptr;
        const unsigned long n = std::strtoul(v, &end, 10);
        if (end == v || *end != '\0' || n < 1 || n > kMostThreads) Die("--threads must be 1 to 64");
        threads = static_cast<unsigned>(n);
      }
    } else if (a == "--own-descriptors") {
      own_descriptors = true;
    } else {
      Die("usage: tarvex_bench_parallel_floor --dir DIR --list FILE [--threads N] [--own-descriptors]");
    }
  }
  if (dir.empty() || list.empty()) Die("--dir and --list are required");

  const std::vector<std::string> names = ReadNames(list);
  if (threads == 0) {
    const int chosen = tarvex::SearchThreadsFor(0, names.size(), tarvex::UsableProcessors(), tarvex::FreeDescriptors());
    threads = chosen > 0 ? static_cast<unsigned>(chosen) : 1;
  }

  Work work;
  work.names = &names;
  work.own_descriptors = own_descriptors;
  work.dir = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (work.dir < 0) Die(dir + ": " + std::strerror(errno));
  std::vector<std::thread> others;
  for (unsigned t = 1; t < threads; ++t) others.emplace_back(Read, std::ref(work));
  Read(work);
  for (std::thread& t : others) t.join();
  ::close(work.dir);

  std::printf("parallel floor: %zu texts, %llu bytes, %u thread%s, %llu not opened\n", names.size(),
              static_cast<unsigned long long>(work.bytes.load()), threads, threads == 1 ? "" : "s",
              static_cast<unsigned long long>(work.unopened.load()));
  return 0;
}
