// The line-by-line review of a configuration file for the check.
#include "config/config_warnings.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "config/config_format.h"
#include "config/config_keys.h"
#include "config/host_params.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"

namespace tarvex {
namespace {

// The result is a view into the argument, so it may be used only while that string lives.
// PassedOver uses it to ask whether a line would hold a key if a tab were allowed before it.
std::string_view WithoutIndent(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Only the first character is looked at. An empty value gives false, so a LAST_MSG line without a
// value is reported as not beginning with a number.
bool StartsLikeANumber(std::string_view value) {
  return !value.empty() && std::string_view("+-.&0123456789").find(value.front()) != std::string_view::npos;
}

// The quote-by-quote reading of a list value, as CutEntries cuts it.
void ListValueWarnings(std::string_view key, const std::string& value, std::vector<std::string>& out) {
  // Byte positions of the double quotes. They cut the value into pieces: piece k lies between
  // quotes[k - 1] and quotes[k], so odd pieces are quoted strings and even ones the text between
  // them.
  std::vector<size_t> quotes;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') quotes.push_back(i);
  }
  if (quotes.empty()) {
    // A key with nothing after it gets no warning; only text that lacks its quotes does.
    if (!value.empty()) {
      out.push_back("the " + std::string(key) + " value holds no double quote, so it gives no entry " +
                    "(each entry stands between double quotes)");
    }
    return;
  }
  // Quotes past this cap are not examined. The message below spells out "eleventh" and "five", so
  // it has to change together with kMaxCandidates.
  const size_t read = std::min(quotes.size(), kMaxCandidates + 1);
  // Pieces 2, 4, ... lie between one quoted string and the next.
  std::vector<std::string> between;
  for (size_t k = 2; k < read; k += 2) {
    // With the value "A" x "B" the quotes stand at 0, 2, 6 and 8. For k = 2 the piece starts at 3
    // and is 6 - 2 - 1 = 3 bytes long: the x with a blank on each side, which is reported.
    const std::string piece = value.substr(quotes[k - 1] + 1, quotes[k] - quotes[k - 1] - 1);
    // Blanks alone separate two strings without a warning; a tab counts as text.
    if (piece.find_first_not_of(' ') == std::string::npos) continue;
    between.push_back(Shown(piece));
  }
  if (between.size() == 1) {
    out.push_back("the text " + between[0] + " between two quoted strings became an entry of its own");
  } else if (!between.empty()) {
    std::string texts = between[0];
    // Stops one short of the last text, which the message joins with "and" instead of a comma.
    for (size_t i = 1; i + 1 < between.size(); ++i) texts += ", " + between[i];
    out.push_back("the texts " + texts + " and " + between.back() +
                  " between quoted strings became entries of their own");
  }
  // Tested before the odd count: past the cap it no longer matters whether the last quote is
  // closed. Exactly kMaxCandidates + 1 quotes still fall to the second test.
  if (quotes.size() > kMaxCandidates + 1) {
    out.push_back("only the pieces up to the eleventh double quote are read (five quoted strings with blanks "
                  "between them): what follows gives no entry");
  } else if (quotes.size() % 2 != 0) {
    out.push_back("the last double quote is not closed: the text after it is not an entry");
  }
}

constexpr size_t kLongestShown = 60;  // bytes of a hidden line shown

// "\"a\"", "\"a\" and \"b\"", "\"a\", \"b\" and \"c\"".
std::string ShownList(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The test for the first text comes before the one for the last, so a single text gets no "
    // and " before it.
    out += (i == 0 ? "" : i + 1 == texts.size() ? " and " : ", ") + Shown(CutToWidth(texts[i], kLongestShown));
  }
  return out;
}

// Gathers findings in one pass over the lines and keeps a small copy of the loader's state for it.
// The calls have a fixed order: Read for each line from 1 upwards, then Unread, then Dropped,
// which depends on the kept_ marks and on the warnings gathered before it.
class Linter {
 public:
  // The pointer is kept, not the text, so the string must outlive the linter. Null turns the line
  // feed check off.
  explicit Linter(const std::string* line_feed_fix) : line_feed_fix_(line_feed_fix) {}

