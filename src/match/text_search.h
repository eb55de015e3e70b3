// The search of a message text for the words of the bad-word list: the first
// word in list order that occurs anywhere in the text, at its first
// occurrence, comparing ASCII letters without regard to case (other bytes
// only match themselves). Empty words never match. The text is fed in pieces
// of any size, so a text of any length is searched in bounded memory and a
// word may straddle two pieces. The automaton's memory is at most 16 MiB of
// fast table plus some 40 bytes a byte of the words up to 1 KiB long and 5
// bytes a byte of longer ones; a searcher's own is a few words and 4 bytes a
// long word. Covered by text_search_test.cc.
#ifndef TARVEX_MATCH_TEXT_SEARCH_H_
#define TARVEX_MATCH_TEXT_SEARCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

struct WordMatch {
  size_t word_index;  // 0-based index in the list given to the searcher
  uint64_t position;  // 1-based byte position of the first occurrence
};

// The matcher of one word list, built once and never changed afterwards, so
// that any number of searchers, on any threads, share it: a list of huge
// words is held once however many threads search with it.
class WordAutomaton {
 public:
  // Bounds the dense table to 16 MiB whatever the list looks like; that
  // still covers every state of any ordinary list.
  static constexpr size_t kDefaultDenseEntries = size_t{1} << 22;
  // Words longer than this are matched each on its own, by a table of 4
  // bytes a byte, not through the automaton, which takes some 40 bytes a
  // byte while it is built: a list of a few huge words stays within a small
  // multiple of its size.
  static constexpr size_t kLongestAutomatonWord = 1024;

  // Builds the matcher for `words` (in list order; empty ones are passed
  // over), with the fast transition table limited to `max_dense_entries`
  // entries (whole rows, but always one for the root); states beyond it take
  // the slower sparse path with the same results; and words longer than
  // `longest_automaton_word` matched on their own. Tests pass small limits
  // to exercise those paths.
  explicit WordAutomaton(const std::vector<std::string>& words, size_t max_dense_entries = kDefaultDenseEntries,
                         size_t longest_automaton_word = kLongestAutomatonWord);

  // True when no word can ever match (all empty or none).
  bool Empty() const { return first_word_ == kNoWord; }

 private:
  friend class WordSearcher;

  // Table entries and the cursor pack a state as a row offset (dense states)
  // or a state number (sparse states) plus these flag bits, so the common
  // step is one load and one compare.
  static constexpr uint32_t kOutputFlag = uint32_t{1} << 31;
  static constexpr uint32_t kSparseFlag = uint32_t{1} << 30;
  static constexpr uint32_t kValueMask = kSparseFlag - 1;
  static constexpr uint32_t kNoWord = UINT32_MAX;

  // A word matched on its own (Knuth-Morris-Pratt over folded bytes).
  struct LongWord {
    uint32_t index;                // in the list
    std::string folded;
    std::vector<uint32_t> border;  // of each prefix: its longest proper border
  };
  static LongWord MakeLongWord(uint32_t index, const std::string& word);

  void Build(const std::vector<std::string>& words, size_t max_dense_entries, size_t longest_automaton_word);
  uint32_t Encode(uint32_t state) const;
  uint32_t StateOf(uint32_t entry) const;
  uint32_t NextState(uint32_t state, uint32_t cls) const;
  uint32_t Step(uint32_t entry, uint32_t cls) const;

  // Automaton, states numbered in breadth-first order (the root is 0).
  std::array<uint8_t, 256> class_of_{};  // byte -> class; 0 = in no word
  uint32_t class_count_ = 1;
  uint32_t dense_rows_ = 1;        // states 0 .. dense_rows_-1 have a row
  std::vector<uint32_t> dense_;    // dense_rows_ x class_count_ entries
  // The children of s are the states child_begin_[s] .. child_begin_[s+1]-1.
  std::vector<uint32_t> child_begin_;
  std::vector<uint8_t> label_;     // class of the edge into each state
  std::vector<uint32_t> fail_;     // failure link of each state
  std::vector<uint32_t> min_output_;  // lowest word index ending at the state
  std::vector<uint32_t> word_length_;
  uint32_t first_word_ = kNoWord;  // lowest index of a non-empty word
  std::vector<LongWord> long_words_;
};

// One search through a text at a time, over a shared automaton: only the
// progress through the current text is the searcher's own.
class WordSearcher {
 public:
  explicit WordSearcher(std::shared_ptr<const WordAutomaton> automaton);
  // With an automaton of its own for `words` (see WordAutomaton).
  explicit WordSearcher(const std::vector<std::string>& words,
                        size_t max_dense_entries = WordAutomaton::kDefaultDenseEntries,
                        size_t longest_automaton_word = WordAutomaton::kLongestAutomatonWord);

  // Starts a new text.
  void Reset();

  // Feeds the next piece of the text. Returns true once the answer can no
  // longer change (the first non-empty word has been found), so the caller
  // may stop reading.
  bool Feed(const char* data, size_t size);

  // The answer for the text fed since Reset.
  std::optional<WordMatch> Result() const;

  // True when no word can ever match (all empty or none).
  bool Empty() const { return automaton_->Empty(); }

 private:
  using LongWord = WordAutomaton::LongWord;
  static constexpr uint32_t kNoWord = WordAutomaton::kNoWord;

  void FeedLongWord(const LongWord& word, uint32_t& matched, const uint8_t* bytes, size_t size);
  bool Record(uint32_t entry, uint64_t end_position);

  std::shared_ptr<const WordAutomaton> automaton_;

  // Progress through the current text.
  uint32_t cursor_ = 0;
  uint64_t offset_ = 0;
  uint32_t best_ = kNoWord;
  uint64_t best_position_ = 0;
  bool done_ = false;
  std::vector<uint32_t> long_matched_;  // bytes of each long word the text now ends with
};

}  // namespace tarvex

#endif  // TARVEX_MATCH_TEXT_SEARCH_H_
