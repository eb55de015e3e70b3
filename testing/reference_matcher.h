// A deliberately naive matcher for the bad-word search, used by tests as an
// oracle: it tries every word in list order at every position of the whole
// text, with no automaton and no streaming, so its answer is easy to trust.
#ifndef TARVEX_TESTING_REFERENCE_MATCHER_H_
#define TARVEX_TESTING_REFERENCE_MATCHER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

struct ReferenceMatch {
  size_t word_index;
  uint64_t position;  // 1-based

  bool operator==(const ReferenceMatch&) const = default;
};

// Same byte, or the same ASCII letter in the other case.
inline bool ReferenceBytesMatch(unsigned char a, unsigned char b) {
  if (a == b) return true;
  const bool a_letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
  return a_letter && (a ^ 0x20) == b;
}

inline bool ReferenceMatchesAt(const std::string& text, size_t start,
                               const std::string& word) {
  if (start + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (!ReferenceBytesMatch(static_cast<unsigned char>(text[start + k]),
                             static_cast<unsigned char>(word[k]))) {
      return false;
    }
  }
  return true;
}

inline std::optional<ReferenceMatch> ReferenceFirstWord(
    const std::string& text, const std::vector<std::string>& words) {
  for (size_t w = 0; w < words.size(); ++w) {
    if (words[w].empty()) continue;
    for (size_t start = 0; start < text.size(); ++start) {
      if (ReferenceMatchesAt(text, start, words[w])) {
        return ReferenceMatch{w, start + 1};
      }
    }
  }
  return std::nullopt;
}

}  // namespace tarvex

#endif  // TARVEX_TESTING_REFERENCE_MATCHER_H_