  void Read(size_t n, const SeenLine& line) {
    const std::string trimmed = TrimLeft(line.text);
    // The key maps keep this view after `trimmed` is gone, so ConfigKeyOf has to return a view of
    // storage that outlasts its argument.
    const std::string_view key = ConfigKeyOf(trimmed);
    // Adds the entry for line n, which the cases below then set by index; this works only when n
    // goes up by one with each call. A line counts as not kept until a case says otherwise.
    kept_.push_back(false);
    switch (line.use) {
      case LineUse::kHeaderKey:
        ++header_lines_;
        HeaderKey(n, line.text, trimmed, key);
        break;
      case LineUse::kSearch:
        ++blocks_;
        // A list key is a repeat only within its own block, so each SEARCH starts with no keys
        // seen.
        block_key_lines_.clear();
        kept_[n] = true;
        break;
      case LineUse::kListKey: ListKey(n, line.text, trimmed, key); break;
      case LineUse::kIgnoredKey: Warn(n, line.text, "LAST_EXT is read but has no effect"); break;
      case LineUse::kEndOfReading:
        if (key == kSearchKey) {
          Warn(n, line.text, "a 51st SEARCH line ends the reading (there are at most 50 search blocks)", true);
        } else {
          kept_[n] = true;
        }
        end_line_ = n;
        break;
      case LineUse::kPassedOver: PassedOver(n, line, trimmed, key); break;
    }
    // Comes after the switch, so that the counts it starts from already include this line.
    if (line_feed_fix_ != nullptr) LineFeedsAlone(n, line);
  }

  void Unread(size_t first_number, const std::vector<std::string>& unread) {
    size_t meant = 0;
    size_t first = 0;
    for (size_t i = 0; i < unread.size(); ++i) {
      const std::string trimmed = Trim(unread[i]);
      if (trimmed.empty() || trimmed[0] == ';') continue;
      if (meant++ == 0) first = i;
    }
    if (meant == 0) return;
    std::string text = "comes after the line that ends the reading (line " + std::to_string(end_line_) +
                       ") and is never read";
    if (meant == 2) text += ", nor is 1 more such line after it";
    if (meant > 2) text += ", nor are " + std::to_string(meant - 1) + " more such lines after it";
    Warn(first_number + first, unread[first], text, true);
  }

  // Each line that a rewrite to `rewritten` leaves out; blank lines and
  // lines the rewrite writes again as they were are none.
  void Dropped(const std::vector<SeenLine>& read, const std::vector<std::string>& unread,
               const std::vector<std::string>& rewritten, const std::string& backup_name) {
    // A line the rewrite writes again as it stands is not dropped, but each
    // written line stands for one line read only.
    std::map<std::string, int> written;
    for (const std::string& line : rewritten) ++written[line];
    for (size_t i = 0; i < read.size(); ++i) {
      // Kept lines take their written copies first. If a SEARCH line is written once and stands
      // both in a block and after the end of the reading, the kept one uses up the copy and the
      // later one is found dropped.
      if (kept_[i + 1] && written[read[i].text] > 0) --written[read[i].text];
    }
    const std::string text = "a run removes this line; the file is kept as " + backup_name;
    std::set<size_t> warned;
    // Taken before any check adds a warning. It needs no updating, since each line number is
    // checked at most once.
    for (const LineWarning& w : warnings) warned.insert(w.line_number);
    auto check = [&](size_t n, const std::string& line) {
      if (Trim(line).empty()) return;
      if (int& left = written[line]; left > 0) {
        --left;
      } else if (Trim(line)[0] == ';') {
        ++dropped_comments;
      } else if (warned.count(n) == 0) {
        Warn(n, line, text);
      }
    };
    for (size_t i = 0; i < read.size(); ++i) {
      if (!kept_[i + 1]) check(i + 1, read[i].text);
    }
    // The unread lines are numbered on from the read ones, as ReviewConfigLines does for Unread.
    for (size_t i = 0; i < unread.size(); ++i) check(read.size() + 1 + i, unread[i]);
  }

  std::vector<LineWarning> warnings;
  std::vector<LineWarning> errors;
  size_t dropped_comments = 0;

