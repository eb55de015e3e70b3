// Loading a configuration file into its criteria. Covered by
// config_loader_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_LOADER_H_
#define TARVEX_CONFIG_CONFIG_LOADER_H_

#include <optional>
#include <string>
#include <vector>

#include "config/config_format.h"
#include "files/text_reader.h"

namespace tarvex {

// What the loader made of one line it read.
enum class LineUse {
  kHeaderKey,     // LAST_MSG, LEFT_ADDR or RIGHT_ADDR while the header is read
  kSearch,        // opened a search block
  kListKey,       // a list of the current block (kListKeys)
  kIgnoredKey,    // LAST_EXT of the current block: recognised, sets nothing
  kEndOfReading,  // END_SEARCH, or a SEARCH line past the last block there may be
  kPassedOver,    // anything else
};

// Told of every line the loader reads, in file order, for the configuration
// check.
class LoadObserver {
 public:
  virtual ~LoadObserver() = default;
  // `line` as read, its leading blanks still there; `in_header` while the
  // header keys are being read.
  virtual void OnLine(const std::string& line, bool in_header, LineUse use) = 0;
};

// Where a bad configuration file ended, and so why it is bad.
struct BadConfiguration {
  int header_key_lines = 0;  // read before the end
  bool ended_in_header = true;  // the end came before the header was complete
  bool bare_line_feeds = false;  // a line held a line feed without a carriage return before it
  // "it ends after 2 header key lines of the three (...)", and the note that
  // line feeds alone do not end lines when it applies and is asked for.
  std::string Reason(bool with_line_feed_note = true) const;
};

// Reads the header (three of LAST_MSG, LEFT_ADDR, RIGHT_ADDR in any order),
// then search blocks up to END_SEARCH or a 51st SEARCH line. Returns nothing
// for a bad configuration file: one that ends before its reading does (the
// end-of-file test follows every line read except the one that ends the
// reading), and then sets `*bad` when given. Reading errors (62 for an
// empty file) are raised.
std::optional<ConfigCriteria> LoadConfigFile(TextReader& reader, LoadObserver* observer = nullptr,
                                             BadConfiguration* bad = nullptr);

// The lines after the one that ended the reading, which the loader never
// reads, for a review of the file's lines: `reader` as LoadConfigFile left
// it, read to its end.
std::vector<std::string> LinesAfterTheReading(TextReader& reader);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_LOADER_H_
