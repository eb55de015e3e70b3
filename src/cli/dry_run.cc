// The dry run: the real sequence over an overlay of the file system, a
// recorder of what each configuration file's turn did, and its report.
#include "cli/dry_run.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "hold/report_file.h"
#include "platform/overlay_file_system.h"
#include "rules/number_format.h"
#include "rules/report_text.h"
#include "rules/text_rules.h"
#include "run/sequence.h"

namespace tarvex {
namespace {

constexpr size_t kWidestWordColumn = 30;

struct BlockHits {
  int look_one = 0;
  int look_two = 0;
  int word = 0;
  int held = 0;
};

struct WordHits {
  int held = 0;
  std::string example;  // the message number text of the first message held by the word
};

// What one configuration file's turn did.
struct Turn {
  std::string path;
  bool loaded = false;
  std::vector<BlockHits> blocks;
  std::vector<std::string> words;
  std::vector<WordHits> word_hits;
  std::vector<std::vector<std::string>> entries;  // report entry lines
  std::optional<float> new_last_checked;          // set once rewritten
};

class Recorder : public RunObserver {
 public:
  void OnTurn(const std::string& path) override {
    turns_.emplace_back();
    turns_.back().path = path;
  }

  void OnLoaded(const ConfigCriteria& criteria, const std::vector<std::string>& words) override {
    Turn& t = turns_.back();
    t.loaded = true;
    t.blocks.resize(criteria.blocks.size());
    t.words = words;
    t.word_hits.resize(words.size());
  }

  void OnHeld(const HeldMessage& held) override {
    Turn& t = turns_.back();
    BlockHits& hits = t.blocks[held.block_index];
    ++hits.held;
    if (!held.entry.look_one_match.empty()) ++hits.look_one;
    if (!held.entry.look_two_match.empty()) ++hits.look_two;
    if (held.word_index) {
      ++hits.word;
      WordHits& word = t.word_hits[*held.word_index];
      if (word.held++ == 0) word.example = held.entry.message_number_text;
    }
    t.entries.push_back(ReportEntryLines(held.entry));
  }

  void OnRewritten(float new_last_checked) override { turns_.back().new_last_checked = new_last_checked; }
  void OnError(const RunError&, const std::string& line) override { errors_.push_back(line); }
  void OnBadConfiguration(const std::string&, const BadConfiguration& bad) override { errors_.push_back(bad.Reason()); }

  const std::vector<Turn>& turns() const { return turns_; }

 private:
  std::vector<Turn> turns_;
  std::vector<std::string> errors_;
};

std::string Count(int n) { return std::to_string(n); }

std::string Summary(const Turn& t) {
  if (!t.loaded) return t.path + ": not read (the console lines above say why); it would not be rewritten\n";
  const size_t n = t.entries.size();
  std::string line = t.path + ": " + std::to_string(n) + (n == 1 ? " message" : " messages") + " would be held";
  if (t.new_last_checked) {
    line += "; it would be rewritten with LAST_MSG " + Trim(ValueText(*t.new_last_checked));
  } else {
    line += "; its turn ends early (the console lines above say why) and it would not be rewritten";
  }
  return line + "\n";
}

std::string EntryLines(const Turn& t) {
  if (t.entries.empty()) return {};
  std::string out = "  Report entries that would be appended to HOLD.OUT:\n";
  for (const std::vector<std::string>& entry : t.entries) {
    for (const std::string& line : entry) out += (line.empty() ? "  |" : "  | " + line) + "\n";
  }
  return out;
}

std::string BlockTable(const Turn& t) {
  if (t.blocks.empty()) return "  No search block: nothing can be held.\n";
  std::string out = "  Held by       LOOK_ONE  LOOK_TWO  bad word  in all\n";
  for (size_t i = 0; i < t.blocks.size(); ++i) {
    const BlockHits& h = t.blocks[i];
    out += "  " + PadRight("search " + std::to_string(i + 1), 12) + PadLeft(Count(h.look_one), 10) +
           PadLeft(Count(h.look_two), 10) + PadLeft(Count(h.word), 10) + PadLeft(Count(h.held), 8) + "\n";
  }
  return out;
}

std::string WordTable(const Turn& t) {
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
    out += "  " + PadLeft(std::to_string(i + 1), 3) + " " + PadRight(t.words[i], width + 1) +
           PadLeft(Count(h.held), 6) + (h.held > 0 ? "  Msg.# " + h.example : "") + "\n";
  }
  return out;
}

std::string ChangeList(const OverlayFileSystem& overlay) {
  const std::vector<OverlayFileSystem::Change> changes = overlay.Changes();
  if (changes.empty()) return "A real run would change no file.\n";
  std::string out = "A real run would change these files:\n";
  for (const OverlayFileSystem::Change& c : changes) {
    const char* what = c.kind == OverlayFileSystem::Change::kCreated   ? "create "
                       : c.kind == OverlayFileSystem::Change::kWritten ? "write  "
                                                                       : "remove ";
    out += std::string("  ") + what + c.path + "\n";
  }
  return out;
}

std::string Report(const std::vector<Turn>& turns, const OverlayFileSystem& overlay) {
  std::string out = "\nDry run: no file was written, created or deleted.\n";
  for (const Turn& t : turns) {
    out += "\n" + Summary(t);
    if (!t.loaded) continue;
    out += EntryLines(t) + BlockTable(t) + WordTable(t);
  }
  return out + "\n" + ChangeList(overlay);
}

}  // namespace

int RunDryRun(Platform& platform, const std::string& command_tail, const Options& options) {
  (void)options;
  OverlayFileSystem overlay(platform.fs);
  Platform dry{overlay, platform.clock, platform.console};
  Recorder recorder;
  const int status = RunSequence(dry, command_tail, &recorder);
  platform.console.Write(Report(recorder.turns(), overlay));
  return status;
}

}  // namespace tarvex
