/*
 * Turns the raw text of a configuration line into values: a list line passes through ListValue to
 * CutEntries, and a header value through ApplyExactMark.
 */
#include "config/config_format.h"

#include "rules/text_rules.h"

namespace tarvex {

std::vector<std::string> CutEntries(const std::string& value) {
  std::vector<std::string> entries;
  size_t open = value.find('"');
  for (size_t n = 0; open != std::string::npos && n < kMaxCandidates; ++n) {
    const size_t close = value.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string candidate = value.substr(open + 1, close - open - 1);
    if (candidate.find_first_not_of(' ') != std::string::npos) entries.push_back(candidate);
    // The closing quote also opens the next candidate, so "A","B" gives A, the comma and B, while
    // the blank in "A" "B" is dropped.
    open = close;
  }
  return entries;
}

std::string ListValue(const std::string& line) {
  const std::string upper = UpperCase(line);
  const size_t equals = upper.find('=');
  return Trim(equals == std::string::npos ? upper : upper.substr(equals + 1));
}

void ApplyExactMark(const std::string& value, std::string* address, bool* exact) {
  *exact = !value.empty() && value.back() == '%';
  *address = *exact ? value.substr(0, value.size() - 1) : value;
}

}  // namespace tarvex
