#include "run/sequence.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "config/bad_words.h"
#include "config/config_loader.h"
#include "config/config_rewrite.h"
#include "config/config_warnings.h"
#include "config/host_params.h"
#include "files/files.h"
#include "hold/report_file.h"
#include "rules/date_time.h"
#include "rules/number_format.h"
#include "rules/run_error.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "run/command_line.h"
#include "run/console.h"
#include "run/error_message.h"
#include "run/failure_lines.h"
#include "run/run_state.h"
#include "scan/scan_loop.h"

namespace tarvex {
namespace {

class Sequence {
 public:
  Sequence(Platform& platform, const RunSettings& settings, RunObserver* observer)
      : platform_(platform), observer_(observer), files_(platform.fs), console_(platform.console), state_(settings) {}

  int Run(const std::string& command_tail) {
    const int status = Turns(command_tail);
    // However the run ends: a failure that came again has its one line
    // already, and its count now.
    for (const std::string& line : failure_lines_.Repeats()) platform_.console.WriteError(line);
    return status;
  }

 private:
  int Turns(const std::string& command_tail) {
    if (!Guarded([&] { StartUp(command_tail); })) return 1;
    while (true) {
      std::optional<int> status;
      const bool handled = Guarded([&] {
        files_.CloseAll();  // each configuration file starts with every file closed
        if (state_.current_config == state_.config_files.size()) {
          Finish();
          status = 0;
        } else if (!ConfigTurn()) {
          BadConfigurationExit();
          status = 0;
        }
      });
      if (!handled) return 1;
      if (status) return *status;
    }
  }

  // Runs `step`; a run-time error goes to the handler. Memory that runs out
  // is a run-time error like any other. False when the handler failed.
  template <typename Step>
  bool Guarded(Step&& step) {
    try {
      step();
      return true;
    } catch (const RunError& e) {
      return Handle(e);
    } catch (const std::length_error&) {
      return Handle(RunError(kOutOfStringSpace));
    } catch (const std::bad_alloc&) {
      return Handle(RunError(kOutOfMemory));
    }
  }

  void StartUp(const std::string& command_tail) {
    // The console is asked where the cursor stands; the bottom row is
    // reported as row 24, and the cursor goes back to row 25 at the end.
    state_.recorded_row = console_.row() == Console::kTextRows ? Console::kRows : console_.row();
    state_.recorded_column = console_.column();
    state_.config_files = ConfigFileList(command_tail);
    TextReader& reader = files_.OpenForReading(kMainChannel, "PARMS.BB");
    ReadHostParams(reader, state_.params);
    files_.CloseAll();
    state_.current_config = 0;
  }

  // False when the configuration file is bad.
  bool ConfigTurn() {
    std::string& entry = state_.config_files[state_.current_config];
    ++state_.current_config;
    entry = state_.params.program_directory + entry;
    if (observer_ != nullptr) observer_->OnTurn(entry);
    console_.MoveTo(Console::kTextRows, 1);
    console_.Write(StartLine(state_.version, entry));

    state_.config_open = true;
    TextReader& reader = files_.OpenForReading(kMainChannel, entry);
    state_.config_open = false;
    // The bytes the criteria come from, taken before the reader reads them:
    // an edit saved from here on shows at the rewrite, which then leaves the
    // file as saved.
    const std::string loaded = files_.ReadWhole(kMainChannel);
    LineRecorder seen;
    std::optional<ConfigCriteria> criteria = LoadConfigFile(reader, &seen, &bad_configuration_);
    if (!criteria) return false;
    // The lines after END_SEARCH are read only for a file without a search
    // block: they may be the blocks its sysop meant.
    const bool holds_nothing_by_mistake =
        criteria->blocks.empty() &&
        HoldsNothingByMistake(*criteria, ReviewConfigLines(seen.lines, LinesAfterTheReading(reader)));
    const float file_last_checked = criteria->last_checked;
    if (state_.settings.examined_since) criteria->last_checked = *state_.settings.examined_since;
    files_.CloseAll();

    const std::vector<std::string> words = LoadBadWordList(files_, state_.params.program_directory);
    if (observer_ != nullptr) observer_->OnLoaded(*criteria, words);
    CheckReportFile(files_, state_.report_file, state_.params.operator_call);
    const ScanInput input{state_.params.index_path, state_.params.text_directory, state_.report_file,
                          state_.params.operator_call, *criteria, words, state_.settings};
    scan_start_ = TextCounts{state_.tally.texts_looked_for, state_.tally.texts_created};
    ScanIndex(files_, platform_.clock, input, state_.tally, observer_);
    NoteWhatTheScanFoundMissing();
    // A run that found no examinable record (an index empty, missing or
    // mistyped) has learnt nothing about where the file stands: it keeps its
    // own number rather than start again from 0 and hold old messages anew.
    const float last_checked =
        state_.tally.new_last_checked_taken ? state_.tally.new_last_checked : criteria->last_checked;
    const RewriteOutcome outcome = RewriteConfigFile(files_, entry, state_.params.program_directory, *criteria,
                                                     last_checked, state_.version, loaded);
    if (outcome == RewriteOutcome::kChangedSinceLoaded || outcome == RewriteOutcome::kRemovedSinceLoaded) {
      LeftAsItStands(entry, outcome);
      return true;
    }
    if (observer_ != nullptr) observer_->OnRewritten(last_checked);
    if (holds_nothing_by_mistake) {
      NoteHoldingNothingByMistake(entry, file_last_checked, last_checked,
                                  outcome == RewriteOutcome::kRewrittenWithBackup);
    }
    return true;
  }

