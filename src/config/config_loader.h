// Loading a configuration file into its criteria. Covered by
// config_loader_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_LOADER_H_
#define TARVEX_CONFIG_CONFIG_LOADER_H_

#include <optional>

#include "config/config_format.h"
#include "run/text_reader.h"

namespace tarvex {

// Reads the header (three of LAST_MSG, LEFT_ADDR, RIGHT_ADDR in any order),
// then search blocks up to END_SEARCH or a 51st SEARCH line. Returns nothing
// for a bad configuration file: one that ends before its reading does (the
// end-of-file test follows every line read except the one that ends the
// reading). Reading errors (62 for an empty file) are raised.
std::optional<ConfigCriteria> LoadConfigFile(TextReader& reader);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_LOADER_H_
