// What the configuration check found: the host parameters, the report file,
// each configuration file of the tail and the bad-word list as a run reads
// them, the errors a run would meet and the warnings; and the text and the
// JSON document that show it. Covered by check_report_test.cc.
#ifndef TARVEX_CLI_CHECK_REPORT_H_
#define TARVEX_CLI_CHECK_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config_format.h"
#include "config/host_params.h"

namespace tarvex {

// A fault that a run would meet: an error makes the check fail.
struct CheckError {
  std::string file;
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
  std::vector<CheckError> errors;
};

struct ReportFacts {
  std::string path;
  bool exists = false;
  std::vector<CheckError> errors;
};

struct ConfigFacts {
  std::string path;
  std::optional<ConfigCriteria> criteria;
  std::vector<CheckError> errors;
};

struct WordFacts {
  std::string path;
  bool read = false;
  bool missing = false;
  std::vector<std::string> words;
  std::vector<std::string> never_read;
  std::vector<CheckError> errors;
};

struct CheckFacts {
  std::string tail;
  HostFacts host;
  ReportFacts report;
  std::vector<ConfigFacts> configs;
  WordFacts words;
  std::vector<CheckWarning> warnings;

  // Every error, in the order the text shows them.
  std::vector<CheckError> Errors() const;
  // 0 when a run would read everything and pass over nothing, 1 with
  // warnings only, 2 when a run would meet an error.
  int Status() const;
};

// What was read with the errors and warnings, and the verdict; with `quiet`
// only the errors, the warnings and the verdict.
std::string CheckText(const CheckFacts& facts, bool quiet);
// One JSON document (keys in tarvex(1)).
std::string CheckJson(const CheckFacts& facts);

}  // namespace tarvex

#endif  // TARVEX_CLI_CHECK_REPORT_H_
