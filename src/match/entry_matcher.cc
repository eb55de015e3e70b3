/*
 * Tries every position of a text against ever stricter filters: a bit for its two bytes, a bit for
 * its four bytes, then a full compare. Add fills the bit tables, and the first scan after a change
 * packs the ids by pair. A hit stamps the entry with the number of the current text, so moving on
 * to the next text makes old marks stale without clearing them.
 */
#include "match/entry_matcher.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rules/text_rules.h"

namespace tarvex {

uint32_t EntryMatcher::Add(std::string_view entry) {
  if (entry.empty()) return kNone;
  folded_.assign(entry);
  for (char& c : folded_) c = UpperByte(c);
  // A repeated entry returns before any table changes, so each id is listed once.
  if (auto it = ids_.find(folded_); it != ids_.end()) return it->second;
  const auto id = static_cast<uint32_t>(entries_.size());
  ids_.emplace(folded_, id);
  const std::string& upper = folded_;
  seen_.push_back(0);
  const auto first = static_cast<unsigned char>(upper[0]);
  uint32_t quad = 0;
  if (upper.size() == 1) {
    single_[first] = id;
    has_single_ = true;
  } else {
    const uint16_t pair = Pair(first, static_cast<unsigned char>(upper[1]));
    Set(pair_bits_, pair);
    by_pair_.push_back({pair, id});
    packed_ = false;
    if (upper.size() < 4) {
      Set(short_pair_bits_, pair);
    } else {
      quad = Quad(reinterpret_cast<const unsigned char*>(upper.data()));
      Set(quad_bits_, QuadBit(quad));
    }
  }
  // Pushed for short entries too, as 0, so that quads_ stays indexed by id.
  quads_.push_back(quad);
  entries_.push_back(upper);
  return id;
}

uint32_t EntryMatcher::Quad(const unsigned char* p) {
  // Copied because p may be unaligned. Byte order does not matter, as entries and texts are read
  // the same way.
  uint32_t quad;
  std::memcpy(&quad, p, sizeof quad);
  return quad;
}

void EntryMatcher::Pack() {
  // In the order of the pairs, which is the order of their bits.
  std::sort(by_pair_.begin(), by_pair_.end());
  bits_before_word_.assign(pair_bits_.size(), 0);
  group_start_.clear();
  grouped_ids_.clear();
  uint32_t bits = 0;
  for (size_t w = 0; w < pair_bits_.size(); ++w) {
    // The count excludes the word's own bits: words with 2, 0 and 3 bits set store 0, 2 and 2.
    bits_before_word_[w] = bits;
    bits += static_cast<uint32_t>(std::popcount(pair_bits_[w]));
  }
  for (size_t i = 0; i < by_pair_.size(); ++i) {
    // The list is sorted, so the k-th group belongs to the k-th set bit.
    if (i == 0 || by_pair_[i].first != by_pair_[i - 1].first) {
      group_start_.push_back(static_cast<uint32_t>(grouped_ids_.size()));
    }
    grouped_ids_.push_back(by_pair_[i].second);
  }
  // Closes the last group: groups of two ids and one id give the starts 0, 2, 3.
  group_start_.push_back(static_cast<uint32_t>(grouped_ids_.size()));
  packed_ = true;
}

template <bool kStopAtFirst>
bool EntryMatcher::Scan(std::string_view text) {
  if (!packed_) Pack();
  folded_.assign(text);
  for (char& c : folded_) c = UpperByte(c);
  if (++generation_ == 0) {
    // After 2^32 texts the marks of the first ones would read as current.
    std::fill(seen_.begin(), seen_.end(), 0);
    generation_ = 1;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(folded_.data());
  const size_t n = folded_.size();
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    if (has_single_ && single_[t[i]] != kNone) {
      seen_[single_[t[i]]] = generation_;
      any = true;
      if (kStopAtFirst) return true;
    }
    if (i + 1 == n) break;
    const uint16_t pair = Pair(t[i], t[i + 1]);
    const uint64_t word = pair_bits_[pair / 64];
    const uint64_t bit = uint64_t{1} << (pair % 64);
    if ((word & bit) == 0) continue;
    const size_t left = n - i;
    const uint32_t quad = left >= 4 ? Quad(t + i) : 0;
    // Different quads can share a bit, so passing here proves nothing yet; the compare below
    // decides.
    if (!Test(short_pair_bits_, pair) && (left < 4 || !Test(quad_bits_, QuadBit(quad)))) continue;
    // With 2 bits in earlier words and bits 3 and 9 set in this one, the pair at bit 9 has group 2
    // + 1 = 3.
    const uint32_t group = bits_before_word_[pair / 64] + static_cast<uint32_t>(std::popcount(word & (bit - 1)));
    for (uint32_t g = group_start_[group]; g < group_start_[group + 1]; ++g) {
      const uint32_t id = grouped_ids_[g];
      const std::string& e = entries_[id];
      // Must come before the compare, which would otherwise read past the text.
      if (e.size() > left) continue;
      const bool equal = e.size() < 4 ? std::memcmp(t + i, e.data(), e.size()) == 0
                                      : quads_[id] == quad && std::memcmp(t + i + 4, e.data() + 4, e.size() - 4) == 0;
      if (equal) {
        seen_[id] = generation_;
        any = true;
        if (kStopAtFirst) return true;
      }
    }
  }
  return any;
}

bool EntryMatcher::Find(std::string_view text) { return Scan<false>(text); }

bool EntryMatcher::AnyOccurs(std::string_view text) { return Scan<true>(text); }

}  // namespace tarvex
