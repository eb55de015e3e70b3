// The program-wide values of one run: what start-up fixes, where the
// sequence stands, and what carries over from one configuration file to the
// next.
#ifndef TARVEX_RUN_RUN_STATE_H_
#define TARVEX_RUN_RUN_STATE_H_

#include <string>
#include <vector>

#include "config/host_params.h"
#include "config/run_settings.h"
#include "scan/scan_loop.h"

namespace tarvex {

inline constexpr const char* kVersionText = "V2.12B";

struct RunState {
  explicit RunState(const RunSettings& given) : settings(given) {}

  const RunSettings& settings;  // the sysop's, for the whole run
  std::string version = kVersionText;
  std::string report_file = "HOLD.OUT";
  int recorded_row = 25;
  int recorded_column = 1;
  std::vector<std::string> config_files;  // each gets the program directory in front at its turn
  HostParams params;

  size_t current_config = 0;  // list entries done or in progress
  bool config_open = false;  // only while a configuration file is being opened
  ScanTally tally;

  bool cleanup_failed = false;  // the finish passes over a clean-up that failed once
};

}  // namespace tarvex

#endif  // TARVEX_RUN_RUN_STATE_H_
