#include "run/failure_lines.h"

#include "rules/shown_text.h"

namespace tarvex {

std::optional<std::string> FailureLines::First(const RunError& e, const std::string& shown_path) {
  std::string line = ErrorLine(e, shown_path);
  // A failure without a file is named by what was being done ("the message
  // index has no name (MSG_FILE ...)"), so its whole line is its key.
  std::string closing = shown_path.empty() ? line.substr(0, line.size() - 1)
                                           : "tarvex: " + Escaped(shown_path) + ": " + ErrorCause(e);
  const auto [it, first] = index_.emplace(closing, seen_.size());
  if (!first) {
    ++seen_[it->second].more;
    return std::nullopt;
  }
  seen_.push_back({std::move(closing), 0});
  return line;
}

std::vector<std::string> FailureLines::Repeats() const {
  std::vector<std::string> lines;
  for (const Seen& s : seen_) {
    if (s.more == 0) continue;
    lines.push_back(s.closing + " (and " + std::to_string(s.more) + (s.more == 1 ? " time" : " times") + " more)\n");
  }
  return lines;
}

}  // namespace tarvex
