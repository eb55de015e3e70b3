// What the run may use of the machine: the processors of its affinity mask
// (taskset, a container's cpuset), not all the machine has; the file
// descriptors its limit leaves free (ulimit -n). Covered by
// tests/text_search_pool_test.cc.
#ifndef TARVEX_PLATFORM_RESOURCES_H_
#define TARVEX_PLATFORM_RESOURCES_H_

#include <cstddef>

namespace tarvex {

// Those the calling thread may run on; when the system does not say, those
// the machine has; 0 when neither is known.
unsigned UsableProcessors();

// Descriptor numbers below the process's limit (RLIMIT_NOFILE) that no
// open file holds: how many more files it may open at once. SIZE_MAX when
// there is no limit.
size_t FreeDescriptors();

}  // namespace tarvex

#endif  // TARVEX_PLATFORM_RESOURCES_H_
