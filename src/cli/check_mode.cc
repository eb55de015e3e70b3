// The configuration check: the run's own readers over an overlay of the
// file system and probes of what a run will write gather the facts, which
// check_facts.cc shows.
#include "cli/check_mode.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/check_facts.h"
#include "config/bad_words.h"
#include "config/config_keys.h"
#include "config/config_loader.h"
#include "config/config_rewrite.h"
#include "config/config_warnings.h"
#include "config/host_params.h"
#include "files/files.h"
#include "index/index_file.h"
#include "match/compiled_selection.h"
#include "platform/overlay_file_system.h"
#include "rules/number_format.h"
#include "rules/run_error.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "run/command_line.h"
#include "run/error_message.h"
#include "run/run_state.h"
#include "scan/message_decision.h"
#include "scan/message_text.h"

namespace tarvex {
namespace {

constexpr size_t kShortestSafeWord = 4;
constexpr size_t kNewestTexts = 5;  // message texts looked for
constexpr size_t kLineFeedProbe = 1024 * 1024;  // bytes of a file looked at for bare line feeds
constexpr size_t kLongestQuote = 200;

// The fix for a file of bare line feeds, with the package that brings the
// tool, which a bare system lacks.
std::string CrLfFix(const std::string& path) {
  return "Fix: give it CR LF line ends (unix2dos " + path + ", from the dos2unix package)";
}

// What the run's error handler would write for `e`, in quotes, or the
// error's number and standard message for the generic line, whose message
// number a check cannot know.
std::string Reason(const RunError& e, const std::string* config_entry = nullptr) {
  const HandlerMessage message =
      HandlerMessageFor(e, config_entry != nullptr, config_entry != nullptr ? *config_entry : "", "");
  if (message.generic) return NumberedMessage(e.number);
  return "\"" + message.lines.front() + "\"";
}

bool EndsWithSeparator(const std::string& dir) { return !dir.empty() && (dir.back() == '/' || dir.back() == '\\'); }

// Gathers the facts; the host's files are only read, through
// the overlay, and probed for writing, through the file system below.
class CheckGatherer {
 public:
  explicit CheckGatherer(FileSystem& fs) : below_(fs), overlay_(fs), files_(overlay_) {}

  CheckFacts Run(const std::string& command_tail) {
    facts_.tail = command_tail;
    HostParameters();
    Report();
    const std::vector<std::string> list = ConfigFileList(command_tail);
    TailWarnings(command_tail, list);
    for (const std::string& name : list) ConfigFile(facts_.host.params.program_directory + name);
    TextDirectoryFinding();
    BadWords();
    return std::move(facts_);
  }

 private:
  void Warn(const std::string& where, std::optional<std::string> quote, const std::string& text) {
    facts_.warnings.push_back({where, std::move(quote), text});
  }

  bool Exists(const std::string& formed, FileInfo* info = nullptr) {
    FileInfo local;
    return below_.Stat(files_.FoundPath(formed), info != nullptr ? info : &local) == 0;
  }

  // Empty when the user may write `actual`, else the system's reason.
  std::string WriteRefusal(const std::string& actual) {
    const int err = below_.CheckWritable(actual.empty() ? "." : actual);
    return err == 0 ? "" : std::strerror(err);
  }

  // The file's first bytes, as many as are looked at for line ends.
  std::string FileStart(const std::string& path) {
    std::string bytes(kLineFeedProbe, '\0');
    size_t n = 0;
    try {
      files_.OpenForReading(kMainChannel, path);
      n = files_.ReadAt(kMainChannel, 0, bytes.data(), bytes.size());
    } catch (const RunError&) {
      // Its reading is reported where it is read.
    }
    files_.CloseAll();
    bytes.resize(n);
    return bytes;
  }

  // The first line that ends in a line feed alone, when one does.
  std::optional<std::string> BareLineFeedLine(const std::string& path) {
    const std::string bytes = FileStart(path);
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\n' || (i > 0 && bytes[i - 1] == '\r')) continue;
      const size_t start = bytes.rfind('\r', i) == std::string::npos ? 0 : bytes.rfind('\r', i) + 1;
      return bytes.substr(start, kLongestQuote);
    }
    return std::nullopt;
  }

  // Reported once per file, with the fix.
  bool LineFeedWarning(const std::string& path) {
    const std::optional<std::string> line = BareLineFeedLine(path);
    if (!line) return false;
    const std::string found = files_.FoundPath(path);
    Warn(path, line,
         "its lines end with a line feed alone, which does not end a line: a run reads them as one line. " +
             CrLfFix(found));
    return true;
  }

