// The configuration check's part that reads the host's files: PARMS.BB with
// the lines a run passes over, HOLD.OUT, the message index with the
// messages a walk examines, and the texts a configuration file's search
// reaches.
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/check_context.h"
#include "cli/check_mode.h"
#include "config/config_warnings.h"
#include "config/host_params.h"
#include "match/compiled_selection.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "run/error_message.h"
#include "scan/message_text.h"

namespace tarvex {
namespace {

constexpr size_t kNewestTexts = 5;  // message texts looked for

// The finding for line `n` of PARMS.BB when it goes on past a line feed
// alone, naming the host keys a run then never reads; empty when it does
// not.
std::string LineFeedFinding(size_t n, const std::string& line, const std::string& fix) {
  const std::vector<std::string> swallowed = SwallowedLines(line);
  if (swallowed.empty()) return "";
  std::vector<std::string_view> keys;
  for (const std::string& hidden : swallowed) {
    if (const HostKey* key = HostKeyOf(TrimLeft(hidden))) keys.push_back(key->name);
  }
  return SwallowedLinesText(n, swallowed, keys) + ". " + fix;
}

// Lines of PARMS.BB that a run passes over although they look meant, and
// stray line feeds, unless the file's lines end so throughout (warned of
// once for the file).
void ParmsLines(CheckContext& check) {
  const bool stray_line_feeds = !check.EndsLinesWithLineFeeds("PARMS.BB");
  const std::string fix = CrLfFix(check.files.FoundPath("PARMS.BB"));
  TextReader& reader = check.files.OpenForReading(kMainChannel, "PARMS.BB");
  int counted = 0;
  size_t third = 0;
  for (size_t n = 1; !reader.AtEnd(); ++n) {
    const std::string line = reader.ReadLine();
    const std::string trimmed = TrimLeft(line);
    const HostKey* key = HostKeyOf(trimmed);
    std::string text;
    if (key != nullptr && counted >= kCountedHostKeyLines) {
      text = std::string(key->name) + " is never read: the reading stops after the third of BB_SIGN, MSG_FILE " +
             "and MSG_DIR (line " + std::to_string(third) + ")";
    } else if (key != nullptr && key->counted) {
      if (++counted == kCountedHostKeyLines) third = n;
    } else if (key == nullptr && !trimmed.empty() && trimmed[0] == '\t') {
      size_t i = 0;
      while (i < trimmed.size() && (trimmed[i] == ' ' || trimmed[i] == '\t')) ++i;
      const HostKey* loose = HostKeyOf(std::string_view(trimmed).substr(i));
      if (loose != nullptr) {
        text = std::string(loose->name) + " is indented with a tab: only blanks may stand before a key, so the " +
               "line is passed over";
      }
    }
    // One warning a line.
    if (const std::string hidden = stray_line_feeds ? LineFeedFinding(n, line, fix) : ""; !hidden.empty()) {
      text += (text.empty() ? "" : "; ") + hidden;
    }
    if (!text.empty()) check.Warn("PARMS.BB line " + std::to_string(n), line, text);
  }
  check.files.CloseAll();
}

// The numbers of the records a walk examines, and the newest of them.
void NewestMessages(CheckContext& check, IndexFile& index) {
  std::vector<uint16_t>& examinable = check.examinable;
  check.WalkExaminable(index, [&](const IndexRecord& record) {
    examinable.push_back(record.message_number);
    return true;
  });
  const size_t newest = std::min(examinable.size(), kNewestTexts);
  check.facts.host.newest_messages.assign(examinable.begin(), examinable.begin() + static_cast<ptrdiff_t>(newest));
}

void Index(CheckContext& check) {
  HostFacts& host = check.facts.host;
  const std::string& path = host.params.index_path;
  if (!host.read && path.empty()) {
    // The index has no name only because PARMS.BB could not be read, which
    // is that file's error.
    host.index_note = "empty";
    return;
  }
  if (!path.empty() && !check.Exists(path)) {
    host.index_note = "missing";
    host.errors.push_back({path, "the message index is missing: a run creates an empty index and examines nothing"});
    return;
  }
  try {
    IndexFile index(check.files, path);
    host.index_records = index.RecordCount();
    host.index_note = Plural(*host.index_records, "record", "records");
    NewestMessages(check, index);
  } catch (const RunError& e) {
    check.files.CloseAll();
    const std::string ends = "the scan of every configuration file ends with " + Reason(e);
    if (path.empty()) {
      // No file to name: the run's own line names the key that gives none.
      host.index_note = "empty";
      host.errors.push_back({"", std::string(e.action) + ": " + ends});
      return;
    }
    host.index_note = "cannot be opened";
    host.errors.push_back({path, "the message index cannot be opened: " + ends});
    return;
  }
  check.files.CloseAll();
  if (const std::string refusal = check.WriteRefusal(check.files.FoundPath(path)); !refusal.empty()) {
    host.errors.push_back({path, "the message index may not be written (" + refusal +
                                     "): the first hold under each configuration file fails with error 75, which "
                                     "ends the file's turn before its rewrite"});
  }
}

// Why a run started here has no host parameters. A missing PARMS.BB is
// most often a run started in the wrong directory, which leaves a run
// nothing to find; what follows from it alone is not reported again.
std::string ParmsUnread(CheckContext& check, const RunError& e) {
  const std::string goes_on = "a run reports " + Reason(e) + " and goes on with empty host parameters";
  if (e.number != kFileNotFound) return "cannot be read: " + goes_on;
  // The directory as the system resolved it: a job under cron tells no
  // other way where it was started.
  std::string here;
  const bool resolved = check.below.CurrentDirectory(&here) == 0;
  if (!check.directory.empty()) {
    return "not in " + Shown(check.directory) + " (-C" + (resolved ? ": " + Escaped(here) : "") + "): " + goes_on +
           ", so it has no message index and looks for the configuration files there. Give -C the host's "
           "directory";
  }
  return "not in the current directory" + (resolved ? " (" + Escaped(here) + ")" : "") + ": " + goes_on +
         ", so it has no message index and looks for the configuration files here. Start tarvex in the host's "
         "directory, or give that directory with -C";
}

void SeparatorWarning(CheckContext& check, const std::string& key, const std::string& dir, const std::string& example) {
  if (dir.empty() || EndsWithSeparator(dir)) return;
  check.Warn(
      "PARMS.BB", dir,
      key + " does not end with \"/\" or \"\\\": names are joined to it directly, as in " + Shown(dir + example));
}

void HostParameters(CheckContext& check) {
  HostFacts& host = check.facts.host;
  try {
    ReadHostParams(check.files.OpenForReading(kMainChannel, "PARMS.BB"), host.params);
    check.files.CloseAll();
    host.read = true;
    ParmsLines(check);
    check.LineFeedWarning("PARMS.BB");
  } catch (const RunError& e) {
    check.files.CloseAll();
    host.errors.push_back({"PARMS.BB", ParmsUnread(check, e)});
  }
  Index(check);
  SeparatorWarning(check, "MSG_DIR", host.params.text_directory, "BB1234.MSG");
  SeparatorWarning(check, ";TARVEX_DIR", host.params.program_directory, "hold.001");
}

void ReportFile(CheckContext& check) {
  ReportFacts& report = check.facts.report;
  report.path = "HOLD.OUT";
  const std::string found = check.files.FoundPath(report.path);
  FileInfo info;
  report.exists = check.Exists(report.path, &info);
  if (report.exists && !info.is_regular) {
    // A run takes nothing else as its report, at the end of a link or not.
    report.errors.push_back({report.path,
                             "not a regular file (a directory, a device, a FIFO or a socket): the turn of every "
                             "configuration file ends with error 75 before its scan: a run holds nothing and keeps "
                             "every LAST_MSG"});
    return;
  }
  const std::string refusal = check.WriteRefusal(report.exists ? found : DirectoryOf(found));
  if (refusal.empty()) return;
  report.errors.push_back(
      {report.path,
       (report.exists
            ? "may not be written (" + refusal + "): "
            : "missing, and the current directory may not be written (" + refusal + "): a run cannot create it, so ") +
           "the turn of every configuration file ends with error 75 before its scan: a run holds nothing and "
           "keeps every LAST_MSG"});
}

// What stands where a run opens a message text and fails.
std::string TextObstacle(CheckContext& check, const std::string& found, const RunError& e) {
  const std::string reason = e.system_error != 0 ? std::strerror(e.system_error) : StandardMessage(e.number);
  FileInfo info;
  if (check.below.Stat(found, &info) != 0) {
    return check.below.LookUpName(found) == 0
               ? "is a symbolic link that leads nowhere, where a run creates a missing text"
               : "is missing and may not be created (" + reason + ")";
  }
  if (info.is_directory) return "is a directory";
  if (!info.is_regular) return "is not a regular file";
  return "may not be opened for reading and writing (" + reason + ")";
}

}  // namespace

void GatherHost(CheckContext& check) {
  HostParameters(check);
  ReportFile(check);
}

// A run opens the text of each message that reaches the text search for
// reading and writing, creating a missing one, and the first it cannot
// open ends the file's turn. Each is opened here as the run opens it, on
// the overlay, so that a text created under one file is there for the
// next. A missing text directory is the directory finding's.
void CheckTextsReached(CheckContext& check, ConfigFacts& config) {
  const ConfigCriteria& c = *config.criteria;
  if (c.blocks.empty() || !check.facts.host.index_records) return;
  CompiledSelection selection(c);
  std::string path;
  std::optional<RunError> failure;
  uint16_t at = 0;
  try {
    IndexFile index(check.files, check.facts.host.params.index_path);
    check.WalkExaminable(index, [&](const IndexRecord& record) {
      if (!IsNewerThanLastChecked(record.message_number, c.last_checked)) return false;
      if (!ReachesTextSearch(record, c, selection)) return true;
      FormMessageTextPath(check.facts.host.params.text_directory, MessageNumberText(record.message_number), &path);
      try {
        check.files.OpenForAppendAndRead(kTextChannel, path);
        check.files.Close(kTextChannel);
      } catch (const RunError& e) {
        failure = e;
        at = record.message_number;
        return false;
      }
      return true;
    });
  } catch (const RunError&) {
    // The index's reading is reported where it is read.
  }
  check.files.CloseAll();
  if (!failure || failure->number == kPathNotFound) return;
  const std::string number = MessageNumberText(at);
  const std::string found = check.files.FoundPath(path);
  config.errors.push_back(
      {config.path, "the text of message " + number + " (" + found + ") " + TextObstacle(check, found, *failure) +
                        ": a run meets " + NumberedMessage(failure->number) + " at message " + number +
                        " and reports \"" + HandlerMessageFor(*failure, false, "", number).lines.front() +
                        "\"; the turn ends there and LAST_MSG is kept, so no message below " + number +
                        " is examined under this file until the text is mended"});
}

}  // namespace tarvex
