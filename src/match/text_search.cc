// The word searcher: an Aho-Corasick automaton over case-folded bytes. Bytes
// are first mapped to classes (one per folded byte used by some word, plus one
// for every other byte) so that a dense transition table stays narrow. States
// are numbered breadth-first; the shallow ones, where a scan spends nearly all
// its time, get a dense row, and the rest (only reached by long, pathological
// lists) use their sorted child list and failure links. Each state knows the
// lowest word index among all words ending there, so a step that reaches a
// state with a lower index than the best so far records a new answer.
#include "match/text_search.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string_view>

#include "rules/text_rules.h"

namespace tarvex {
namespace {

// The byte as the automaton sees it: only ASCII letters fold, never by the
// locale's rules.
uint8_t Fold(char c) { return static_cast<uint8_t>(UpperByte(c)); }

bool FoldedLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = Fold(a[i]);
    const uint8_t y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

size_t FoldedCommonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && Fold(a[i]) == Fold(b[i])) ++i;
  return i;
}

// The trie as first built: nodes in depth-first creation order.
struct RawTrie {
  std::vector<uint32_t> parent;
  std::vector<uint8_t> label;
  std::vector<uint32_t> word;  // lowest word index ending at the node
};

void CheckFits(size_t count) {
  // State numbers must leave room for the flag bits of a table entry.
  if (count >= (size_t{1} << 30)) {
    throw std::length_error("word list too large");
  }
}

// Inserting the words in folded sorted order lets each word share its common
// prefix with the one before, with no child search, and creates the children
// of every node in increasing class order.
RawTrie BuildRawTrie(const std::vector<std::string>& words,
                     const std::array<uint8_t, 256>& class_of) {
  std::vector<uint32_t> order;
  size_t total = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].empty()) continue;
    order.push_back(static_cast<uint32_t>(i));
    total += words[i].size();
  }
  CheckFits(total + 1);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return FoldedLess(words[a], words[b]);
  });

  RawTrie trie;
  trie.parent.reserve(total + 1);
  trie.label.reserve(total + 1);
  trie.word.reserve(total + 1);
  trie.parent.push_back(0);
  trie.label.push_back(0);
  trie.word.push_back(UINT32_MAX);
  std::vector<uint32_t> path{0};  // nodes along the previous word
  std::string_view previous;
  for (uint32_t index : order) {
    const std::string_view word = words[index];
    const size_t shared = FoldedCommonPrefix(previous, word);
    path.resize(shared + 1);
    for (size_t d = shared; d < word.size(); ++d) {
      const auto node = static_cast<uint32_t>(trie.parent.size());
      trie.parent.push_back(path[d]);
      trie.label.push_back(class_of[static_cast<uint8_t>(word[d])]);
      trie.word.push_back(UINT32_MAX);
      path.push_back(node);
    }
    uint32_t& end = trie.word[path[word.size()]];
    end = std::min(end, index);
    previous = word;
  }
  return trie;
}

// Renumbers the nodes breadth-first. Children of a node then get consecutive
// numbers, and the children of node s come right after those of s-1, so one
// offset per state describes every child list.
void Renumber(const RawTrie& trie, std::vector<uint32_t>& child_begin,
              std::vector<uint8_t>& label, std::vector<uint32_t>& word) {
  const size_t n = trie.parent.size();
  // Children grouped by parent, keeping creation (= class) order.
  std::vector<uint32_t> start(n + 1, 0);
  for (size_t v = 1; v < n; ++v) ++start[trie.parent[v] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<uint32_t> children(n > 0 ? n - 1 : 0);
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t v = 1; v < n; ++v) {
      children[fill[trie.parent[v]]++] = static_cast<uint32_t>(v);
    }
  }
  std::vector<uint32_t> queue;  // old numbers in breadth-first order
  queue.reserve(n);
  queue.push_back(0);
  child_begin.assign(n + 1, 0);
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t old = queue[head];
    child_begin[head] = static_cast<uint32_t>(queue.size());
    for (uint32_t k = start[old]; k < start[old + 1]; ++k) {
      queue.push_back(children[k]);
    }
  }
  child_begin[n] = static_cast<uint32_t>(n);
  label.resize(n);
  word.resize(n);
  for (size_t v = 0; v < n; ++v) {
    label[v] = trie.label[queue[v]];
    word[v] = trie.word[queue[v]];
  }
}

}  // namespace

