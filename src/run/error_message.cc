/*
 * Forms the console texts for a configuration file that starts, is refused or fails, and returns
 * them to the caller without writing anything itself.
 */
#include "run/error_message.h"

#include "rules/number_format.h"
#include "rules/text_rules.h"

namespace tarvex {

HandlerMessage HandlerMessageFor(const RunError& e, bool opening_config, std::string_view config_entry,
                                 std::string_view message_number_text) {
  // Tested before the plain case below: the other way round, a missing configuration file would
  // get only " File not found ".
  if (e.number == kFileNotFound && opening_config) {
    return {{"Couldn't find Config.file " + std::string(config_entry) + " Tarvex aborting this file ! ", ""}};
  }
  if (e.number == kFileNotFound) return {{" File not found "}};
  if (e.number == kPathNotFound) return {{"Can't find the path to " + e.path + " Tarvex aborting ! ", ""}};
  return {{"Error #" + PrintedNumber(static_cast<float>(e.number)) + "Msg.# " + std::string(message_number_text) +
               " Aborted ",
           ""},
          true};
}

std::vector<std::string> BadConfigurationLines(std::string_view config_entry) {
  return {"SRV>:Bad " + std::string(config_entry) + " configuration file, NO ACTION TAKEN , reconfigure  ",
          "SRV>:Tarvex processing ended." + Blanks(40)};
}

std::string StartLine(std::string_view version, std::string_view config_entry) {
  constexpr size_t kStartLineWidth = 79;
  // The last 8 bytes drop the directory: "x/hold.001" gives "hold.001".
  const std::string line = "SRV>:Tarvex " + std::string(version) + " processing " +
                           RightPart(config_entry, 8) + " started" + Blanks(10);
  // The cut comes last, so the padding blanks are the first to go when the line is too long.
  return LeftPart(line, kStartLineWidth);
}

}  // namespace tarvex
