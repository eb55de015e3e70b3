// The configuration check's part that reads the command tail and each
// configuration file: the file loaded as a run loads it, its lines
// reviewed against what the loader took and what a rewrite writes, the
// messages examined under it, and whether a run may rewrite it.
#include <optional>
#include <string>
#include <vector>

#include "cli/check_context.h"
#include "cli/check_mode.h"
#include "config/config_keys.h"
#include "config/config_loader.h"
#include "config/config_rewrite.h"
#include "config/config_warnings.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "run/command_line.h"
#include "run/error_message.h"
#include "run/run_state.h"

namespace tarvex {
namespace {

void TailWarnings(CheckContext& check, const std::string& tail, const std::vector<std::string>& list) {
  const std::string trimmed = Trim(tail);
  if (!trimmed.empty() && trimmed.back() != '/') {
    check.Warn("command tail", tail, "does not end with \"/\": a run processes hold.001 alone");
    return;
  }
  bool blanks = false;
  for (const std::string& name : list) blanks = blanks || name.find(' ') != std::string::npos;
  if (!blanks) return;
  std::string taken;
  for (size_t i = 0; i < list.size(); ++i) {
    taken += (i == 0                 ? ""
              : i + 1 == list.size() ? " and "
                                     : ", ") +
             Shown(check.facts.host.params.program_directory + list[i]);
  }
  check.Warn("command tail", tail, "holds blanks between its slashes, which stay in the names: a run takes " + taken);
}

// For a configuration file a run cannot find: the key its path is made
// from, which may be the one mistyped.
std::string MadeFrom(const CheckContext& check, const RunError& e) {
  if (e.number != kFileNotFound && e.number != kPathNotFound) return "";
  const std::string& dir = check.facts.host.params.program_directory;
  const std::string made = ". Its path is made from ;TARVEX_DIR in PARMS.BB";
  if (dir.empty()) return made + ", which is missing or empty: the current directory";
  return made + ", " + Shown(dir) + (e.number == kPathNotFound ? ", which names no directory" : "");
}

// From the newest examinable message down to the first not above
// LAST_MSG, as the walk goes.
Examined ExaminedUnder(const CheckContext& check, const ConfigCriteria& c) {
  const std::vector<uint16_t>& examinable = check.examinable;
  Examined e;
  e.new_last_checked = examinable.empty() ? c.last_checked : examinable.front();
  for (const uint16_t number : examinable) {
    if (!IsNewerThanLastChecked(number, c.last_checked)) break;
    if (e.messages++ == 0) e.first = number;
    e.last = number;
  }
  return e;
}

std::vector<std::string> Rewritten(const CheckContext& check, const std::string& entry, const ConfigCriteria& c) {
  const std::string text =
      RenderConfigFile(entry, check.facts.host.params.program_directory, c, c.last_checked, kVersionText);
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// A file without a search block holds nothing: an error when lines that
// look meant are passed over (a misspelt SEARCH), else a warning.
void NoBlockFinding(CheckContext& check, ConfigFacts& config, const ConfigLineReview& review) {
  if (!config.criteria->blocks.empty()) return;
  std::string text = "a run holds no message under this file";
  if (config.examined && config.examined->messages > 0) {
    text += ", and rewrites LAST_MSG to " + Trim(ValueText(config.examined->new_last_checked)) + " all the same";
  }
  if (HoldsNothingByMistake(*config.criteria, review)) {
    config.errors.push_back(
        {config.path, "no search block, although lines that look meant are passed over (see the warnings): " + text});
  } else {
    check.Warn(config.path, std::nullopt, "no search block: " + text);
  }
}

void LastMsgWarning(CheckContext& check, const std::string& entry, const ConfigCriteria& c,
                    const std::vector<SeenLine>& lines) {
  const std::vector<uint16_t>& newest = check.facts.host.newest_messages;
  if (newest.empty() || c.last_checked <= static_cast<float>(newest.front())) return;
  size_t n = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].use == LineUse::kHeaderKey && HasKey(TrimLeft(lines[i].text), kLastMsgKey)) n = i + 1;
  }
  const std::string value = Trim(ValueText(c.last_checked));
  check.Warn(entry + " line " + std::to_string(n), n == 0 ? std::string() : lines[n - 1].text,
             "LAST_MSG " + value + " is above the newest message in the index (" + MessageNumberText(newest.front()) +
                 "): a run examines no message and rewrites LAST_MSG to " + MessageNumberText(newest.front()) +
                 ", so the next run examines the messages after it");
}

