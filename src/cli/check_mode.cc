// The configuration check: the run's own readers over an overlay of the
// file system, and the text that shows what they read.
#include "cli/check_mode.h"

#include <optional>
#include <vector>

#include "config/bad_words.h"
#include "config/config_loader.h"
#include "config/config_warnings.h"
#include "config/host_params.h"
#include "files/files.h"
#include "index/index_file.h"
#include "platform/overlay_file_system.h"
#include "rules/number_format.h"
#include "rules/report_text.h"
#include "rules/run_error.h"
#include "rules/text_rules.h"
#include "run/command_line.h"
#include "run/error_message.h"

namespace tarvex {
namespace {

constexpr size_t kShortestSafeWord = 4;
// What the run's error handler would write for `e`, in quotes, or the
// error's number and standard message for the generic line, whose message
// number a check cannot know.
std::string Reason(const RunError& e, const std::string* config_entry = nullptr) {
  const HandlerMessage message =
      HandlerMessageFor(e, config_entry != nullptr, config_entry != nullptr ? *config_entry : "", "");
  if (message.generic) return "error " + std::to_string(e.number) + " (" + StandardMessage(e.number) + ")";
  return "\"" + message.lines.front() + "\"";
}

std::string AddressText(const std::string& address, bool exact, const std::string& side) {
  const std::string shown = PadRight(Shown(address), 14);
  if (address.empty()) {
    return shown + (exact ? "exact mark, but an empty address accepts every " : "accepts every ") + side;
  }
  if (exact) return shown + "exact: the " + side + " must be " + address;
  return shown + "the " + side + " must contain it";
}

// A configuration file's lines as the loader reports them.
class LineCollector : public LoadObserver {
 public:
  void OnLine(const std::string& line, bool in_header, LineUse use) override {
    lines.push_back({line, in_header, use});
  }
  std::vector<SeenLine> lines;
};

class Check {
 public:
  explicit Check(FileSystem& fs) : overlay_(fs), files_(overlay_) {}

  int Run(const std::string& command_tail, ConsoleSink& sink) {
    HostParameters();
    const std::vector<std::string> list = ConfigFileList(command_tail);
    if (list.empty()) out_ += "\nThe command tail chooses no configuration file: a run goes straight to its end.\n";
    for (const std::string& name : list) ConfigFile(params_.program_directory + name);
    BadWords();
    Warnings();
    if (errors_ == 0) {
      out_ += "\nA run would read every file without error.\n";
    } else {
      out_ += "\nA run would meet " + Plural(errors_, "error", "errors") + " (the lines marked \"error:\").\n";
    }
    sink.Write(out_);
    return errors_ == 0 ? 0 : 1;
  }

 private:
  void Error(const std::string& text) {
    out_ += "  error: " + text + "\n";
    ++errors_;
  }

  void Warn(const std::string& where, const std::string& line, const std::string& text) {
    warnings_.push_back("  " + where + ": " + Escaped(line) + "\n    " + text + "\n");
  }

  void HostParameters() {
    out_ += "Host parameters from PARMS.BB\n";
    try {
      ReadHostParams(files_.OpenForReading(kMainChannel, "PARMS.BB"), params_);
      files_.CloseAll();
      ParmsLines();
    } catch (const RunError& e) {
      files_.CloseAll();
      Error("PARMS.BB cannot be read: a run reports " + Reason(e) + " and goes on with empty host parameters");
    }
    out_ += "  BB_SIGN      " + Shown(params_.operator_call) + (params_.operator_call.empty() ? "  empty" : "") +
            "\n";
    out_ += "  MSG_FILE     " + Shown(params_.index_path) + "  " + IndexNote() + "\n";
    out_ += "  MSG_DIR      " + Shown(params_.text_directory) + DirectoryNote(params_.text_directory) + "\n";
    out_ += "  ;TARVEX_DIR  " + Shown(params_.program_directory) + DirectoryNote(params_.program_directory) + "\n";
    SeparatorWarning("MSG_DIR", params_.text_directory, "BB1234.MSG");
    SeparatorWarning(";TARVEX_DIR", params_.program_directory, "hold.001");
    TextDirectoryWarning();
  }