  // A file that holds no message because its search blocks are misspelt
  // (or stand before the header, or after END_SEARCH) says so: a sysop who
  // edits the rules and lets cron run never runs --check. The rewrite has
  // moved LAST_MSG past the messages it examined, and the lines are in the
  // backup now, so the line says both; a later turn of the same file finds
  // none of them, and says nothing. The console and the exit status are
  // the host's and stay as they are.
  void NoteHoldingNothingByMistake(const std::string& entry, float was, float is, bool backup_kept) {
    std::string text = Escaped(files_.FoundPath(entry)) +
                       ": no search block, although lines that look meant are passed over, so it holds no message";
    const bool moved = is != was;
    if (moved) text += "; LAST_MSG went from " + Trim(ValueText(was)) + " to " + Trim(ValueText(is)) + " all the same";
    if (backup_kept) {
      text += std::string(moved ? ", and" : ";") + " the file as it was is kept as " +
              Escaped(files_.FoundPath(BackupPathFor(entry)));
    }
    Note(text + " (see tarvex --check " + Escaped("/" + RightPart(entry, 3) + "/") + ")");
  }

  // A configuration file saved anew (or removed) while its turn was at work
  // stands as the sysop left it; the holds the turn made stay, and the next
  // run passes them over by their odd status. The console is the host's and
  // stays as it is.
  void LeftAsItStands(const std::string& entry, RewriteOutcome outcome) {
    const std::string line =
        "tarvex: " + Escaped(files_.FoundPath(entry)) +
        (outcome == RewriteOutcome::kRemovedSinceLoaded
             ? ": removed since this run read it, so it is not written again\n"
             : ": changed since this run read it, so it is left as saved: not rewritten, and LAST_MSG not moved on, "
               "so that the next run examines the same messages under the rules as saved\n");
    platform_.console.WriteError(line);
    if (observer_ != nullptr) observer_->OnLeftAsItStands(line);
  }

  void Finish() {
    // A clean-up that failed is not tried again: the handler's way back
    // leads here, and the run must end.
    if (!state_.cleanup_failed) {
      state_.cleanup_failed = true;
      CleanUpReport(files_, state_.report_file);
      state_.cleanup_failed = false;
    }
    files_.CloseAll();
    const std::string summary = "SRV>:Tarvex ran at (" + TimeText(platform_.clock.Now()) + ") " +
                                ValueText(state_.tally.held_count) + " Files processed " + Blanks(30);
    console_.MoveTo(Console::kTextRows, 1);
    console_.Write(summary);
    console_.LineEnd();
    console_.MoveTo(state_.recorded_row, state_.recorded_column);
  }

