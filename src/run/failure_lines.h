// The lines a run writes on standard error for the failures of its files,
// one for each cause: a file that fails in the same way again later in the
// run (a read-only HOLD.OUT under every configuration file, and at the
// clean-up) gets no second line, and a closing line at the end of the run
// says how many times more it failed. A cron job mails standard error: one
// cause, one line. Pure; covered by error_lines_test.cc.
#ifndef TARVEX_RUN_FAILURE_LINES_H_
#define TARVEX_RUN_FAILURE_LINES_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rules/run_error.h"

namespace tarvex {

class FailureLines {
 public:
  // ErrorLine(e, shown_path) the first time this run that the file shown as
  // `shown_path` fails with e's cause (its reason and number, whatever was
  // being done); nothing when it has been written already.
  std::optional<std::string> First(const RunError& e, const std::string& shown_path);

  // For each failure that came again, in the order their first lines were
  // written, the file, the cause and how many times more:
  // "tarvex: HOLD.OUT: Permission denied (error 75) (and 2 times more)\n".
  std::vector<std::string> Repeats() const;

 private:
  struct Seen {
    std::string closing;  // the closing line without its count
    size_t more = 0;
  };
  std::map<std::string, size_t> index_;  // by file and cause, into seen_
  std::vector<Seen> seen_;
};

}  // namespace tarvex

#endif  // TARVEX_RUN_FAILURE_LINES_H_