WordAutomaton::WordAutomaton(const std::vector<std::string>& words, size_t max_dense_entries,
                             size_t longest_automaton_word) {
  Build(words, max_dense_entries, longest_automaton_word);
}

WordSearcher::WordSearcher(std::shared_ptr<const WordAutomaton> automaton)
    : automaton_(std::move(automaton)), long_matched_(automaton_->long_words_.size(), 0) {
  Reset();
}

WordSearcher::WordSearcher(const std::vector<std::string>& words, size_t max_dense_entries,
                           size_t longest_automaton_word)
    : WordSearcher(std::make_shared<const WordAutomaton>(words, max_dense_entries, longest_automaton_word)) {}

WordAutomaton::LongWord WordAutomaton::MakeLongWord(uint32_t index, const std::string& word) {
  LongWord long_word{index, std::string(word.size(), '\0'), std::vector<uint32_t>(word.size(), 0)};
  std::string& p = long_word.folded;
  for (size_t i = 0; i < word.size(); ++i) p[i] = static_cast<char>(Fold(word[i]));
  for (size_t i = 1, k = 0; i < p.size(); ++i) {
    while (k > 0 && p[i] != p[k]) k = long_word.border[k - 1];
    if (p[i] == p[k]) ++k;
    long_word.border[i] = static_cast<uint32_t>(k);
  }
  return long_word;
}

void WordAutomaton::Build(const std::vector<std::string>& words, size_t max_dense_entries,
                         size_t longest_automaton_word) {
  CheckFits(words.size());
  word_length_.resize(words.size());
  std::array<bool, 256> used{};
  // The list as the automaton sees it: long words left out, in their place.
  std::vector<std::string> automaton_words(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    word_length_[i] = static_cast<uint32_t>(words[i].size());
    if (words[i].empty()) continue;
    if (first_word_ == kNoWord) first_word_ = static_cast<uint32_t>(i);
    if (words[i].size() > longest_automaton_word) {
      CheckFits(words[i].size());
      long_words_.push_back(MakeLongWord(static_cast<uint32_t>(i), words[i]));
      continue;
    }
    automaton_words[i] = words[i];
    for (char c : words[i]) used[Fold(c)] = true;
  }
  for (size_t b = 0; b < 256; ++b) {
    if (used[b]) class_of_[b] = static_cast<uint8_t>(class_count_++);
  }
  for (size_t b = 0; b < 256; ++b) class_of_[b] = class_of_[Fold(static_cast<char>(b))];

  std::vector<uint32_t> word_at;
  Renumber(BuildRawTrie(automaton_words, class_of_), child_begin_, label_, word_at);
  const size_t n = label_.size();

  // Row offsets must also fit beside the flag bits.
  const size_t fit = kValueMask / class_count_;
  dense_rows_ = static_cast<uint32_t>(std::max<size_t>(
      1, std::min({max_dense_entries / class_count_, fit, n})));
  dense_.assign(size_t{dense_rows_} * class_count_, 0);
  fail_.assign(n, 0);
  min_output_.assign(n, kNoWord);

  // Breadth-first: a state's failure target is shallower, hence numbered
  // lower, so its links, outputs and row are final when the state is reached.
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t child = child_begin_[s]; child < child_begin_[s + 1];
         ++child) {
      fail_[child] = s == 0 ? 0 : NextState(fail_[s], label_[child]);
      min_output_[child] = std::min(word_at[child], min_output_[fail_[child]]);
    }
    if (s >= dense_rows_) continue;
    uint32_t* row = &dense_[size_t{s} * class_count_];
    if (s != 0) {
      const uint32_t* fallback = &dense_[size_t{fail_[s]} * class_count_];
      std::copy(fallback, fallback + class_count_, row);
    }
    for (uint32_t child = child_begin_[s]; child < child_begin_[s + 1];
         ++child) {
      row[label_[child]] = Encode(child);
    }
  }
}