  void HostParameters() {
    HostFacts& host = facts_.host;
    try {
      ReadHostParams(files_.OpenForReading(kMainChannel, "PARMS.BB"), host.params);
      files_.CloseAll();
      host.read = true;
      ParmsLines();
      LineFeedWarning("PARMS.BB");
    } catch (const RunError& e) {
      files_.CloseAll();
      host.errors.push_back({"PARMS.BB", "PARMS.BB cannot be read: a run reports " + Reason(e) +
                                             " and goes on with empty host parameters"});
    }
    Index();
    SeparatorWarning("MSG_DIR", host.params.text_directory, "BB1234.MSG");
    SeparatorWarning(";TARVEX_DIR", host.params.program_directory, "hold.001");
  }

  // Lines of PARMS.BB that a run passes over although they look meant.
  void ParmsLines() {
    TextReader& reader = files_.OpenForReading(kMainChannel, "PARMS.BB");
    int counted = 0;
    size_t third = 0;
    for (size_t n = 1; !reader.AtEnd(); ++n) {
      const std::string line = reader.ReadLine();
      const std::string trimmed = TrimLeft(line);
      const HostKey* key = HostKeyOf(trimmed);
      const std::string where = "PARMS.BB line " + std::to_string(n);
      if (key != nullptr && counted >= kCountedHostKeyLines) {
        Warn(where, line,
             std::string(key->name) + " is never read: the reading stops after the third of BB_SIGN, MSG_FILE " +
                 "and MSG_DIR (line " + std::to_string(third) + ")");
      } else if (key != nullptr && key->counted) {
        if (++counted == kCountedHostKeyLines) third = n;
      } else if (key == nullptr && !trimmed.empty() && trimmed[0] == '\t') {
        size_t i = 0;
        while (i < trimmed.size() && (trimmed[i] == ' ' || trimmed[i] == '\t')) ++i;
        const HostKey* loose = HostKeyOf(std::string_view(trimmed).substr(i));
        if (loose != nullptr) {
          Warn(where, line,
               std::string(loose->name) + " is indented with a tab: only blanks may stand before a " +
                   "key, so the line is passed over");
        }
      }
    }
    files_.CloseAll();
  }

  void Index() {
    HostFacts& host = facts_.host;
    const std::string& path = host.params.index_path;
    if (!path.empty() && !Exists(path)) {
      host.index_note = "missing";
      host.errors.push_back({path, "the message index is missing: a run creates an empty index and examines nothing"});
      return;
    }
    try {
      IndexFile index(files_, path);
      host.index_records = index.RecordCount();
      host.index_note = Plural(*host.index_records, "record", "records");
      NewestMessages(index);
    } catch (const RunError& e) {
      files_.CloseAll();
      host.index_note = "cannot be opened";
      host.errors.push_back(
          {path, "the message index cannot be opened: the scan of every configuration file ends with " + Reason(e)});
      return;
    }
    files_.CloseAll();
    if (const std::string refusal = WriteRefusal(files_.FoundPath(path)); !refusal.empty()) {
      host.errors.push_back({path, "the message index may not be written (" + refusal +
                                       "): the first hold under each configuration file fails with error 75, which "
                                       "ends the file's turn before its rewrite"});
    }
  }

  // Each record of the index a walk examines, in its order (newest first),
  // until `visit` returns false.
  template <typename Visit>
  void WalkExaminable(IndexFile& index, Visit&& visit) {
    constexpr uint64_t kBlock = 256;
    std::vector<char> block;
    IndexRecord record;
    RecordImage image;
    for (uint64_t top = *facts_.host.index_records; top > 1;) {
      const uint64_t first = top > kBlock ? top - kBlock + 1 : 2;
      const size_t count = static_cast<size_t>(top - first + 1);
      block.resize(count * kRecordSize);
      index.ReadRecords(first, count, block.data());
      for (uint64_t r = top; r >= first; --r) {
        std::copy_n(block.data() + (r - first) * kRecordSize, kRecordSize, image.data());
        DecodeRecordInto(image, &record);
        if (IsExaminedStatus(record.status) && !visit(record)) return;
      }
      top = first - 1;
    }
  }

