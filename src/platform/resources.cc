#include "platform/resources.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace tarvex {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  // A mask of more than CPU_SETSIZE processors does not fit the set: the
  // machine's count is then the better answer.
  return std::thread::hardware_concurrency();
}

size_t FreeDescriptors() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const auto below = static_cast<unsigned long long>(limit.rlim_cur);
  // The descriptors open now, counted where the system lists them; those
  // at or above the limit (a shell's own, inherited) take no free number.
  size_t open = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (std::strtoull(entry->d_name, nullptr, 10) < below) ++open;
    }
    closedir(dir);
    --open;  // the listing's own
  } else {
    open = 3;  // no listing: the standard three
  }
  if (below <= open) return 0;
  return static_cast<size_t>(std::min<unsigned long long>(below - open, SIZE_MAX));
}

}  // namespace tarvex