uint32_t WordAutomaton::Encode(uint32_t state) const {
  const uint32_t flags = min_output_[state] == kNoWord ? 0 : kOutputFlag;
  if (state < dense_rows_) return (state * class_count_) | flags;
  return state | kSparseFlag | flags;
}

uint32_t WordAutomaton::StateOf(uint32_t entry) const {
  if (entry & kSparseFlag) return entry & kValueMask;
  return (entry & kValueMask) / class_count_;
}

// The full transition, from any state; used while building and on the
// sparse path. Failure links always end in the root, which has a dense row.
uint32_t WordAutomaton::NextState(uint32_t state, uint32_t cls) const {
  for (;;) {
    if (state < dense_rows_) {
      return StateOf(dense_[size_t{state} * class_count_ + cls]);
    }
    const auto first = label_.begin() + child_begin_[state];
    const auto last = label_.begin() + child_begin_[state + 1];
    const auto it = std::lower_bound(first, last, cls);
    if (it != last && *it == cls) {
      return static_cast<uint32_t>(it - label_.begin());
    }
    state = fail_[state];
  }
}

uint32_t WordAutomaton::Step(uint32_t entry, uint32_t cls) const {
  if ((entry & kSparseFlag) == 0) return dense_[(entry & kValueMask) + cls];
  return Encode(NextState(entry & kValueMask, cls));
}

// Called only when the entered state has outputs. The first time a word is
// recorded is its first occurrence: had it occurred before, it or a lower
// word would already be the best and block it.
bool WordSearcher::Record(uint32_t entry, uint64_t end_position) {
  const WordAutomaton& a = *automaton_;
  const uint32_t word = a.min_output_[a.StateOf(entry)];
  if (word < best_) {
    best_ = word;
    best_position_ = end_position - a.word_length_[word] + 1;
    done_ = best_ == a.first_word_;
  }
  return done_;
}

void WordSearcher::Reset() {
  cursor_ = 0;  // the root: row 0, no outputs
  offset_ = 0;
  best_ = kNoWord;
  best_position_ = 0;
  done_ = Empty();
  std::fill(long_matched_.begin(), long_matched_.end(), 0);
}

// Stops at the word's first occurrence, which is the one a later answer
// names; a word with an index above the best so far can change nothing.
void WordSearcher::FeedLongWord(const LongWord& word, uint32_t& matched, const uint8_t* bytes, size_t size) {
  const auto* p = reinterpret_cast<const uint8_t*>(word.folded.data());
  const size_t length = word.folded.size();
  size_t k = matched;
  if (k == length || word.index > best_) return;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = Fold(static_cast<char>(bytes[i]));
    while (k > 0 && p[k] != b) k = word.border[k - 1];
    if (p[k] == b) ++k;
    if (k == length) {
      if (word.index < best_) {
        best_ = word.index;
        best_position_ = offset_ + i + 1 - length + 1;
        done_ = best_ == automaton_->first_word_;
      }
      break;
    }
  }
  matched = static_cast<uint32_t>(k);
}

bool WordSearcher::Feed(const char* data, size_t size) {
  if (done_) return true;
  const WordAutomaton& a = *automaton_;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  const uint32_t* dense = a.dense_.data();
  const uint8_t* class_of = a.class_of_.data();
  uint32_t cursor = cursor_;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t cls = class_of[bytes[i]];
    // Plain dense states (no flags) are the common case: one table load.
    cursor = cursor < WordAutomaton::kSparseFlag ? dense[cursor + cls] : a.Step(cursor, cls);
    if ((cursor & WordAutomaton::kOutputFlag) && Record(cursor, offset_ + i + 1)) {
      return true;
    }
  }
  for (size_t w = 0; w < a.long_words_.size(); ++w) {
    FeedLongWord(a.long_words_[w], long_matched_[w], bytes, size);
    if (done_) return true;
  }
  cursor_ = cursor;
  offset_ += size;
  return false;
}

std::optional<WordMatch> WordSearcher::Result() const {
  if (best_ == kNoWord) return std::nullopt;
  return WordMatch{best_, best_position_};
}

}  // namespace tarvex
