#include "testing/reference_selection.h"

#include <algorithm>

#include "rules/text_rules.h"

namespace tarvex {
namespace {

template <typename Fn>
bool AnyTestedEntry(const std::vector<std::string>& entries, Fn&& fn) {
  const size_t n = std::min(entries.size(), kTestedEntries);
  for (size_t i = 0; i < n; ++i) {
    if (!entries[i].empty() && fn(entries[i])) return true;
  }
  return false;
}

}  // namespace

bool IsAcceptedCall(const std::string& sender, const std::vector<SearchBlock>& blocks) {
  const std::string upper = UpperCase(sender);
  for (const SearchBlock& block : blocks) {
    if (AnyTestedEntry(block.accept_call(), [&](const std::string& e) { return upper.find(e) != std::string::npos; })) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> SubjectMatch(const std::string& upper_title, const std::vector<std::string>& entries) {
  if (!entries.empty() && entries[0] == "*") return std::string("*");
  std::optional<std::string> match;
  AnyTestedEntry(entries, [&](const std::string& e) {
    if (upper_title.find(e) == std::string::npos) return false;
    match = e;
    return true;
  });
  return match;
}

}  // namespace tarvex
