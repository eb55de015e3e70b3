// What the sysop's options set for one run, beside what the host's files
// say: made once from the command line (cli/options.h) and read, by
// reference, by the sequence and by each scan, a real run's and a dry run's
// alike, so that a new setting is one field here and one row of the option
// table. Covered by options_test.cc, text_search_pool_test.cc (--threads)
// and dry_run_test.cc and explain_test.cc (--since).
#ifndef TARVEX_CONFIG_RUN_SETTINGS_H_
#define TARVEX_CONFIG_RUN_SETTINGS_H_

#include <cstdint>
#include <optional>

namespace tarvex {

struct RunSettings {
  // Threads that search message texts ahead of each scan (SearchThreadsFor,
  // scan/text_search_pool.h): 0 chooses, 1 is none.
  int search_threads = 0;
  // Each configuration file examined as if its LAST_MSG were this number;
  // none to take each file's own.
  std::optional<uint16_t> examined_since;
};

}  // namespace tarvex

#endif  // TARVEX_CONFIG_RUN_SETTINGS_H_
