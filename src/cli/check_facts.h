// What the configuration check found: the host parameters, the report file,
// each configuration file of the tail (with the messages a run examines
// under it) and the bad-word list as a run reads them, the errors a run
// would meet, the warnings and the notes; and the text and the JSON document
// that show it. Covered by check_facts_test.cc.
#ifndef TARVEX_CLI_CHECK_FACTS_H_
#define TARVEX_CLI_CHECK_FACTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config_format.h"
#include "config/host_params.h"

namespace tarvex {

// An error (which makes the check fail: a run meets a run-time error, or a
// file can hold nothing) or a note (what a run does that the sysop may not
// expect, and which needs no mending), about one file.
struct Finding {
  std::string file;  // empty when the path is: the text names the key that gives none
  std::string text;
};

struct CheckWarning {
  std::string where;  // "TARVEX/hold.001 line 5"
  std::optional<std::string> quote;  // the line or value it is about, as read
  std::string text;
};

struct HostFacts {
  bool read = false;
  HostParams params;
  std::string index_note;
  std::optional<uint64_t> index_records;
  std::vector<uint16_t> newest_messages;  // the newest examinable ones, newest first
  std::vector<Finding> errors;
};

struct ReportFacts {
  std::string path;
  bool exists = false;
  std::vector<Finding> errors;
};

// The messages a run examines under one configuration file: from the newest
// examinable record down to the first message not above LAST_MSG.
struct Examined {
  uint64_t messages = 0;
  uint16_t first = 0;  // the newest, when any is examined
  uint16_t last = 0;  // the last one before the walk ends
  // The LAST_MSG a rewrite writes: the newest examinable message, or the
  // file's own when the index holds none.
  float new_last_checked = 0;
};

struct ConfigFacts {
  std::string path;
  std::optional<ConfigCriteria> criteria;
  std::optional<Examined> examined;  // when both the file and the index were read
  std::vector<Finding> errors;
  std::vector<Finding> notes;
};

struct WordFacts {
  std::string path;
  // A run reads the list only in the turn of a configuration file it has
  // loaded: false when the tail has none, and then nothing else is known.
  bool reached = true;
  bool read = false;
  bool missing = false;
  std::vector<std::string> words;
  std::vector<std::string> never_read;
  // The configuration files of the tail under which its words hold
  // messages: every one read that has a search block.
  std::vector<std::string> used_by;
  std::vector<Finding> errors;
};

struct CheckFacts {
  std::string tail;
  HostFacts host;
  ReportFacts report;
  std::vector<ConfigFacts> configs;
  WordFacts words;
  std::vector<CheckWarning> warnings;

  // Every error, in the order the text shows them.
  std::vector<Finding> Errors() const;
  std::vector<Finding> Notes() const;
  // 0 when a run would read everything and pass over nothing meant (notes
  // aside), 1 with warnings only, 2 with an error.
  int Status() const;
};

// What was read with the errors, notes and warnings, and the verdict; with
// `quiet` only the errors, the warnings and the verdict.
std::string CheckText(const CheckFacts& facts, bool quiet);
// One JSON document (keys in tarvex(1)).
std::string CheckJson(const CheckFacts& facts);

}  // namespace tarvex

#endif  // TARVEX_CLI_CHECK_FACTS_H_