  // Lines of PARMS.BB that a run passes over although they look meant.
  void ParmsLines() {
    TextReader& reader = files_.OpenForReading(kMainChannel, "PARMS.BB");
    size_t counted = 0;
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

  // True when `path` is not there to be read (the run would create it).
  bool IsMissing(const std::string& path) {
    bool missing = false;
    try {
      files_.OpenForReading(kMainChannel, path);
    } catch (const RunError& e) {
      missing = e.number == kFileNotFound;
    }
    files_.CloseAll();
    return missing;
  }

  std::string IndexNote() {
    const std::string& path = params_.index_path;
    const bool missing = IsMissing(path);
    std::string note;
    try {
      IndexFile index(files_, path);
      const uint64_t count = index.RecordCount();
      if (missing) {
        note = "missing: a run creates it empty and examines no message";
      } else {
        note = Plural(count, "record", "records");
        if (index.IsReadOnly()) note += "; it may only be read, so holding a message fails (error 75)";
      }
    } catch (const RunError& e) {
      note = "cannot be opened";
      files_.CloseAll();
      Error("the message index cannot be opened: the scan of every configuration file ends with " + Reason(e));
    }
    files_.CloseAll();
    return note;
  }

  static std::string DirectoryNote(const std::string& dir) { return dir.empty() ? "  the current directory" : ""; }

  void SeparatorWarning(const std::string& key, const std::string& dir, const std::string& example) {
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return;
    Warn("PARMS.BB", dir,
         key + " does not end with \"/\" or \"\\\": names are joined to it directly, as in " + Shown(dir + example));
  }

  void TextDirectoryWarning() {
    if (params_.text_directory.empty()) return;
    const std::string text = files_.FoundPath(params_.text_directory + "BB1.MSG");
    FileInfo info;
    if (overlay_.Stat(DirectoryOf(text), &info) == 0 && info.is_directory) return;
    Warn("PARMS.BB", params_.text_directory,
         "MSG_DIR names no directory: the text search of the first message that reaches a search block fails "
         "with \"Can't find the path to ...\"");
  }

  void ConfigFile(const std::string& entry) {
    out_ += "\nConfiguration file " + entry + "\n";
    TextReader* reader = nullptr;
    try {
      reader = &files_.OpenForReading(kMainChannel, entry);
    } catch (const RunError& e) {
      files_.CloseAll();
      Error("not read: a run reports " + Reason(e, &entry) + " and goes on with the next file");
      return;
    }
    LineCollector collector;
    std::optional<ConfigCriteria> criteria;
    BadConfiguration bad;
    std::vector<std::string> unread;
    bool failed = false;
    try {
      criteria = LoadConfigFile(*reader, &collector, &bad);
      while (criteria && !reader->AtEnd()) unread.push_back(reader->ReadLine());
    } catch (const RunError& e) {
      failed = true;
      const bool empty = collector.lines.empty() && e.number == kInputPastEnd;
      Error(std::string(empty ? "the file is empty" : "not read to its end") + ": a run reports " + Reason(e) +
            " and goes on with the next file");
    }
    files_.CloseAll();
    for (const LineWarning& w : ConfigLineWarnings(collector.lines, unread)) {
      Warn(entry + " line " + std::to_string(w.line_number), w.line, w.text);
    }
    if (criteria) {
      Criteria(*criteria);
    } else if (!failed) {
      Error("bad configuration file: " + bad.Reason() + ". A run reports \"" + BadConfigurationLines(entry).front() +
            "\" and processes no later file");
    }
  }

  void Criteria(const ConfigCriteria& c) {
    out_ += "  LAST_MSG     " + Trim(ValueText(c.last_checked)) + "\n";
    out_ += "  LEFT_ADDR    " + AddressText(c.left_address, c.left_exact, "to-call") + "\n";
    out_ += "  RIGHT_ADDR   " + AddressText(c.right_address, c.right_exact, "at-BBS") + "\n";
    if (c.blocks.empty()) out_ += "  no search block: nothing is held\n";
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      out_ += "  search " + std::to_string(i + 1) + "\n";
      Entries("LOOK_ONE", c.blocks[i].look_one, true);
      Entries("LOOK_TWO", c.blocks[i].look_two, true);
      Entries("ACCEPT_CALL", c.blocks[i].accept_call, false);
    }
  }