  void BadConfigurationExit() {
    const std::string& entry = state_.config_files[state_.current_config - 1];
    for (const std::string& line : BadConfigurationLines(entry)) {
      console_.Write(line);
      console_.LineEnd();
    }
    const std::string line = "tarvex: " + files_.FoundPath(entry) +
                             ": bad configuration file: " + bad_configuration_.Reason() + "; the run ends here\n";
    platform_.console.WriteError(line);
    if (observer_ != nullptr) observer_->OnBadConfiguration(line);
    try {
      files_.CloseAll();
    } catch (const RunError&) {
      // Only the configuration file is open, for reading: nothing to lose.
    }
    console_.MoveTo(state_.recorded_row, state_.recorded_column);
  }

  // Reports `e`; false when the handler itself failed and the run must stop.
  bool Handle(const RunError& e) {
    try {
      files_.CloseAll();
    } catch (const RunError& inner) {
      WriteFailure(inner, inner.path);
      return false;
    }
    console_.Bell();
    const bool opening_config = state_.config_open;
    state_.config_open = false;
    const std::string entry = state_.current_config == 0 ? "" : state_.config_files[state_.current_config - 1];
    const HandlerMessage message = HandlerMessageFor(e, opening_config, entry, state_.tally.message_number_text);
    for (const std::string& line : message.lines) {
      if (!line.empty()) console_.Write(line);
      console_.LineEnd();
    }
    if (message.generic) state_.tally.held_count = 0;
    const std::string shown = e.path.empty() ? e.path : files_.FoundPath(e.path);
    WriteFailure(e, shown);
    if (observer_ != nullptr) observer_->OnError(e, ErrorLine(e, shown));
    NoteWhatTheScanFoundMissing();
    return true;
  }

  // A run that does nothing useful because a path in PARMS.BB is wrong says
  // so on standard error, once a run, naming the path and the key to check:
  // an index created because MSG_FILE named none, or a scan that found most
  // of the texts it looked for missing (at least 3 and more than half), and
  // created each empty. A host deletes a text now and then, not several of
  // the few a scan looks for. The console and the exit status are the host's and
  // stay as they are.
  void NoteWhatTheScanFoundMissing() {
    if (!scan_start_) return;
    const TextCounts start = *scan_start_;
    scan_start_.reset();
    const ScanTally& t = state_.tally;
    const HostParams& params = state_.params;
    if (t.index_created && !index_noted_) {
      index_noted_ = true;
      Note(Escaped(params.index_path) +
           ": the message index was not found and was created empty, so no message was examined; check MSG_FILE in "
           "PARMS.BB");
    }
    const uint64_t looked_for = t.texts_looked_for - start.looked_for;
    const uint64_t created = t.texts_created - start.created;
    constexpr uint64_t kFewestNoted = 3;
    if (texts_noted_ || created < kFewestNoted || 2 * created <= looked_for) return;
    texts_noted_ = true;
    const std::string& dir = params.text_directory;
    const bool ends_in_separator = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
    Note(std::to_string(created) + " of the " + std::to_string(looked_for) +
         " message texts looked for were missing and were each created empty, such as " +
         Escaped(t.first_created_text) + ": check MSG_DIR in PARMS.BB (" + Shown(dir) +
         (ends_in_separator ? "" : ", which does not end in /") + ")");
  }

  // The line of a file's failure on standard error, unless the file has
  // failed with the same cause before in this run (FailureLines).
  void WriteFailure(const RunError& e, const std::string& shown_path) {
    if (const std::optional<std::string> line = failure_lines_.First(e, shown_path)) {
      platform_.console.WriteError(*line);
    }
  }

  void Note(const std::string& text) {
    const std::string line = "tarvex: " + text + "\n";
    platform_.console.WriteError(line);
    if (observer_ != nullptr) observer_->OnNote(line);
  }

  Platform& platform_;
  RunObserver* observer_;  // null in a real run; the dry run and the explanation watch through it
  Files files_;
  Console console_;
  RunState state_;
  BadConfiguration bad_configuration_;  // of the configuration file loaded last
  // The scan's counts of texts when it began, while it runs.
  struct TextCounts {
    uint64_t looked_for;
    uint64_t created;
  };
  std::optional<TextCounts> scan_start_;
  FailureLines failure_lines_;
  bool index_noted_ = false;
  bool texts_noted_ = false;
};

}  // namespace

int RunSequence(Platform& platform, const std::string& command_tail, const RunSettings& settings,
                RunObserver* observer) {
  return Sequence(platform, settings, observer).Run(command_tail);
}

}  // namespace tarvex
