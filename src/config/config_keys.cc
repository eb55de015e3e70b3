/*
 * Matches a line against the three key tables in turn and returns the table's own key, not a piece
 * of the line, so the result outlives the line.
 */
#include "config/config_keys.h"

#include "rules/text_rules.h"

namespace tarvex {

std::string_view ConfigKeyOf(std::string_view line) {
  for (std::string_view k : kHeaderKeys) {
    if (HasKey(line, k)) return k;
  }
  for (std::string_view k : kBlockKeys) {
    if (HasKey(line, k)) return k;
  }
  for (const ListKey& list : kListKeys) {
    if (HasKey(line, list.key)) return list.key;
  }
  return {};
}

bool IsHeaderKey(std::string_view key) {
  for (std::string_view k : kHeaderKeys) {
    if (k == key) return true;
  }
  return false;
}

}  // namespace tarvex
