/*
 * Puts the entries of all blocks into one matcher per role and field, and keeps for each list the
 * ids and places of its own entries. A message's field is then searched once, and each list looks
 * up its ids in the result. SetMessage must run before Match and Occurs, while AcceptedEntries
 * does its own search. The criteria are held by reference and must outlive the selection.
 */
#include "match/compiled_selection.h"

#include <algorithm>

namespace tarvex {
namespace {
// Match returns the address of this string, so it has to outlast the call.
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
  // Only a first entry of "*" is the wildcard; a later one is added as ordinary text. The list
  // returns with count 0, so its other entries never reach the matcher.
  if (key.role == ListRole::kHolds && !entries.empty() && entries[0] == kWildcard) {
    list.wildcard = true;
    any_wildcard_ = true;
    return list;
  }
  const size_t n = std::min(entries.size(), kTestedEntries);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t id = field.matcher.Add(entries[i]);
    // Skipped entries leave a gap in positions, not in ids: "A", "", "B" gives count 2 and
    // positions 0 and 2.
    if (id == EntryMatcher::kNone) continue;
    list.ids[list.count] = id;
    list.positions[list.count] = i;
    ++list.count;
    field.any_entry = true;
  }
  return list;
}

bool CompiledSelection::Occurs(size_t b, size_t l, size_t k) const {
  const List& list = blocks_[b][l];
  const FieldEntries& f = holding_[kHoldingFields.of_list[l]];
  for (size_t i = 0; i < list.count; ++i) {
    // k is a place in the configured list, not an index into ids, hence the search through
    // positions.
    if (list.positions[i] == k) return f.found && f.matcher.Present(list.ids[i]);
  }
  return false;
}

std::vector<CompiledSelection::EntryPlace> CompiledSelection::AcceptedEntries(const IndexRecord& message) {
  // Every entry found, not the first alone as IsAccepted stops at.
  for (size_t i = 0; i < kAcceptingFields.count; ++i) {
    // Only accepting_ changes here, so the answers for the message set last still stand.
    FieldEntries& f = accepting_[i];
    f.found = f.any_entry && f.matcher.Find(FieldOf(message, kAcceptingFields.fields[i]));
  }
  std::vector<EntryPlace> places;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    for (size_t l = 0; l < kListCount; ++l) {
      if (kListKeys[l].role != ListRole::kAccepts) continue;
      const List& list = blocks_[b][l];
      const FieldEntries& f = accepting_[kAcceptingFields.of_list[l]];
      for (size_t i = 0; i < list.count; ++i) {
        if (f.found && f.matcher.Present(list.ids[i])) places.push_back({b, l, list.positions[i]});
      }
    }
  }
  return places;
}

const std::string* CompiledSelection::Match(size_t b, size_t l) const {
  const List& list = blocks_[b][l];
  // Tested before found, because a wildcard matches even when no entry occurs in the field.
  if (list.wildcard) return &kWildcard;
  const FieldEntries& f = holding_[kHoldingFields.of_list[l]];
  if (!f.found) return nullptr;
  for (size_t i = 0; i < list.count; ++i) {
    if (f.matcher.Present(list.ids[i])) return &criteria_.blocks[b].lists[l].entries[list.positions[i]];
  }
  return nullptr;
}

}  // namespace tarvex