  // The numbers of the records a walk examines, and the newest of them.
  void NewestMessages(IndexFile& index) {
    WalkExaminable(index, [&](const IndexRecord& record) {
      examinable_.push_back(record.message_number);
      return true;
    });
    const size_t newest = std::min(examinable_.size(), kNewestTexts);
    facts_.host.newest_messages.assign(examinable_.begin(), examinable_.begin() + static_cast<ptrdiff_t>(newest));
  }

  // From the newest examinable message down to the first not above
  // LAST_MSG, as the walk goes.
  Examined ExaminedUnder(const ConfigCriteria& c) const {
    Examined e;
    e.new_last_checked = examinable_.empty() ? c.last_checked : examinable_.front();
    for (const uint16_t number : examinable_) {
      if (!IsNewerThanLastChecked(number, c.last_checked)) break;
      if (e.messages++ == 0) e.first = number;
      e.last = number;
    }
    return e;
  }

  // A run opens the text of each message that reaches the text search for
  // reading and writing, creating a missing one, and the first it cannot
  // open ends the file's turn. Each is opened here as the run opens it, on
  // the overlay, so that a text created under one file is there for the
  // next. A missing text directory is the directory finding's.
  void TextFinding(ConfigFacts& config) {
    const ConfigCriteria& c = *config.criteria;
    if (c.blocks.empty() || !facts_.host.index_records) return;
    CompiledSelection selection(c);
    std::string path;
    std::optional<RunError> failure;
    uint16_t at = 0;
    try {
      IndexFile index(files_, facts_.host.params.index_path);
      WalkExaminable(index, [&](const IndexRecord& record) {
        if (!IsNewerThanLastChecked(record.message_number, c.last_checked)) return false;
        if (!ReachesTextSearch(record, c, selection)) return true;
        FormMessageTextPath(facts_.host.params.text_directory, MessageNumberText(record.message_number), &path);
        try {
          files_.OpenForAppendAndRead(kTextChannel, path);
          files_.Close(kTextChannel);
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
    files_.CloseAll();
    if (!failure || failure->number == kPathNotFound) return;
    const std::string number = MessageNumberText(at);
    const std::string found = files_.FoundPath(path);
    config.errors.push_back(
        {config.path, "the text of message " + number + " (" + found + ") " + TextObstacle(found, *failure) +
                          ": a run meets " + NumberedMessage(failure->number) + " at message " + number +
                          " and reports \"" + HandlerMessageFor(*failure, false, "", number).lines.front() +
                          "\"; the turn ends there and LAST_MSG is kept, so no message below " + number +
                          " is examined under this file until the text is mended"});
  }

  // What stands where a run opens a message text and fails.
  std::string TextObstacle(const std::string& found, const RunError& e) {
    const std::string reason = e.system_error != 0 ? std::strerror(e.system_error) : StandardMessage(e.number);
    FileInfo info;
    if (below_.Stat(found, &info) != 0) {
      return below_.LookUpName(found) == 0 ? "is a symbolic link that leads nowhere, where a run creates a missing text"
                                           : "is missing and may not be created (" + reason + ")";
    }
    if (info.is_directory) return "is a directory";
    if (!info.is_regular) return "is not a regular file";
    return "may not be opened for reading and writing (" + reason + ")";
  }

  void SeparatorWarning(const std::string& key, const std::string& dir, const std::string& example) {
    if (dir.empty() || EndsWithSeparator(dir)) return;
    Warn("PARMS.BB", dir,
         key + " does not end with \"/\" or \"\\\": names are joined to it directly, as in " + Shown(dir + example));
  }

  // How many of the newest messages' texts are found under `dir`.
  size_t TextsUnder(const std::string& dir) {
    size_t found = 0;
    std::string path;
    for (const uint16_t number : facts_.host.newest_messages) {
      FormMessageTextPath(dir, MessageNumberText(number), &path);
      FileInfo info;
      if (Exists(path, &info) && info.is_regular) ++found;
    }
    return found;
  }

  // A directory beside the index or the text directory with its separator
  // that holds the texts, as the fix to name.
  std::optional<std::string> TextDirectoryFix() {
    const HostParams& p = facts_.host.params;
    std::vector<std::string> candidates;
    if (!p.text_directory.empty() && !EndsWithSeparator(p.text_directory)) {
      candidates.push_back(DirectoryOf(files_.FoundPath(p.text_directory + "/x")) + "/");
    }
    const std::string index_dir = DirectoryOf(files_.FoundPath(p.index_path));
    candidates.push_back(index_dir.empty() ? "" : index_dir + "/");
    for (const std::string& dir : candidates) {
      if (UpperCase(dir) != p.text_directory && TextsUnder(dir) > 0) return dir;
    }
    return std::nullopt;
  }

  // Without the texts a run finds no bad word, and holds no message whose
  // text is empty, whatever its title: an error when a run searches texts,
  // a warning when no file of the tail examines a message that could reach
  // one.
  void TextDirectoryFinding() {
    const HostParams& p = facts_.host.params;
    const std::vector<uint16_t>& newest = facts_.host.newest_messages;
    if (newest.empty() || TextsUnder(p.text_directory) > 0) return;
    std::string first;
    FormMessageTextPath(p.text_directory, MessageNumberText(newest.front()), &first);
    FileInfo info;
    const std::string dir = DirectoryOf(files_.FoundPath(first));
    const bool no_directory = below_.Stat(dir.empty() ? "." : dir, &info) != 0 || !info.is_directory;
    std::string text =
        no_directory
            ? "MSG_DIR names no directory: the text search of the first message that reaches a search block fails "
              "with \"Can't find the path to ...\""
            : (newest.size() == 1 ? "the text of the newest message is not under MSG_DIR (as " + Shown(first) + ")"
                                  : "none of the texts of the " + std::to_string(newest.size()) +
                                        " newest messages is under MSG_DIR (the newest as " + Shown(first) + ")") +
                  ": a run creates each text it looks for empty, and holds no message whose text is empty, not even "
                  "for its title";
    const std::optional<std::string> fix = TextDirectoryFix();
    text +=
        fix ? ". Fix: MSG_DIR = " + *fix : ". Fix: set MSG_DIR to the directory of the BBn.MSG files, ending in \"/\"";
    const bool searched = std::any_of(facts_.configs.begin(), facts_.configs.end(), [](const ConfigFacts& c) {
      return c.criteria && !c.criteria->blocks.empty() && c.examined && c.examined->messages > 0;
    });
    if (searched) {
      facts_.host.errors.push_back({"PARMS.BB", text});
    } else {
      Warn("PARMS.BB", p.text_directory, text);
    }
  }

  void Report() {
    ReportFacts& report = facts_.report;
    report.path = "HOLD.OUT";
    const std::string found = files_.FoundPath(report.path);
    FileInfo info;
    report.exists = Exists(report.path, &info);
    if (report.exists && !info.is_regular) {
      // A run takes nothing else as its report, at the end of a link or not.
      report.errors.push_back({report.path,
                               "HOLD.OUT is not a regular file (a directory, a device, a FIFO or a socket): the turn "
                               "of every configuration file ends with error 75 before its scan: a run holds nothing "
                               "and keeps every LAST_MSG"});
      return;
    }
    const std::string refusal = WriteRefusal(report.exists ? found : DirectoryOf(found));
    if (refusal.empty()) return;
    report.errors.push_back(
        {report.path,
         (report.exists ? "HOLD.OUT may not be written (" + refusal + "): "
                        : "HOLD.OUT is missing and the current directory may not be written (" + refusal +
                              "): a run cannot create it, so ") +
             "the turn of every configuration file ends with error 75 before its scan: a run holds nothing and "
             "keeps every LAST_MSG"});
  }

  void TailWarnings(const std::string& tail, const std::vector<std::string>& list) {
    const std::string trimmed = Trim(tail);
    if (!trimmed.empty() && trimmed.back() != '/') {
      Warn("command tail", tail, "does not end with \"/\": a run processes hold.001 alone");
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
               Shown(facts_.host.params.program_directory + list[i]);
    }
    Warn("command tail", tail, "holds blanks between its slashes, which stay in the names: a run takes " + taken);
  }

  // A configuration file's lines as the loader reports them.
  class LineCollector : public LoadObserver {
   public:
    void OnLine(const std::string& line, bool in_header, LineUse use) override {
      lines.push_back({line, in_header, use});
    }
    std::vector<SeenLine> lines;
  };

  void ConfigFile(const std::string& entry) {
    facts_.configs.push_back({entry, std::nullopt, std::nullopt, {}, {}});
    ConfigFacts& config = facts_.configs.back();
    TextReader* reader = nullptr;
    try {
      reader = &files_.OpenForReading(kMainChannel, entry);
    } catch (const RunError& e) {
      files_.CloseAll();
      config.errors.push_back(
          {entry, "not read: a run reports " + Reason(e, &entry) + " and goes on with the next file"});
      return;
    }
    LineCollector collector;
    BadConfiguration bad;
    std::vector<std::string> unread;
    bool failed = false;
    try {
      config.criteria = LoadConfigFile(*reader, &collector, &bad);
      while (config.criteria && !reader->AtEnd()) unread.push_back(reader->ReadLine());
    } catch (const RunError& e) {
      failed = true;
      const bool empty = collector.lines.empty() && e.number == kInputPastEnd;
      config.errors.push_back({entry, std::string(empty ? "the file is empty" : "not read to its end") +
                                          ": a run reports " + Reason(e) + " and goes on with the next file"});
    }
    files_.CloseAll();
    const bool line_feeds = LineFeedWarning(entry);
    std::vector<std::string> rewritten;
    if (config.criteria) rewritten = Rewritten(entry, *config.criteria);
    const std::string backup_name = BackupPathFor(RightPart(entry, 8));
    const ConfigLineReview review =
        ReviewConfigLines(collector.lines, unread, config.criteria ? &rewritten : nullptr, backup_name);
    bool meant_lines = false;
    for (const LineWarning& w : review.warnings) {
      Warn(entry + " line " + std::to_string(w.line_number), w.line, w.text);
      meant_lines = meant_lines || w.passed_over;
    }
    if (review.dropped_comments > 0) {
      config.notes.push_back(
          {entry, "a run drops its " + Plural(review.dropped_comments, "\";\" comment line", "\";\" comment lines") +
                      " for its own, keeping the file as it is now as " + backup_name});
    }
    if (config.criteria) {
      if (facts_.host.index_records) config.examined = ExaminedUnder(*config.criteria);
      NoBlockFinding(config, meant_lines);
      TextFinding(config);
      LastMsgWarning(entry, *config.criteria, collector.lines);
      RewriteProbe(config);
    } else if (!failed) {
      config.errors.push_back({entry, "bad configuration file: " + bad.Reason(!line_feeds) + ". A run reports \"" +
                                          BadConfigurationLines(entry).front() + "\" and processes no later file"});
    }
  }

  std::vector<std::string> Rewritten(const std::string& entry, const ConfigCriteria& c) {
    const std::string text =
        RenderConfigFile(entry, facts_.host.params.program_directory, c, c.last_checked, kVersionText);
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
  void NoBlockFinding(ConfigFacts& config, bool meant_lines) {
    if (!config.criteria->blocks.empty()) return;
    std::string text = "a run holds no message under this file";
    if (config.examined && config.examined->messages > 0) {
      text += ", and rewrites LAST_MSG to " + Trim(ValueText(config.examined->new_last_checked)) + " all the same";
    }
    if (meant_lines) {
      config.errors.push_back(
          {config.path, "no search block, although lines that look meant are passed over (see the warnings): " + text});
    } else {
      Warn(config.path, std::nullopt, "no search block: " + text);
    }
  }

  void LastMsgWarning(const std::string& entry, const ConfigCriteria& c, const std::vector<SeenLine>& lines) {
    const std::vector<uint16_t>& newest = facts_.host.newest_messages;
    if (newest.empty() || c.last_checked <= static_cast<float>(newest.front())) return;
    size_t n = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].use == LineUse::kHeaderKey && HasKey(TrimLeft(lines[i].text), kLastMsgKey)) n = i + 1;
    }
    const std::string value = Trim(ValueText(c.last_checked));
    Warn(entry + " line " + std::to_string(n), n == 0 ? std::string() : lines[n - 1].text,
         "LAST_MSG " + value + " is above the newest message in the index (" + MessageNumberText(newest.front()) +
             "): a run examines no message and rewrites LAST_MSG to " + MessageNumberText(newest.front()) +
             ", so the next run examines the messages after it");
  }

  // A rewrite writes a file beside the configuration file and renames it
  // over it, and so the backup first when it keeps one.
  void RewriteProbe(ConfigFacts& config) {
    const std::string found = files_.FoundPath(config.path);
    std::string refusal = WriteRefusal(found);
    if (refusal.empty()) refusal = WriteRefusal(DirectoryOf(found));
    std::string what = "may not be rewritten";
    const std::string backup = BackupPathFor(found);
    if (refusal.empty() && Exists(backup) && KeepsBackup(config)) {
      refusal = WriteRefusal(backup);
      what = "is kept as " + BackupPathFor(RightPart(config.path, 8)) + " first, which may not be written";
    }
    if (refusal.empty()) return;
    config.errors.push_back({config.path, what + " (" + refusal +
                                              "): a run fails with error 75 at the end of its turn and keeps the old "
                                              "LAST_MSG, so the next run examines the same messages again"});
  }

  bool KeepsBackup(const ConfigFacts& config) {
    std::string bytes;
    try {
      files_.OpenForReading(kMainChannel, config.path);
      bytes = files_.ReadWhole(kMainChannel);
    } catch (const RunError&) {
      // Read a moment ago; a rewrite that cannot read it fails before any backup.
    }
    files_.CloseAll();
    return RewriteKeepsBackup(bytes, config.path, facts_.host.params.program_directory, *config.criteria, kVersionText);
  }

  void BadWords() {
    WordFacts& words = facts_.words;
    words.path = facts_.host.params.program_directory + "BADWORD.LST";
    words.missing = !Exists(words.path);
    try {
      words.words = LoadBadWordList(files_, facts_.host.params.program_directory);
    } catch (const RunError& e) {
      files_.CloseAll();
      const bool appending = std::string_view(e.action) == "cannot append";
      const std::string what = e.number == kInputPastEnd ? "cannot be read (its last line holds only blanks)"
                               : appending
                                   ? "may not be opened for appending (" + std::string(std::strerror(e.system_error)) +
                                         "), as a run opens it before reading it"
                                   : "cannot be read";
      words.errors.push_back(
          {words.path, what + ": a run reports " + Reason(e) + " in the turn of every configuration file"});
      return;
    }
    words.read = true;
    const std::string found = files_.FoundPath(words.path);
    if (const std::string refusal = WriteRefusal(words.missing ? DirectoryOf(found) : found); !refusal.empty()) {
      const std::string what = words.missing ? "is missing and may not be created" : "may not be written";
      words.errors.push_back({words.path, what + " (" + refusal +
                                              "): a run opens it for appending and fails with error 75 in the turn "
                                              "of every configuration file"});
    }
    if (words.missing) return;
    if (!LineFeedError()) LineFeedWarning(words.path);
    for (size_t i = 0; i < words.words.size(); ++i) {
      const std::string& w = words.words[i];
      if (!w.empty() && w.size() < kShortestSafeWord) {
        Warn(words.path + " entry " + std::to_string(i + 1), w,
             "has fewer than four characters: it is found inside longer words as well");
      }
    }
    NeverReadWords();
  }

  // A list of bare line feeds is read as fewer words than it has lines: the
  // words on them are not searched for. True when so.
  bool LineFeedError() {
    WordFacts& words = facts_.words;
    const std::string bytes = FileStart(words.path);
    if (!BareLineFeedLine(words.path)) return false;
    size_t lines = 0;
    for (size_t from = 0; from < bytes.size();) {
      const size_t end = std::min(bytes.find('\n', from), bytes.size());
      if (Trim(bytes.substr(from, end - from)).size() > 0) ++lines;
      from = end + 1;
    }
    if (words.words.size() >= lines) return false;
    words.errors.push_back(
        {words.path, "its lines end with a line feed alone, which does not end an entry: a run reads its " +
                         Plural(lines, "line", "lines") + " as " + Plural(words.words.size(), "word", "words") +
                         ", and a word followed by a line feed alone is never searched for. " +
                         CrLfFix(files_.FoundPath(words.path))});
    return true;
  }

  // Entries after the 50th, which a run never reads.
  void NeverReadWords() {
    WordFacts& words = facts_.words;
    if (words.words.size() < kMaxBadWords) return;
    try {
      TextReader& reader = files_.OpenForReading(kMainChannel, words.path);
      for (size_t i = 0; i < kMaxBadWords; ++i) reader.ReadItem();
      while (!reader.AtEnd()) words.never_read.push_back(reader.ReadItem());
    } catch (const RunError&) {
      // What could be read of them is shown.
    }
    files_.CloseAll();
  }

  FileSystem& below_;
  OverlayFileSystem overlay_;
  Files files_;
  CheckFacts facts_;
  std::vector<uint16_t> examinable_;  // the message numbers a walk examines, newest first
};

}  // namespace

int RunCheck(Platform& platform, const std::string& command_tail, const Options& options) {
  const CheckFacts facts = CheckGatherer(platform.fs).Run(command_tail);
  platform.console.Write(options.json ? CheckJson(facts) : CheckText(facts, options.quiet));
  return facts.Status();
}

}  // namespace tarvex