  void Entries(const std::string& key, const std::vector<std::string>& entries, bool subjects) {
    const std::string lead = "    " + PadRight(key, 13);
    if (entries.empty()) out_ += lead + "none\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string line = (i == 0 ? lead : std::string(lead.size(), ' ')) + std::to_string(i + 1) + " " +
                         Shown(entries[i]);
      if (i >= kTestedEntries) {
        line += "  never tested: only entries 1 to 5 are";
      } else if (i == 0 && subjects && entries[i] == "*") {
        line += "  wildcard: every title matches";
      }
      out_ += line + "\n";
    }
  }

  void BadWords() {
    const std::string path = params_.program_directory + "BADWORD.LST";
    out_ += "\nBad-word list " + path + "\n";
    const bool missing = IsMissing(path);
    std::vector<std::string> words;
    try {
      words = LoadBadWordList(files_, params_.program_directory);
    } catch (const RunError& e) {
      files_.CloseAll();
      const std::string hint = e.number == kInputPastEnd ? " (its last line holds only blanks)" : "";
      Error("cannot be read" + hint + ": a run reports " + Reason(e) + " in the turn of every configuration file");
      return;
    }
    if (missing) {
      out_ += "  missing: a run creates it empty, and no message is held for its text\n";
      return;
    }
    if (words.empty()) out_ += "  no entry: no message is held for its text\n";
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string& w = words[i];
      out_ += "  " + PadRight(std::to_string(i + 1), 3) + Shown(w) + (w.empty() ? "  empty: matches nothing" : "") +
              "\n";
      if (!w.empty() && w.size() < kShortestSafeWord) {
        Warn(path + " entry " + std::to_string(i + 1), w,
             "has fewer than four characters: it is found inside longer words as well");
      }
    }
    NeverReadWords(path, words.size());
  }

  // Entries after the 50th, which a run never reads.
  void NeverReadWords(const std::string& path, size_t read) {
    if (read < kMaxBadWords) return;
    std::vector<std::string> rest;
    try {
      TextReader& reader = files_.OpenForReading(kMainChannel, path);
      for (size_t i = 0; i < kMaxBadWords; ++i) reader.ReadItem();
      while (!reader.AtEnd()) rest.push_back(reader.ReadItem());
    } catch (const RunError&) {
      // What could be read of them is shown.
    }
    files_.CloseAll();
    if (rest.empty()) return;
    std::string line = "  never read (only the first 50 entries are):";
    for (const std::string& w : rest) line += " " + Shown(w);
    out_ += line + "\n";
  }

  void Warnings() {
    if (warnings_.empty()) {
      out_ += "\nNo warnings.\n";
      return;
    }
    out_ += "\nWarnings\n";
    for (const std::string& w : warnings_) out_ += w;
  }

  OverlayFileSystem overlay_;
  Files files_;
  HostParams params_;
  std::string out_;
  std::vector<std::string> warnings_;
  size_t errors_ = 0;
};

}  // namespace

int RunCheck(Platform& platform, const std::string& command_tail, const Options& options) {
  (void)options;
  return Check(platform.fs).Run(command_tail, platform.console);
}

}  // namespace tarvex
