// Which of a fixed set of entries occur in a short text (a title or a
// sender), comparing ASCII letters without regard to case: the same answers
// as finding each entry in the upper-cased text, for a few hundred entries at
// the cost of one pass over the text. A table of the entries' first two
// bytes filters the positions where an entry can start. Covered by
// entry_matcher_test.cc.
#ifndef TARVEX_SCAN_ENTRY_MATCHER_H_
#define TARVEX_SCAN_ENTRY_MATCHER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvex {

class EntryMatcher {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  EntryMatcher() {
    for (uint32_t& id : single_) id = kNone;
  }

  // The id of `entry` (the same for the same text, letters compared without
  // case); kNone for an empty entry, which never occurs.
  uint32_t Add(std::string_view entry);

  // Finds every entry occurring in `text`; Present then answers for it.
  // True when any entry occurs.
  bool Find(std::string_view text);
  bool Present(uint32_t id) const { return id != kNone && seen_[id] == generation_; }

  // True when any entry occurs in `text` (Present is then undefined).
  bool AnyOccurs(std::string_view text);

 private:
  template <bool kStopAtFirst>
  bool Scan(std::string_view text);
  static uint16_t Pair(unsigned char a, unsigned char b) { return static_cast<uint16_t>(a << 8 | b); }
  // Packs the entries of two bytes and more by their first two bytes, after
  // the entries change.
  void Pack();

  std::vector<std::string> entries_;  // upper case
  std::unordered_map<std::string, uint32_t> ids_;
  uint32_t single_[256];  // id of the one-byte entry of each byte, or kNone
  bool has_single_ = false;
  // Entries of two bytes and more: a bit for each pair of first bytes that
  // some entry starts with, and the ids grouped by pair in the order of the
  // pairs. A pair's group is found by counting the bits before its own.
  std::vector<uint64_t> pair_bits_ = std::vector<uint64_t>(65536 / 64);
  std::unordered_map<uint16_t, std::vector<uint32_t>> by_pair_;
  bool packed_ = true;
  std::vector<uint32_t> bits_before_word_;  // set bits in the words before each
  std::vector<uint32_t> group_start_;       // into grouped_ids_, one per set bit and one past
  std::vector<uint32_t> grouped_ids_;
  std::vector<uint32_t> seen_;
  uint32_t generation_ = 0;
  std::string folded_;
};

}  // namespace tarvex

#endif  // TARVEX_SCAN_ENTRY_MATCHER_H_
