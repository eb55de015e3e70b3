// The dry run: the real sequence over an overlay of the file system, a
// recorder of what each configuration file's turn did, and the text and the
// JSON document that show it.
#include "cli/dry_run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "cli/json.h"
#include "cli/kept_console.h"
#include "hold/report_file.h"
#include "platform/overlay_file_system.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "run/sequence.h"

namespace tarvex {
namespace {

// Caps the bad-word column of WordTable, so that one very long word does not push the counts of
// the others far to the right.
constexpr size_t kWidestWordColumn = 30;

// The hits of one search block. A message counts once in `held` but in each of the other three
// that matched it, so these need not add up to `held`: a message that matched LOOK_ONE and a bad
// word adds 1 to `look_one`, 1 to `word` and 1 to `held`.
struct BlockHits {
  int look_one = 0;
  int look_two = 0;
  int word = 0;
  int held = 0;
};

// `example` means something only while `held` is above 0; both outputs test the count before they
// show it.
struct WordHits {
  int held = 0;
  std::string example;  // the message number text of the first message held by the word
};

// What one configuration file's turn did.
struct Turn {
  std::string path;
  // Stays false when the turn ends before OnLoaded; the vectors below are then empty and the text
  // shows the summary line alone.
  bool loaded = false;
  std::vector<BlockHits> blocks;
  std::vector<std::string> words;
  // Runs parallel to `words`: the same index is the same entry of the list.
  std::vector<WordHits> word_hits;
  // `entries`, `shown_entries` and `held` each grow by one in OnHeld, so an index names the same
  // message in all three; TurnJson pairs `held[i]` with `entries[i]` on that ground.
  std::vector<std::vector<std::string>> entries;  // report entry lines, as HOLD.OUT gets them
  // The same with the title and the sender escaped, for a terminal: a
  // poster's bytes 7Fh and 80h-9Fh (9Bh opens a control sequence) are
  // never written raw on the sysop's screen.
  std::vector<std::vector<std::string>> shown_entries;
  struct Held {
    std::string message;
    size_t block;  // from 1
    std::optional<std::string> look_one;  // the entries that matched
    std::optional<std::string> look_two;
    std::optional<size_t> word;  // from 1, in the bad-word list
  };
  std::vector<Held> held;
  // The messages the walk passed over as held already, and of them those
  // that an earlier turn of this dry run held.
  int held_already = 0;
  int held_already_in_this_run = 0;
  std::optional<float> new_last_checked;          // set once rewritten
  // Changed or removed since the turn read it: not rewritten (a run at work
  // meanwhile would have left it as the sysop saved it too).
  bool changed_since_read = false;
};

// Gathers what the sequence reports, one Turn per configuration file. The callbacks for a turn
// write to `turns_.back()`, so OnTurn must come before them, and OnLoaded must come before OnHeld,
// which indexes vectors that OnLoaded sizes. Errors and notes are kept for the run as a whole, not
// per turn.
class Recorder : public RunObserver {
 public:
  void OnTurn(const std::string& path) override {
    turns_.emplace_back();
    turns_.back().path = path;
  }

  void OnLoaded(const ConfigCriteria& criteria, const std::vector<std::string>& words) override {
    Turn& t = turns_.back();
    t.loaded = true;
    // Sized up front, so that OnHeld can index by block without growing anything and a block that
    // held nothing still gets its row of zeros.
    t.blocks.resize(criteria.blocks.size());
    t.words = words;
    t.word_hits.resize(words.size());
  }

