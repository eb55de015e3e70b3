// Which of a fixed set of entries occur in a short text (a title or a
// sender), comparing ASCII letters without regard to case: the same answers
// as finding each entry in the upper-cased text, for a few hundred entries at
// the cost of one pass over the text. Tables of the entries' first two and
// first four bytes filter the positions where an entry can start. Covered
// by compiled_selection_test.cc.
#ifndef TARVEX_MATCH_ENTRY_MATCHER_H_
#define TARVEX_MATCH_ENTRY_MATCHER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
  static uint32_t Quad(const unsigned char* p);
  // Knuth's multiplicative hash (2^32 over the golden ratio): the top 16 bits
  // of the product spread four bytes over the table's 65,536 bits.
  static uint16_t QuadBit(uint32_t quad) { return static_cast<uint16_t>((quad * 2654435761u) >> 16); }
  static bool Test(const std::vector<uint64_t>& bits, uint16_t i) { return (bits[i / 64] >> (i % 64) & 1) != 0; }
  static void Set(std::vector<uint64_t>& bits, uint16_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }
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
  std::vector<std::pair<uint16_t, uint32_t>> by_pair_;  // pair, id
  // Pairs that begin an entry of two or three bytes, and a hashed bit for
  // the first four bytes of each longer entry: most positions where a pair
  // begins some entry are passed over on these alone.
  std::vector<uint64_t> short_pair_bits_ = std::vector<uint64_t>(65536 / 64);
  std::vector<uint64_t> quad_bits_ = std::vector<uint64_t>(65536 / 64);
  std::vector<uint32_t> quads_;  // first four bytes of each entry of four bytes and more
  bool packed_ = true;
  std::vector<uint32_t> bits_before_word_;  // set bits in the words before each
  std::vector<uint32_t> group_start_;       // into grouped_ids_, one per set bit and one past
  std::vector<uint32_t> grouped_ids_;
  std::vector<uint32_t> seen_;
  uint32_t generation_ = 0;
  std::string folded_;  // the text or entry in hand, upper-cased
};

}  // namespace tarvex

#endif  // TARVEX_MATCH_ENTRY_MATCHER_H_
