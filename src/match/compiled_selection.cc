#include "match/compiled_selection.h"

#include <algorithm>

namespace tarvex {
namespace {
const std::string kWildcard = "*";
}

CompiledSelection::CompiledSelection(const ConfigCriteria& criteria) : criteria_(criteria) {
  for (const SearchBlock& block : criteria.blocks) {
    blocks_.push_back({Compile(block.look_one()), Compile(block.look_two())});
    const size_t n = std::min(block.accept_call().size(), kTestedEntries);
    for (size_t i = 0; i < n; ++i) {
      if (calls_.Add(block.accept_call()[i]) != EntryMatcher::kNone) any_call_ = true;
    }
  }
}

CompiledSelection::List CompiledSelection::Compile(const std::vector<std::string>& entries) {
  List list;
  if (!entries.empty() && entries[0] == kWildcard) {
    list.wildcard = true;
    any_wildcard_ = true;
    return list;
  }
  const size_t n = std::min(entries.size(), kTestedEntries);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t id = titles_.Add(entries[i]);
    if (id == EntryMatcher::kNone) continue;
    list.ids[list.count] = id;
    list.positions[list.count] = i;
    ++list.count;
    any_subject_ = true;
  }
  return list;
}

bool CompiledSelection::IsAccepted(std::string_view sender) { return any_call_ && calls_.AnyOccurs(sender); }

void CompiledSelection::SetTitle(std::string_view title) { title_has_entry_ = any_subject_ && titles_.Find(title); }

const std::string* CompiledSelection::Match(const List& list, const std::vector<std::string>& entries) const {
  if (list.wildcard) return &kWildcard;
  if (!title_has_entry_) return nullptr;
  for (size_t i = 0; i < list.count; ++i) {
    if (titles_.Present(list.ids[i])) return &entries[list.positions[i]];
  }
  return nullptr;
}

}  // namespace tarvex
