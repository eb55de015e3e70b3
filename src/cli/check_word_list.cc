// The configuration check's last part: the finding that takes the host and
// every configuration file together (whether MSG_DIR holds the texts the
// runs search), and BADWORD.LST as a run reads it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check_context.h"
#include "cli/check_mode.h"
#include "config/bad_words.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "scan/message_text.h"

namespace tarvex {
namespace {

constexpr size_t kShortestSafeWord = 4;

// How many of the newest messages' texts are found under `dir`.
size_t TextsUnder(CheckContext& check, const std::string& dir) {
  size_t found = 0;
  std::string path;
  for (const uint16_t number : check.facts.host.newest_messages) {
    FormMessageTextPath(dir, MessageNumberText(number), &path);
    FileInfo info;
    if (check.Exists(path, &info) && info.is_regular) ++found;
  }
  return found;
}

// A directory beside the index or the text directory with its separator
// that holds the texts, as the fix to name.
std::optional<std::string> TextDirectoryFix(CheckContext& check) {
  const HostParams& p = check.facts.host.params;
  std::vector<std::string> candidates;
  if (!p.text_directory.empty() && !EndsWithSeparator(p.text_directory)) {
    candidates.push_back(DirectoryOf(check.files.FoundPath(p.text_directory + "/x")) + "/");
  }
  const std::string index_dir = DirectoryOf(check.files.FoundPath(p.index_path));
  candidates.push_back(index_dir.empty() ? "" : index_dir + "/");
  for (const std::string& dir : candidates) {
    if (UpperCase(dir) != p.text_directory && TextsUnder(check, dir) > 0) return dir;
  }
  return std::nullopt;
}

// A list of bare line feeds is read as fewer words than it has lines: the
// words on them are not searched for. True when so.
bool LineFeedError(CheckContext& check) {
  WordFacts& words = check.facts.words;
  const std::string bytes = check.FileStart(words.path);
  if (!check.BareLineFeedLine(words.path)) return false;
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
                       CrLfFix(check.files.FoundPath(words.path))});
  return true;
}

// Entries after the 50th, which a run never reads.
void NeverReadWords(CheckContext& check) {
  WordFacts& words = check.facts.words;
  if (words.words.size() < kMaxBadWords) return;
  try {
    TextReader& reader = check.files.OpenForReading(kMainChannel, words.path);
    for (size_t i = 0; i < kMaxBadWords; ++i) reader.ReadItem();
    while (!reader.AtEnd()) words.never_read.push_back(reader.ReadItem());
  } catch (const RunError&) {
    // What could be read of them is shown.
  }
  check.files.CloseAll();
}

}  // namespace

// Without the texts a run finds no bad word, and holds no message whose
// text is empty, whatever its title: an error when a run searches texts,
// a warning when no file of the tail examines a message that could reach
// one.
void FindingsAcrossFiles(CheckContext& check) {
  const HostParams& p = check.facts.host.params;
  const std::vector<uint16_t>& newest = check.facts.host.newest_messages;
  if (newest.empty() || TextsUnder(check, p.text_directory) > 0) return;
  std::string first;
  FormMessageTextPath(p.text_directory, MessageNumberText(newest.front()), &first);
  FileInfo info;
  const std::string dir = DirectoryOf(check.files.FoundPath(first));
  const bool no_directory = check.below.Stat(dir.empty() ? "." : dir, &info) != 0 || !info.is_directory;
  std::string text =
      no_directory
          ? "MSG_DIR names no directory: the text search of the first message that reaches a search block fails "
            "with \"Can't find the path to ...\""
          : (newest.size() == 1 ? "the text of the newest message is not under MSG_DIR (as " + Shown(first) + ")"
                                : "none of the texts of the " + std::to_string(newest.size()) +
                                      " newest messages is under MSG_DIR (the newest as " + Shown(first) + ")") +
                ": a run creates each text it looks for empty, and holds no message whose text is empty, not even "
                "for its title";
  const std::optional<std::string> fix = TextDirectoryFix(check);
  text +=
      fix ? ". Fix: MSG_DIR = " + *fix : ". Fix: set MSG_DIR to the directory of the BBn.MSG files, ending in \"/\"";
  const std::vector<ConfigFacts>& configs = check.facts.configs;
  const bool searched = std::any_of(configs.begin(), configs.end(), [](const ConfigFacts& c) {
    return c.criteria && !c.criteria->blocks.empty() && c.examined && c.examined->messages > 0;
  });
  if (searched) {
    check.facts.host.errors.push_back({"PARMS.BB", text});
  } else {
    check.Warn("PARMS.BB", p.text_directory, text);
  }
}

void GatherWordList(CheckContext& check) {
  WordFacts& words = check.facts.words;
  const std::string& program_directory = check.facts.host.params.program_directory;
  words.path = program_directory + "BADWORD.LST";
  const std::vector<ConfigFacts>& configs = check.facts.configs;
  // What a run would meet in a turn it never comes to is no error: when no
  // file loads (a ;TARVEX_DIR that names no directory), that is theirs.
  words.reached = std::any_of(configs.begin(), configs.end(), [](const ConfigFacts& c) { return c.criteria; });
  if (!words.reached) return;
  for (const ConfigFacts& c : configs) {
    if (c.criteria && !c.criteria->blocks.empty()) words.used_by.push_back(c.path);
  }
  words.missing = !check.Exists(words.path);
  try {
    words.words = LoadBadWordList(check.files, program_directory);
  } catch (const RunError& e) {
    check.files.CloseAll();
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
  const std::string found = check.files.FoundPath(words.path);
  if (const std::string refusal = check.WriteRefusal(words.missing ? DirectoryOf(found) : found); !refusal.empty()) {
    const std::string what = words.missing ? "is missing and may not be created" : "may not be written";
    words.errors.push_back({words.path, what + " (" + refusal +
                                            "): a run opens it for appending and fails with error 75 in the turn "
                                            "of every configuration file"});
  }
  if (words.missing) return;
  if (!LineFeedError(check)) check.LineFeedWarning(words.path);
  for (size_t i = 0; i < words.words.size(); ++i) {
    const std::string& w = words.words[i];
    if (!w.empty() && w.size() < kShortestSafeWord) {
      check.Warn(words.path + " entry " + std::to_string(i + 1), w,
                 "has fewer than four characters: it is found inside longer words as well");
    }
  }
  NeverReadWords(check);
}

}  // namespace tarvex
