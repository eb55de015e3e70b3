// The command line as the sysop writes it: every word that begins with "-"
// is an option, wherever it stands, and the other words form the command
// tail the host passes. One table holds the options, the value each takes
// and the modes it goes with, so that a misspelt or misplaced option is
// refused before any file is touched. Pure; covered by options_test.cc.
#ifndef TARVEX_CLI_OPTIONS_H_
#define TARVEX_CLI_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/run_settings.h"

namespace tarvex {

enum class Mode { kRun, kCheck, kDryRun, kExplain, kTest, kHelp, kVersion };

struct Options {
  Mode mode = Mode::kRun;
  bool quiet = false;  // -q, --quiet: the check shows only warnings, errors and its verdict
  bool json = false;  // --json: one JSON document in place of the text
  std::string directory;  // -C, --directory: run as if started there; empty to stay
  // --threads N (search_threads, with a run) and --since N
  // (examined_since, with --dry-run or --explain); the defaults when not
  // given.
  RunSettings settings;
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
  // When refused: the mode and --json as read, and nothing else.
  Options options;
  // Empty, or why the line is refused (one line, without "tarvex: "), to
  // tell before ending with status 2.
  std::string error;
};

// `args` are the words after the program's name. The word after an option
// that takes a value is that value, whatever it looks like. An unknown
// option, a missing or wrong value and an option of one value given twice
// are refused wherever they stand, beside -h/--help and --version too;
// these two win over options that do not go together.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// "check", "dry-run", "explain", "test"; empty for a run and the others.
std::string_view ModeName(Mode mode);

// The usage text of --help.
const char* UsageText();

}  // namespace tarvex

#endif  // TARVEX_CLI_OPTIONS_H_
