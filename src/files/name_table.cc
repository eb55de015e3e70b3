#include "files/name_table.h"

#include "rules/text_rules.h"

namespace tarvex {
namespace {

// FNV-1a over the upper-cased bytes, with its published offset basis and
// prime: names equal without case hash alike.
uint64_t FoldedHash(std::string_view name) {
  uint64_t h = 14695981039346656037u;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(UpperByte(c))) * 1099511628211u;
  return h;
}

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  }
  return true;
}

// `entry` is `name` in all lower case.
bool IsLowerCaseOf(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size()) return false;
  for (size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] != LowerByte(name[i])) return false;
  }
  return true;
}

// The slot a hash starts its probe at; `mask` is one less than the table's
// size, a power of two.
size_t HomeSlot(uint64_t hash, size_t mask) { return static_cast<size_t>(hash & mask); }

}  // namespace

NameTable::NameTable(std::vector<std::string> names) : names_(std::move(names)) {
  // The names stay where the listing put them; only the table is built.
  size_t size = 64;
  while (size < names_.size() * 2 + 2) size *= 2;
  slots_.assign(size, 0);
  next_twin_.assign(names_.size(), kNoTwin);
  shared_.assign(names_.size(), false);
  removed_.assign(names_.size(), false);
  for (size_t n = 0; n < names_.size(); ++n) Place(FoldedHash(names_[n]), n);
}

void NameTable::Place(uint64_t hash, size_t index) {
  const size_t mask = slots_.size() - 1;
  size_t i = HomeSlot(hash, mask);
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    if ((slots_[i] & kTagBits) != (hash & kTagBits)) continue;
    const size_t first = NameOf(slots_[i]);
    if (!FoldedEqual(names_[first], names_[index])) continue;
    next_twin_[index] = next_twin_[first];
    next_twin_[first] = static_cast<uint32_t>(index);
    shared_[first] = shared_[index] = true;
    return;
  }
  slots_[i] = (hash & kTagBits) | (index + 1);
}

void NameTable::Grow() {
  std::vector<uint64_t> slots(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  // Only the first names of the chains have slots, and no two of them are
  // equal without case.
  for (const uint64_t slot : slots_) {
    if (slot == 0) continue;
    size_t i = HomeSlot(FoldedHash(names_[NameOf(slot)]), mask);
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_ = std::move(slots);
}

void NameTable::Add(std::string name) {
  // At most half the slots are taken, so probe runs stay short.
  if ((names_.size() + 1) * 2 > slots_.size()) Grow();
  names_.push_back(std::move(name));
  next_twin_.push_back(kNoTwin);
  shared_.push_back(false);
  removed_.push_back(false);
  Place(FoldedHash(names_.back()), names_.size() - 1);
}

size_t NameTable::FindIndex(std::string_view name, bool* exact, size_t* near) const {
  *exact = false;
  // Names are mostly looked up in the order the directory lists them, one
  // way or the other: a neighbour of the last one found that matches and
  // has no other letter case beside it is the answer without hashing.
  // Measured on a first run over 65,535 lower-case names, this step, the
  // tags below and the walk's announced lookups (PathResolver) together
  // took the lookups from 12 % of the run to the listing and about 1 %.
  for (const size_t i : {*near + 1, *near - 1}) {
    if (i < names_.size() && !shared_[i] && !removed_[i] && FoldedEqual(names_[i], name)) {
      *exact = names_[i] == name;
      *near = i;
      return i;
    }
  }
  const size_t found = FindInTable(name, exact);
  if (found != kNotFound) *near = found;
  return found;
}

size_t NameTable::FindInTable(std::string_view name, bool* exact) const {
  if (slots_.empty()) return kNotFound;
  // The chain of the folded name lies in the probe run from its hash's slot
  // to the next free one; the tags pass over the others without reading
  // their names, so a lookup reads only the names that may match.
  const uint64_t hash = FoldedHash(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = HomeSlot(hash, mask); slots_[i] != 0; i = (i + 1) & mask) {
    if ((slots_[i] & kTagBits) != (hash & kTagBits)) continue;
    size_t index = NameOf(slots_[i]);
    if (!FoldedEqual(names_[index], name)) continue;
    // The chain: the name as written, else the one in all lower case, else
    // the first in byte order.
    size_t first = kNotFound;
    bool first_is_lower = false;
    for (; index != kNoTwin; index = next_twin_[index]) {
      if (removed_[index]) continue;
      const std::string& entry = names_[index];
      if (entry == name) {
        *exact = true;
        return index;
      }
      if (first_is_lower) continue;
      first_is_lower = IsLowerCaseOf(entry, name);
      if (first_is_lower || first == kNotFound || entry < names_[first]) first = index;
    }
    return first;
  }
  return kNotFound;
}

const std::string* NameTable::Find(std::string_view name, bool* exact, size_t* near) const {
  const size_t index = FindIndex(name, exact, near);
  return index == kNotFound ? nullptr : &names_[index];
}

void NameTable::Remove(const std::string& name) {
  bool exact = false;
  if (const size_t index = FindIndex(name, &exact, &last_found_); index != kNotFound && exact) removed_[index] = true;
}

}  // namespace tarvex
