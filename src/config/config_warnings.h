// Warnings about a configuration file's lines for the configuration check:
// lines that look meant but that the loader passes over (a key indented with
// a tab, a block key before the header is complete, a header key in the
// block part, a block key before the first SEARCH, lines after the end of
// the reading), header keys given twice, a LAST_MSG value with more than a
// number, list values whose quotes do not give the entries they seem to, and
// the lines a rewrite drops (the ";" comment lines, which it replaces by its
// own, only counted), and lines that go on past a line feed alone. Works on
// the lines as the loader reported them. Pure; covered by
// check_mode_test.cc, and the judgement a run shares with the check by
// error_lines_test.cc and check_against_run_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_WARNINGS_H_
#define TARVEX_CONFIG_CONFIG_WARNINGS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_loader.h"

namespace tarvex {

// A line the loader read, with what it made of it.
struct SeenLine {
  std::string text;  // as read
  bool in_header;
  LineUse use;
};

// The lines of a loading, as the loader reports them.
class LineRecorder : public LoadObserver {
 public:
  void OnLine(const std::string& line, bool in_header, LineUse use) override {
    lines.push_back({line, in_header, use});
  }
  std::vector<SeenLine> lines;
};

struct LineWarning {
  size_t line_number;  // from 1
  std::string line;  // as read
  std::string text;  // what is wrong with it
  // The line looks meant but the loader passes it over (a misspelt key, a
  // key out of its place, a line after the reading ended).
  bool passed_over = false;
};

struct ConfigLineReview {
  std::vector<LineWarning> warnings;  // in line order, one a line
  // Lines that hide a key line the loader would have read where it stands
  // behind a line feed alone: the file is read otherwise than it shows.
  // The text begins with the line's number.
  std::vector<LineWarning> errors;
  size_t dropped_comments = 0;  // ";" comment lines the rewrite leaves out
};

// `read` are the lines the loader read, in order; `unread` those after the
// line that ended the reading, which a run never looks at. `rewritten`, the
// lines a run's rewrite would write, when the file loaded; each line not
// among them is then one the rewrite drops: a ";" comment line is counted,
// any other line not warned of already gets a warning that names
// `backup_name`, the copy the file is kept as. With `line_feed_fix`, each
// line read that goes on past a line feed alone is reported too, with the
// fix at the end: an error when it hides a key line, else a warning.
ConfigLineReview ReviewConfigLines(const std::vector<SeenLine>& read, const std::vector<std::string>& unread,
                                   const std::vector<std::string>* rewritten = nullptr,
                                   const std::string& backup_name = "", const std::string* line_feed_fix = nullptr);

// The lines that a line feed alone hides in `line`, a line as read, in
// order: a run ends a line only at a carriage return (and not at one right
// after a line feed), so the text after each such line feed is part of the
// line read. Empty when it holds none.
std::vector<std::string> SwallowedLines(std::string_view line);

// "goes on past a line feed alone, ...": what a run makes of line
// `line_number`, which hides `swallowed` (SwallowedLines), `keys` being the
// keys the loader would have read in them, for a finding about that line.
std::string SwallowedLinesText(size_t line_number, const std::vector<std::string>& swallowed,
                               const std::vector<std::string_view>& keys);

// A file without a search block holds no message. That is a mistake, not
// the sysop's choice, when lines of it that look meant are passed over (a
// misspelt SEARCH, block keys before the first SEARCH line, lines after
// END_SEARCH): the check calls it an error, and a run says so on standard
// error. `review` is of the lines of the file that gave `criteria`.
bool HoldsNothingByMistake(const ConfigCriteria& criteria, const ConfigLineReview& review);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_WARNINGS_H_
