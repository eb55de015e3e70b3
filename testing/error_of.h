// The run-time error number an operation raises, for tests that check which
// error a failing operation reports.
#ifndef TARVEX_TESTING_ERROR_OF_H_
#define TARVEX_TESTING_ERROR_OF_H_

#include <utility>

#include "rules/run_error.h"

namespace tarvex {

// The number of the RunError that `f` raises, or 0 when it returns normally.
template <typename F>
int ErrorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const RunError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace tarvex

#endif  // TARVEX_TESTING_ERROR_OF_H_
