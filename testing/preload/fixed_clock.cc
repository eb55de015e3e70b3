// A stand-in for the system's wall clock, preloaded (LD_PRELOAD) into the
// real binary by the clock tests: CLOCK_REALTIME reads the seconds since
// 1970 in TARVEX_FIXED_CLOCK; every other clock, and the wall clock when the
// variable is unset, is the system's. Built with the program's own flags, so
// it stands in for the entry point the program calls: on a 32-bit system
// with 64-bit time that is the C library's 64-bit one (the header renames
// the call), elsewhere clock_gettime itself.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, struct timespec*);

ClockGetTime SystemClockGetTime() {
  // The name the header gave the call made below.
  const char* name = sizeof(time_t) == 8 && sizeof(long) == 4 ? "__clock_gettime64" : "clock_gettime";
  return reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
  const char* fixed = std::getenv("TARVEX_FIXED_CLOCK");
  if (clock != CLOCK_REALTIME || fixed == nullptr) return SystemClockGetTime()(clock, ts);
  // Where time_t has 32 bits, the seconds wrap as the system's own would.
  ts->tv_sec = static_cast<time_t>(std::strtoll(fixed, nullptr, 10));
  ts->tv_nsec = 0;
  return 0;
}
