#include "platform/processors.h"

#include <sched.h>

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

}  // namespace tarvex
