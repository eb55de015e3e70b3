/*
 * Tries list entries one at a time by substring search on a whole field. Both public functions go
 * through AnyTestedEntry, which limits the entries that count and stops at the first hit. Entries
 * are compared as they stand, so they must already be in upper case.
 */
#include "testing/reference_selection.h"

#include <algorithm>

#include "config/config_keys.h"
#include "match/compiled_selection.h"
#include "rules/text_rules.h"

namespace tarvex {
namespace {

template <typename Fn>
bool AnyTestedEntry(const std::vector<std::string>& entries, Fn&& fn) {
  const size_t n = std::min(entries.size(), kTestedEntries);
  for (size_t i = 0; i < n; ++i) {
    // An empty entry would occur in any field, so it is passed over, yet it still uses up one of
    // the n places.
    if (!entries[i].empty() && fn(entries[i])) return true;
  }
  return false;
}

}  // namespace

bool IsAcceptedMessage(const IndexRecord& message, const std::vector<SearchBlock>& blocks) {
  for (size_t l = 0; l < kListCount; ++l) {
    if (kListKeys[l].role != ListRole::kAccepts) continue;
    const std::string upper = UpperCase(FieldOf(message, kListKeys[l].field));
    for (const SearchBlock& block : blocks) {
      const auto occurs = [&](const std::string& e) { return upper.find(e) != std::string::npos; };
      if (AnyTestedEntry(block.lists[l].entries, occurs)) return true;
    }
  }
  return false;
}

std::optional<std::string> ListMatch(const std::string& upper_field, const std::vector<std::string>& entries) {
  if (!entries.empty() && entries[0] == "*") return std::string("*");
  std::optional<std::string> match;
  AnyTestedEntry(entries, [&](const std::string& e) {
    // List order decides, not place in the field: entries QST, DX on "DX QST" give QST.
    if (upper_field.find(e) == std::string::npos) return false;
    match = e;
    return true;
  });
  return match;
}

}  // namespace tarvex