 private:
  // A line feed alone hides the lines after it in this one. Hiding a key
  // line that the loader would have read where it stands changes what the
  // file says, which is an error; one it would pass over there (a block key
  // in the header, a list key before the first SEARCH, LAST_EXT, anything
  // after the end of the reading) changes nothing.
  void LineFeedsAlone(size_t n, const SeenLine& line) {
    const std::vector<std::string> swallowed = SwallowedLines(line.text);
    if (swallowed.empty()) return;
    // The loader's state had each line feed ended a line.
    size_t header_lines = header_lines_;
    // Copies, since the loader never saw the hidden lines as lines of their own: the simulation
    // below must not change the counts used for the lines that follow.
    size_t blocks = blocks_;
    bool ended = line.use == LineUse::kEndOfReading;
    std::vector<std::string_view> keys;
    for (const std::string& hidden : swallowed) {
      const std::string_view key = ConfigKeyOf(TrimLeft(hidden));
      if (key.empty() || ended) continue;
      bool read = false;
      // Mirrors the loader's two phases. With one header key line still to come, a hidden
      // RIGHT_ADDR followed by SEARCH makes both count as read; in the opposite order the SEARCH
      // is passed over and only RIGHT_ADDR counts.
      if (header_lines < kHeaderKeyLines) {
        read = IsHeaderKey(key);
        header_lines += read ? 1 : 0;
      } else if (key == kSearchKey || key == kEndSearchKey) {
        read = true;
        // Counting END_SEARCH as well does no harm, because `ended` then skips whatever is left.
        ++blocks;
        ended = key == kEndSearchKey;
      } else {
        read = blocks > 0 && !IsHeaderKey(key) && key != kLastExtKey;
      }
      if (read) keys.push_back(key);
    }
    const std::string text = SwallowedLinesText(n, swallowed, keys) + ". " + *line_feed_fix_;
    if (keys.empty()) {
      Warn(n, line.text, text);
    } else {
      // Only the part before the first line feed is quoted as the line; the hidden lines are
      // listed in the text after it.
      errors.push_back(
          {n, line.text,
           "line " + std::to_string(n) + ", " + Shown(line.text.substr(0, line.text.find('\n'))) + ", " + text});
    }
  }

  void Warn(size_t n, const std::string& line, std::string text, bool passed_over = false) {
    warnings.push_back({n, line, std::move(text), passed_over});
  }

  void HeaderKey(size_t n, const std::string& line, const std::string& trimmed, std::string_view key) {
    const auto [it, first] = header_key_lines_.emplace(key, n);
    if (!first) {
      Warn(n, line,
           std::string(key) + " a second time: the later value wins, and the line counts as one of the three " +
               "header key lines, so a header key after it is passed over");
      // On a repeat, emplace leaves the old entry in place, so `it` still gives the earlier line.
      // That line loses its mark before the entry moves on to n, and Dropped can then report it.
      kept_[it->second] = false;
      it->second = n;
    }
    kept_[n] = true;
    header_end_ = n;
    const std::string value = KeyValue(trimmed, kHeaderValueWidth);
    const std::string upper = UpperCase(trimmed);
    const size_t equals = upper.find('=');
    // Compares the value as read with the whole one, both trimmed. Blanks alone beyond the width
    // therefore cause no warning, while any other character cut off makes the two differ.
    if (Trim(equals == std::string::npos ? upper : upper.substr(equals + 1)) != value) {
      Warn(n, line, "the value is longer than 40 characters after the \"=\": only its first 40 are read");
    }
    size_t used = 0;
    const std::string number = Trim(ValueText(TextToNumber(value, &used)));
    if (key == kLastMsgKey && !StartsLikeANumber(value)) {
      Warn(n, line, "the LAST_MSG value does not begin with a number: it reads as " + number);
    } else if (key == kLastMsgKey && used < value.size()) {
      // `used` is how many characters the number took: if it is 2 for "12AB", the warning shows
      // "AB".
      Warn(n, line, "the LAST_MSG value has " + Shown(value.substr(used)) + " after its number: it reads as " + number);
    }
  }

  void ListKey(size_t n, const std::string& line, const std::string& trimmed, std::string_view key) {
    const auto [it, first] = block_key_lines_.emplace(key, n);
    if (!first) {
      Warn(n, line,
           std::string(key) + " again in search block " + std::to_string(blocks_) + ": it replaces line " +
               std::to_string(it->second));
      // The message above names the replaced line, so it has to be built before the entry is
      // overwritten here.
      kept_[it->second] = false;
      it->second = n;
    }
    kept_[n] = true;
    std::vector<std::string> found;
    ListValueWarnings(key, ListValue(trimmed), found);
    for (std::string& w : found) Warn(n, line, std::move(w));
  }

  void PassedOver(size_t n, const SeenLine& line, const std::string& trimmed, std::string_view key) {
    const std::string name(key);
    // The blank test comes first, so that trimmed[0] exists when it is looked at.
    if (Trim(trimmed).empty() || trimmed[0] == ';') return;
    if (key.empty()) {
      const std::string_view loose = ConfigKeyOf(WithoutIndent(trimmed));
      if (!loose.empty()) {
        Warn(n, line.text,
             std::string(loose) + " is indented with a tab: only blanks may stand before a key, so the line is " +
                 "passed over",
             true);
      } else {
        Warn(n, line.text, "neither a key line nor a \";\" comment: passed over", true);
      }
    } else if (line.in_header) {
      Warn(n, line.text,
           name + " comes before the header is complete (LAST_MSG, LEFT_ADDR and RIGHT_ADDR are read first): " +
               "passed over",
           true);
    } else if (IsHeaderKey(key)) {
      Warn(n, line.text,
           name + " comes after the header was complete at line " + std::to_string(header_end_) + ": passed over",
           true);
    } else {
      // What remains is a block key outside the header. The loader passes such a key over only
      // while no search block is open, which is why this text needs no further test.
      Warn(n, line.text, name + " comes before the first SEARCH line: it belongs to no search block and is passed over",
           true);
    }
  }

