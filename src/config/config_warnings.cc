// The line-by-line review of a configuration file for the check.
#include "config/config_warnings.h"

#include <algorithm>
#include <map>
#include <set>

#include "config/config_format.h"
#include "config/config_keys.h"
#include "config/host_params.h"
#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"

namespace tarvex {
namespace {

std::string_view WithoutIndent(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

bool StartsLikeANumber(std::string_view value) {
  return !value.empty() && std::string_view("+-.&0123456789").find(value.front()) != std::string_view::npos;
}

// The quote-by-quote reading of a list value, as CutEntries cuts it.
void ListValueWarnings(std::string_view key, const std::string& value, std::vector<std::string>& out) {
  std::vector<size_t> quotes;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') quotes.push_back(i);
  }
  if (quotes.empty()) {
    if (!value.empty()) {
      out.push_back("the " + std::string(key) + " value holds no double quote, so it gives no entry " +
                    "(each entry stands between double quotes)");
    }
    return;
  }
  const size_t read = std::min(quotes.size(), kMaxCandidates + 1);
  // Pieces 2, 4, ... lie between one quoted string and the next.
  std::vector<std::string> between;
  for (size_t k = 2; k < read; k += 2) {
    const std::string piece = value.substr(quotes[k - 1] + 1, quotes[k] - quotes[k - 1] - 1);
    if (piece.find_first_not_of(' ') == std::string::npos) continue;
    between.push_back(Shown(piece));
  }
  if (between.size() == 1) {
    out.push_back("the text " + between[0] + " between two quoted strings became an entry of its own");
  } else if (!between.empty()) {
    std::string texts = between[0];
    for (size_t i = 1; i + 1 < between.size(); ++i) texts += ", " + between[i];
    out.push_back("the texts " + texts + " and " + between.back() +
                  " between quoted strings became entries of their own");
  }
  if (quotes.size() > kMaxCandidates + 1) {
    out.push_back("only the pieces up to the eleventh double quote are read (five quoted strings with blanks "
                  "between them): what follows gives no entry");
  } else if (quotes.size() % 2 != 0) {
    out.push_back("the last double quote is not closed: the text after it is not an entry");
  }
}

class Linter {
 public:
  void Read(size_t n, const SeenLine& line) {
    const std::string trimmed = TrimLeft(line.text);
    const std::string_view key = ConfigKeyOf(trimmed);
    kept_.push_back(false);
    switch (line.use) {
      case LineUse::kHeaderKey: HeaderKey(n, line.text, trimmed, key); break;
      case LineUse::kSearch:
        ++blocks_;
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
      if (kept_[i + 1] && written[read[i].text] > 0) --written[read[i].text];
    }
    const std::string text = "a run removes this line; the file is kept as " + backup_name;
    std::set<size_t> warned;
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
    for (size_t i = 0; i < unread.size(); ++i) check(read.size() + 1 + i, unread[i]);
  }

  std::vector<LineWarning> warnings;
  size_t dropped_comments = 0;

 private:
  void Warn(size_t n, const std::string& line, std::string text, bool passed_over = false) {
    warnings.push_back({n, line, std::move(text), passed_over});
  }

  void HeaderKey(size_t n, const std::string& line, const std::string& trimmed, std::string_view key) {
    const auto [it, first] = header_key_lines_.emplace(key, n);
    if (!first) {
      Warn(n, line,
           std::string(key) + " a second time: the later value wins, and the line counts as one of the three " +
               "header key lines, so a header key after it is passed over");
      kept_[it->second] = false;
      it->second = n;
    }
    kept_[n] = true;
    header_end_ = n;
    const std::string value = KeyValue(trimmed, kHeaderValueWidth);
    const std::string upper = UpperCase(trimmed);
    const size_t equals = upper.find('=');
    if (Trim(equals == std::string::npos ? upper : upper.substr(equals + 1)) != value) {
      Warn(n, line, "the value is longer than 40 characters after the \"=\": only its first 40 are read");
    }
    size_t used = 0;
    const std::string number = Trim(ValueText(TextToNumber(value, &used)));
    if (key == kLastMsgKey && !StartsLikeANumber(value)) {
      Warn(n, line, "the LAST_MSG value does not begin with a number: it reads as " + number);
    } else if (key == kLastMsgKey && used < value.size()) {
      Warn(n, line, "the LAST_MSG value has " + Shown(value.substr(used)) + " after its number: it reads as " + number);
    }
  }

  void ListKey(size_t n, const std::string& line, const std::string& trimmed, std::string_view key) {
    const auto [it, first] = block_key_lines_.emplace(key, n);
    if (!first) {
      Warn(n, line,
           std::string(key) + " again in search block " + std::to_string(blocks_) + ": it replaces line " +
               std::to_string(it->second));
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
      Warn(n, line.text, name + " comes before the first SEARCH line: it belongs to no search block and is passed over",
           true);
    }
  }

  std::map<std::string_view, size_t> header_key_lines_;  // each header key's last line
  std::vector<bool> kept_ = {false};  // by line number: the rewrite writes the line again, in some form
  std::map<std::string_view, size_t> block_key_lines_;  // keys of the current block and their lines
  size_t blocks_ = 0;
  size_t header_end_ = 0;
  size_t end_line_ = 0;
};

}  // namespace

ConfigLineReview ReviewConfigLines(const std::vector<SeenLine>& read, const std::vector<std::string>& unread,
                                   const std::vector<std::string>* rewritten, const std::string& backup_name) {
  Linter linter;
  for (size_t i = 0; i < read.size(); ++i) linter.Read(i + 1, read[i]);
  linter.Unread(read.size() + 1, unread);
  if (rewritten != nullptr) linter.Dropped(read, unread, *rewritten, backup_name);
  // One warning a line: what is wrong with it, in one text.
  std::stable_sort(linter.warnings.begin(), linter.warnings.end(),
                   [](const LineWarning& a, const LineWarning& b) { return a.line_number < b.line_number; });
  ConfigLineReview review;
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

bool HoldsNothingByMistake(const ConfigCriteria& criteria, const ConfigLineReview& review) {
  return criteria.blocks.empty() && std::any_of(review.warnings.begin(), review.warnings.end(),
                                                [](const LineWarning& w) { return w.passed_over; });
}

}  // namespace tarvex
