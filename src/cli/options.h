// The command line as the sysop writes it: every word that begins with "-"
// is an option, wherever it stands, and the other words form the command
// tail the host passes. One table holds the options, the value each takes
// and the modes it goes with, so that a misspelt or misplaced option is
// refused before any file is touched. Pure; covered by options_test.cc.
#ifndef TARVEX_CLI_OPTIONS_H_
#define TARVEX_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace tarvex {

enum class Mode { kRun, kCheck, kDryRun, kExplain, kTest, kHelp, kVersion };

struct Options {
  Mode mode = Mode::kRun;
  bool quiet = false;  // -q, --quiet: the check shows only warnings, errors and its verdict
  bool json = false;  // --json: one JSON document in place of the text
  std::string directory;  // -C, --directory: run as if started there; empty to stay
  int threads = 0;  // --threads: for the text search; 0 when not given
  // --explain N: the message number as written (digits only).
  std::string explain_number;
  // --test and the message it describes; --from, --to, --at and --text may
  // be left out.
  std::string title;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> at;
  std::optional<std::string> text_file;
  // The words that are no options, in order: the command tail.
  std::vector<std::string> tail_words;
};

struct ParsedCommandLine {
  Options options;
  // Empty, or the one line (ending in "\n") to write on standard error
  // before ending with status 2.
  std::string error;
};

// `args` are the words after the program's name. -h/--help and --version
// win over everything else on the line, unknown options included.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text of --help.
const char* UsageText();

}  // namespace tarvex

#endif  // TARVEX_CLI_OPTIONS_H_