bool KeepsBackup(CheckContext& check, const ConfigFacts& config) {
  std::string bytes;
  try {
    check.files.OpenForReading(kMainChannel, config.path);
    bytes = check.files.ReadWhole(kMainChannel);
  } catch (const RunError&) {
    // Read a moment ago; a rewrite that cannot read it fails before any backup.
  }
  check.files.CloseAll();
  return RewriteKeepsBackup(bytes, config.path, check.facts.host.params.program_directory, *config.criteria,
                            kVersionText);
}

// A rewrite writes a file beside the configuration file and renames it
// over it, and so the backup first when it keeps one.
void RewriteProbe(CheckContext& check, ConfigFacts& config) {
  const std::string found = check.files.FoundPath(config.path);
  std::string refusal = check.WriteRefusal(found);
  if (refusal.empty()) refusal = check.WriteRefusal(DirectoryOf(found));
  std::string what = "may not be rewritten";
  const std::string backup = BackupPathFor(found);
  if (refusal.empty() && check.Exists(backup) && KeepsBackup(check, config)) {
    refusal = check.WriteRefusal(backup);
    what = "is kept as " + BackupPathFor(RightPart(config.path, 8)) + " first, which may not be written";
  }
  if (refusal.empty()) return;
  config.errors.push_back({config.path, what + " (" + refusal +
                                            "): a run fails with error 75 at the end of its turn and keeps the old "
                                            "LAST_MSG, so the next run examines the same messages again"});
}

void ConfigFile(CheckContext& check, const std::string& entry) {
  check.facts.configs.push_back({entry, std::nullopt, std::nullopt, {}, {}});
  ConfigFacts& config = check.facts.configs.back();
  TextReader* reader = nullptr;
  try {
    reader = &check.files.OpenForReading(kMainChannel, entry);
  } catch (const RunError& e) {
    check.files.CloseAll();
    if (e.number == kFileNotFound && !check.facts.host.read) {
      // Missing where a run without PARMS.BB looks: PARMS.BB's error.
      config.notes.push_back({entry, "without PARMS.BB a run looks for it in the current directory, and reports " +
                                         Reason(e, &entry) + " and goes on with the next file"});
      return;
    }
    config.errors.push_back({entry, "not read: a run reports " + Reason(e, &entry) + " and goes on with the next file" +
                                        MadeFrom(check, e)});
    return;
  }
  LineRecorder collector;
  BadConfiguration bad;
  std::vector<std::string> unread;
  bool failed = false;
  try {
    config.criteria = LoadConfigFile(*reader, &collector, &bad);
    if (config.criteria) unread = LinesAfterTheReading(*reader);
  } catch (const RunError& e) {
    failed = true;
    const bool empty = collector.lines.empty() && e.number == kInputPastEnd;
    config.errors.push_back({entry, std::string(empty ? "the file is empty" : "not read to its end") +
                                        ": a run reports " + Reason(e) + " and goes on with the next file"});
  }
  check.files.CloseAll();
  const bool line_feeds = check.LineFeedWarning(entry);
  std::vector<std::string> rewritten;
  if (config.criteria) rewritten = Rewritten(check, entry, *config.criteria);
  const std::string backup_name = BackupPathFor(RightPart(entry, 8));
  // A file of bare line feeds is warned of once, above; a stray one in a
  // file of CR LF lines at its line.
  const std::string fix = CrLfFix(check.files.FoundPath(entry));
  const ConfigLineReview review = ReviewConfigLines(collector.lines, unread, config.criteria ? &rewritten : nullptr,
                                                    backup_name, line_feeds ? nullptr : &fix);
  for (const LineWarning& e : review.errors) config.errors.push_back({entry, e.text});
  for (const LineWarning& w : review.warnings) {
    check.Warn(entry + " line " + std::to_string(w.line_number), w.line, w.text);
  }
  if (review.dropped_comments > 0) {
    config.notes.push_back({entry, "a run drops its " +
                                       Plural(review.dropped_comments, "\";\" comment line", "\";\" comment lines") +
                                       " for its own, keeping the file as it is now as " + backup_name});
  }
  if (config.criteria) {
    if (check.facts.host.index_records) config.examined = ExaminedUnder(check, *config.criteria);
    NoBlockFinding(check, config, review);
    CheckTextsReached(check, config);
    LastMsgWarning(check, entry, *config.criteria, collector.lines);
    RewriteProbe(check, config);
  } else if (!failed) {
    config.errors.push_back({entry, "bad configuration file: " + bad.Reason(!line_feeds) + ". A run reports \"" +
                                        BadConfigurationLines(entry).front() + "\" and processes no later file"});
  }
}

}  // namespace

void GatherConfigFiles(CheckContext& check, const std::string& command_tail) {
  const std::vector<std::string> list = ConfigFileList(command_tail);
  TailWarnings(check, command_tail, list);
  for (const std::string& name : list) ConfigFile(check, check.facts.host.params.program_directory + name);
}

}  // namespace tarvex