  const std::string* line_feed_fix_;
  std::map<std::string_view, size_t> header_key_lines_;  // each header key's last line
  // Entry 0 is a filler, so that line numbers from 1 serve as indexes.
  std::vector<bool> kept_ = {false};  // by line number: the rewrite writes the line again, in some form
  std::map<std::string_view, size_t> block_key_lines_;  // keys of the current block and their lines
  // Also the number of the current block, counted from 1; 0 means that no SEARCH has been read.
  size_t blocks_ = 0;
  size_t header_lines_ = 0;  // header key lines read, each repeat counting, as the loader counts them
  size_t header_end_ = 0;
  size_t end_line_ = 0;
};

}  // namespace

std::vector<std::string> SwallowedLines(std::string_view line) {
  std::vector<std::string> swallowed;
  for (size_t lf = line.find('\n'); lf != std::string_view::npos;) {
    const size_t next = line.find('\n', lf + 1);
    // For "A\nB\n\rC" the first pass takes 3 - 1 - 1 = 1 byte, "B", and the second runs to the end
    // and gives "C" once its carriage return is removed. A line feed at the very end gives an
    // empty string.
    std::string_view hidden = line.substr(lf + 1, next == std::string_view::npos ? next : next - lf - 1);
    // A carriage return right after the line feed is part of the line too.
    if (!hidden.empty() && hidden.front() == '\r') hidden.remove_prefix(1);
    swallowed.emplace_back(hidden);
    lf = next;
  }
  return swallowed;
}

// The text has no subject and no full stop: it follows a mention of the line, and the caller adds
// the ending. `swallowed` must not be empty.
std::string SwallowedLinesText(size_t line_number, const std::vector<std::string>& swallowed,
                               const std::vector<std::string_view>& keys) {
  std::string text = "goes on past a line feed alone, which does not end a line: a run reads ";
  text += swallowed.size() == 1
              ? "the line after it, " + ShownList(swallowed) + ","
              : "the " + std::to_string(swallowed.size()) + " lines after it, " + ShownList(swallowed) + ",";
  text += " as part of line " + std::to_string(line_number);
  if (keys.empty()) return text;
  std::string names;
  for (size_t i = 0; i < keys.size(); ++i) names += (i == 0 ? "" : ", ") + std::string(keys[i]);
  return text + ", never as " + (keys.size() == 1 ? "a key line (" : "key lines (") + names + ")";
}

ConfigLineReview ReviewConfigLines(const std::vector<SeenLine>& read, const std::vector<std::string>& unread,
                                   const std::vector<std::string>* rewritten, const std::string& backup_name,
                                   const std::string* line_feed_fix) {
  Linter linter(line_feed_fix);
  for (size_t i = 0; i < read.size(); ++i) linter.Read(i + 1, read[i]);
  linter.Unread(read.size() + 1, unread);
  // Last, so that a line already warned of for another reason is not reported a second time as
  // removed.
  if (rewritten != nullptr) linter.Dropped(read, unread, *rewritten, backup_name);
  // One warning a line: what is wrong with it, in one text.
  std::stable_sort(linter.warnings.begin(), linter.warnings.end(),
                   [](const LineWarning& a, const LineWarning& b) { return a.line_number < b.line_number; });
  ConfigLineReview review;
  // These need no sorting or joining: Read goes through the lines in order and adds at most one
  // error for each.
  review.errors = std::move(linter.errors);
  review.dropped_comments = linter.dropped_comments;
  for (LineWarning& w : linter.warnings) {
    if (review.warnings.empty() || review.warnings.back().line_number != w.line_number) {
      review.warnings.push_back(std::move(w));
      continue;
    }
    LineWarning& same = review.warnings.back();
    same.text += "; " + w.text;
    same.passed_over = same.passed_over || w.passed_over;
  }
  return review;
}

// A file with no blocks and no passed-over line gives false, since its emptiness then counts as
// intended. Other warnings, such as a cut value, do not matter here.
bool HoldsNothingByMistake(const ConfigCriteria& criteria, const ConfigLineReview& review) {
  return criteria.blocks.empty() && std::any_of(review.warnings.begin(), review.warnings.end(),
                                                [](const LineWarning& w) { return w.passed_over; });
}

}  // namespace tarvex