  void OnHeld(const HeldMessage& held) override {
    Turn& t = turns_.back();
    // Kept across turns and by index record: a later turn that passes over this record can then
    // tell a hold of this dry run from one that was there before it.
    held_records_.insert(held.record);
    BlockHits& hits = t.blocks[held.block_index];
    ++hits.held;
    if (!held.entry.look_one_match.empty()) ++hits.look_one;
    if (!held.entry.look_two_match.empty()) ++hits.look_two;
    if (held.word_index) {
      ++hits.word;
      WordHits& word = t.word_hits[*held.word_index];
      // The test sees the count as it was before this hold, so only the first message held by the
      // word becomes its example.
      if (word.held++ == 0) word.example = held.entry.message_number_text;
    }
    t.entries.push_back(ReportEntryLines(held.entry));
    // Works on a copy: `entries` keeps the raw bytes for the JSON document, while the copy with
    // escapes serves the text.
    ReportEntry shown = held.entry;
    shown.title = Escaped(shown.title);
    shown.sender = Escaped(shown.sender);
    t.shown_entries.push_back(ReportEntryLines(shown));
    // An empty match means that the list did not match; it becomes no value here and null in the
    // JSON document.
    auto optional = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
    // Block and word come as indexes from 0 and are stored as numbers from 1, as the tables show
    // them: block index 0 is search 1.
    t.held.push_back({held.entry.message_number_text, held.block_index + 1, optional(held.entry.look_one_match),
                      optional(held.entry.look_two_match),
                      held.word_index ? std::optional<size_t>(*held.word_index + 1) : std::nullopt});
  }

  void OnPassedOverAsHeld(uint64_t record) override {
    Turn& t = turns_.back();
    ++t.held_already;
    // A part of `held_already`, not a count beside it: such a message is counted in both.
    if (held_records_.count(record) != 0) ++t.held_already_in_this_run;
  }

  void OnRewritten(float new_last_checked) override { turns_.back().new_last_checked = new_last_checked; }
  void OnLeftAsItStands(const std::string&) override { turns_.back().changed_since_read = true; }
  // One line here is enough to make RunDryRun return 1; a line given to OnNote does not change the
  // status.
  void OnError(const RunError&, const std::string& line) override { errors_.push_back(line); }
  void OnBadConfiguration(const std::string& line) override { errors_.push_back(line); }
  void OnNote(const std::string& line) override { notes_.push_back(line); }

