// How many processors the program may run on: those of its affinity mask
// (taskset, a container's cpuset), not all the machine has. Covered by
// tests/text_search_pool_test.cc.
#ifndef TARVEX_PLATFORM_PROCESSORS_H_
#define TARVEX_PLATFORM_PROCESSORS_H_

namespace tarvex {

// Those the calling thread may run on; when the system does not say, those
// the machine has; 0 when neither is known.
unsigned UsableProcessors();

}  // namespace tarvex

#endif  // TARVEX_PLATFORM_PROCESSORS_H_
