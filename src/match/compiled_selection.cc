#include "match/compiled_selection.h"

#include <algorithm>

namespace tarvex {
namespace {
const std::string kWildcard = "*";
}

CompiledSelection::CompiledSelection(const ConfigCriteria& criteria) : criteria_(criteria) {
  blocks_.resize(criteria.blocks.size());
  for (size_t b = 0; b < criteria.blocks.size(); ++b) {
    for (size_t l = 0; l < kListCount; ++l) {
      const ListKey& key = kListKeys[l];
      FieldEntries& field = key.role == ListRole::kHolds ? holding_[kHoldingFields.of_list[l]]
                                                         : accepting_[kAcceptingFields.of_list[l]];
      blocks_[b][l] = Compile(criteria.blocks[b].lists[l].entries, key, field);
    }
  }
}

CompiledSelection::List CompiledSelection::Compile(const std::vector<std::string>& entries, const ListKey& key,
                                                   FieldEntries& field) {
  List list;
  if (key.role == ListRole::kHolds && !entries.empty() && entries[0] == kWildcard) {
    list.wildcard = true;
    any_wildcard_ = true;
    return list;
  }
  const size_t n = std::min(entries.size(), kTestedEntries);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t id = field.matcher.Add(entries[i]);
    if (id == EntryMatcher::kNone) continue;
    list.ids[list.count] = id;
    list.positions[list.count] = i;
    ++list.count;
    field.any_entry = true;
  }
  return list;
}

const std::string* CompiledSelection::Match(size_t b, size_t l) const {
  const List& list = blocks_[b][l];
  if (list.wildcard) return &kWildcard;
  const FieldEntries& f = holding_[kHoldingFields.of_list[l]];
  if (!f.found) return nullptr;
  for (size_t i = 0; i < list.count; ++i) {
    if (f.matcher.Present(list.ids[i])) return &criteria_.blocks[b].lists[l].entries[list.positions[i]];
  }
  return nullptr;
}

}  // namespace tarvex