  const std::vector<Turn>& turns() const { return turns_; }
  // The lines the run wrote on standard error, one per error.
  const std::vector<std::string>& errors() const { return errors_; }
  // The notes it wrote there on a run that does nothing useful.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::vector<Turn> turns_;
  std::vector<std::string> errors_;
  std::vector<std::string> notes_;
  std::set<uint64_t> held_records_;  // by every turn so far
};

std::string Count(int n) { return std::to_string(n); }

// The cases are tried in order. A loaded turn that was neither rewritten nor left as it stands
// must have stopped before that step, which is what the last case reports.
std::string Summary(const Turn& t) {
  if (!t.loaded) return t.path + ": not read (the console lines above say why); it would not be rewritten\n";
  const size_t n = t.entries.size();
  std::string line = t.path + ": " + std::to_string(n) + (n == 1 ? " message" : " messages") + " would be held";
  if (t.new_last_checked) {
    line += "; it would be rewritten with LAST_MSG " + Trim(ValueText(*t.new_last_checked));
  } else if (t.changed_since_read) {
    line +=
        "; it changed on disk while the dry run was at work, so it would not be rewritten (the figures are "
        "those of the file as it was read)";
  } else {
    line += "; its turn ends early (the console lines above say why) and it would not be rewritten";
  }
  return line + "\n";
}

std::string EntryLines(const Turn& t) {
  if (t.entries.empty()) return {};
  std::string out = "  Report entries that would be appended to HOLD.OUT:\n";
  for (const std::vector<std::string>& entry : t.shown_entries) {
    // An empty report line gets the bar alone, with no blank left at the end of the line.
    for (const std::string& line : entry) out += (line.empty() ? "  |" : "  | " + line) + "\n";
  }
  return out;
}

// " (2 of them held earlier in this dry run)", or nothing.
std::string HeldInThisRun(const Turn& t) {
  if (t.held_already_in_this_run == 0) return {};
  return " (" + Count(t.held_already_in_this_run) + " of them held earlier in this dry run)";
}

// Below the blocks, the messages no block was tried on because they are
// held already: rules tried again with --since on messages they held once
// would otherwise seem to match nothing.
std::string BlockTable(const Turn& t) {
  if (t.blocks.empty()) {
    return "  No search block: nothing can be held" +
           (t.held_already > 0 ? "; " + Plural(static_cast<size_t>(t.held_already), "message", "messages") +
                                     " passed over, held already" + HeldInThisRun(t)
                               : std::string()) +
           ".\n";
  }
  std::string out = "  Held by       LOOK_ONE  LOOK_TWO  bad word  in all\n";
  for (size_t i = 0; i < t.blocks.size(); ++i) {
    const BlockHits& h = t.blocks[i];
    // The widths put each count under the end of its heading: 2 + 12 + 10 = 24 is where LOOK_ONE
    // ends, and the next columns end at 34, 44 and 52.
    out += "  " + PadRight("search " + std::to_string(i + 1), 12) + PadLeft(Count(h.look_one), 10) +
           PadLeft(Count(h.look_two), 10) + PadLeft(Count(h.word), 10) + PadLeft(Count(h.held), 8) + "\n";
  }
  // 38 is the four count columns together (10 + 10 + 10 + 8), so this figure stands under "in
  // all".
  return out + "  " + PadRight("held already", 12) + PadLeft(Count(t.held_already), 38) + HeldInThisRun(t) + "\n";
}

std::string WordTable(const Turn& t) {
  // Starts at the length of the heading "bad word". With longest words of 5, 12 and 45 characters
  // the width becomes 8, 12 and 30.
  size_t width = 8;
  bool any = false;
  for (const std::string& w : t.words) {
    if (w.empty()) continue;
    any = true;
    width = std::max(width, std::min(w.size(), kWidestWordColumn));
  }
  if (!any) return "  No bad word to search for.\n";
  std::string out = "    # " + PadRight("bad word", width + 1) + "  held  example\n";
  for (size_t i = 0; i < t.words.size(); ++i) {
    if (t.words[i].empty()) continue;
    const WordHits& h = t.word_hits[i];
    // The number is the place in the whole list, skipped empty entries included: with an empty
    // second entry the rows read 1, 3, 4.
    out += "  " + PadLeft(std::to_string(i + 1), 3) + " " + PadRight(t.words[i], width + 1) +
           PadLeft(Count(h.held), 6) + (h.held > 0 ? "  Msg.# " + h.example : "") + "\n";
  }
  return out;
}

const char* ChangeWord(OverlayFileSystem::Change::Kind kind) {
  return kind == OverlayFileSystem::Change::kCreated   ? "create"
         : kind == OverlayFileSystem::Change::kWritten ? "write"
                                                       : "remove";
}

std::string ChangeList(const OverlayFileSystem& overlay) {
  const std::vector<OverlayFileSystem::Change> changes = overlay.Changes();
  if (changes.empty()) return "A real run would change no file.\n";
  std::string out = "A real run would change these files:\n";
  for (const OverlayFileSystem::Change& c : changes) {
    // Seven is the longest change word, six letters, and one blank.
    out += "  " + PadRight(ChangeWord(c.kind), 7) + c.path + "\n";
  }
  return out;
}

std::string ErrorsText(const std::vector<std::string>& errors) {
  if (errors.empty()) return {};
  std::string out =
      "\nThe run shown meets " + Plural(errors.size(), "error", "errors") + " (so the dry run exits with 1):\n";
  // Adds no line end, so each line kept by the recorder has to bring its own; the same holds for
  // NotesText.
  for (const std::string& e : errors) out += "  " + e;
  return out;
}

std::string NotesText(const std::vector<std::string>& notes) {
  if (notes.empty()) return {};
  std::string out = "\nThe run shown does little that is useful; it says why on standard error:\n";
  for (const std::string& n : notes) out += "  " + n;
  return out;
}

std::string DryRunText(const Recorder& recorder, const OverlayFileSystem& overlay, std::optional<uint16_t> since) {
  std::string out = "\nDry run: no file was written, created or deleted.\n";
  if (since) {
    out += "Each configuration file was examined as if its LAST_MSG were " + std::to_string(*since) +
           " (--since): each walk went from the newest message back to the first one not above it.\n";
  }
  for (const Turn& t : recorder.turns()) {
    out += "\n" + Summary(t);
    if (!t.loaded) continue;
    out += EntryLines(t) + BlockTable(t) + WordTable(t);
  }
  return out + ErrorsText(recorder.errors()) + NotesText(recorder.notes()) + "\n" + ChangeList(overlay);
}

// Writes every key for an unloaded turn as well, with empty arrays and zero counts, so that a
// reader finds the same shape for each file. The strings are the recorded ones, not those escaped
// for the terminal.
void TurnJson(JsonWriter& json, const Turn& t) {
  json.BeginObject().Key("file").String(t.path).Key("read").Bool(t.loaded).Key("new_LAST_MSG");
  t.new_last_checked ? json.Number(*t.new_last_checked) : json.Null();
  json.Key("changed_since_read").Bool(t.changed_since_read);
  json.Key("held_already").Int(t.held_already).Key("held_already_in_this_run").Int(t.held_already_in_this_run);
  json.Key("held").BeginArray();
  for (size_t i = 0; i < t.held.size(); ++i) {
    const Turn::Held& h = t.held[i];
    json.BeginObject().Key("message").String(h.message).Key("search_block").Int(static_cast<int64_t>(h.block));
    json.Key("LOOK_ONE");
    h.look_one ? json.String(*h.look_one) : json.Null();
    json.Key("LOOK_TWO");
    h.look_two ? json.String(*h.look_two) : json.Null();
    // In a held message this is the word's number in the list, from 1; under "search_blocks" the
    // same key is a count of hits.
    json.Key("bad_word");
    h.word ? json.Int(static_cast<int64_t>(*h.word)) : json.Null();
    json.Key("report_entry").Strings(t.entries[i]).EndObject();
  }
  json.EndArray().Key("search_blocks").BeginArray();
  for (const BlockHits& b : t.blocks) {
    json.BeginObject().Key("LOOK_ONE").Int(b.look_one).Key("LOOK_TWO").Int(b.look_two).Key("bad_word").Int(b.word);
    json.Key("held").Int(b.held).EndObject();
  }
  json.EndArray().Key("bad_words").BeginArray();
  // Empty entries are listed too, unlike in WordTable, so that number n of a held message's
  // "bad_word" is element n - 1 of this array.
  for (size_t i = 0; i < t.words.size(); ++i) {
    json.BeginObject().Key("word").String(t.words[i]).Key("held").Int(t.word_hits[i].held).Key("example");
    t.word_hits[i].held > 0 ? json.String(t.word_hits[i].example) : json.Null();
    json.EndObject();
  }
  json.EndArray().EndObject();
}

std::string DryRunJson(int status, const std::string& console, const Recorder& recorder,
                       const OverlayFileSystem& overlay, std::optional<uint16_t> since) {
  JsonWriter json;
  json.BeginObject().Key("status").Int(status).Key("since");
  since ? json.Int(*since) : json.Null();
  json.Key("console").String(console);
  json.Key("errors").Strings(recorder.errors());
  json.Key("notes").Strings(recorder.notes());
  json.Key("configuration_files").BeginArray();
  for (const Turn& t : recorder.turns()) TurnJson(json, t);
  json.EndArray().Key("changes").BeginArray();
  for (const OverlayFileSystem::Change& c : overlay.Changes()) {
    json.BeginObject().Key("change").String(ChangeWord(c.kind)).Key("file").String(c.path).EndObject();
  }
  json.EndArray().EndObject();
  return json.Text();
}

}  // namespace

// Runs the real sequence on a platform whose file system is the overlay, with the recorder
// listening, and writes the result only once the sequence has returned, when the turns and the
// overlay's changes are complete.
int RunDryRun(Platform& platform, const std::string& command_tail, const Options& options) {
  OverlayFileSystem overlay(platform.fs);
  KeptConsole kept(platform.console);
  // With --json the run's console lines are kept back and become the "console" value, so that the
  // output is one document; otherwise they go straight to the real console, ahead of the report.
  Platform dry{overlay, platform.clock, options.json ? static_cast<ConsoleSink&>(kept) : platform.console};
  Recorder recorder;
  const RunSettings& settings = options.settings;
  const int run_status = RunSequence(dry, command_tail, settings, &recorder);
  // A recorded error line overrides the sequence's own status: a run that returns 0 after one
  // error line still gives 1 here.
  const int status = recorder.errors().empty() ? run_status : 1;
  // Goes to the real console rather than `dry.console`, which with --json is the one that keeps
  // its lines back.
  platform.console.Write(options.json ? DryRunJson(status, kept.kept, recorder, overlay, settings.examined_since)
                                      : DryRunText(recorder, overlay, settings.examined_since));
  return status;
}

}  // namespace tarvex
