// Tests of the word searcher: a table of hand-picked cases, the streaming
// contract of Feed, and comparisons against the naive reference matcher over
// every short text on a tiny alphabet and over random longer ones, fed in
// random pieces, with the dense table cut down to force the sparse path and
// with words matched each on its own; and the memory a list of huge words
// takes.
#include "match/text_search.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "testing/reference_matcher.h"

namespace tarvex {
namespace {

using Words = std::vector<std::string>;
using namespace std::string_literals;

// Table limits that leave only the root, or a few rows, in the dense table.
constexpr size_t kRootOnly = 0;
const size_t kTinyTables[] = {kRootOnly, 7, 25};

std::optional<ReferenceMatch> Convert(const std::optional<WordMatch>& match) {
  if (!match) return std::nullopt;
  return ReferenceMatch{match->word_index, match->position};
}

std::optional<ReferenceMatch> SearchWhole(WordSearcher& searcher,
                                          const std::string& text) {
  searcher.Reset();
  searcher.Feed(text.data(), text.size());
  return Convert(searcher.Result());
}

std::optional<ReferenceMatch> SearchBytewise(WordSearcher& searcher,
                                             const std::string& text) {
  searcher.Reset();
  for (char c : text) searcher.Feed(&c, 1);
  return Convert(searcher.Result());
}

// Pieces of 0 to 9 bytes, so empty pieces and every straddle occur.
std::optional<ReferenceMatch> SearchInPieces(WordSearcher& searcher,
                                             const std::string& text,
                                             std::mt19937& rng) {
  searcher.Reset();
  std::uniform_int_distribution<size_t> piece(0, 9);
  size_t at = 0;
  while (at < text.size()) {
    const size_t n = std::min(piece(rng), text.size() - at);
    searcher.Feed(text.data() + at, n);
    at += n;
  }
  return Convert(searcher.Result());
}

std::string Describe(const std::optional<ReferenceMatch>& match) {
  if (!match) return "none";
  return "word " + std::to_string(match->word_index) + " at " +
         std::to_string(match->position);
}

struct Case {
  const char* name;
  Words words;
  std::string text;
  std::optional<ReferenceMatch> expected;
};

const Case kCases[] = {
    {"list order beats text order", {"world", "hello"}, "hello world",
     ReferenceMatch{0, 7}},
    {"later word seen first, earlier word later", {"b", "a"}, "aab",
     ReferenceMatch{0, 3}},
    {"first occurrence", {"ab"}, "xxabyyab", ReferenceMatch{0, 3}},
    {"no match", {"spam", "eggs"}, "ham and cheese", std::nullopt},
    {"lower-case word, mixed text", {"spam"}, "Buy SpAm now",
     ReferenceMatch{0, 5}},
    {"upper-case word, lower text", {"SPAM"}, "spam", ReferenceMatch{0, 1}},
    {"high bytes fold not", {"\xE9"}, "caf\xC9", std::nullopt},
    {"high bytes match themselves", {"caf\xE9"}, "CAF\xE9",
     ReferenceMatch{0, 1}},
    {"bytes 0x20 apart that are no letters", {"@[\\]^_"}, "`{|}~\x7F",
     std::nullopt},
    {"a line end breaks a word", {"badword", "bad word"}, "bad\r\nword",
     std::nullopt},
    {"control bytes are ordinary", {"a\r\nb\x1A", "x\0y"s},
     "..A\r\nB\x1A x\0Y"s, ReferenceMatch{0, 3}},
    {"NUL inside a word", {"x\0y"s}, "x y x\0Y"s, ReferenceMatch{0, 5}},
    {"empty words are passed over", {"", "b", "", "a"}, "ab",
     ReferenceMatch{1, 2}},
    {"only empty words", {"", ""}, "abc", std::nullopt},
    {"empty list", {}, "abc", std::nullopt},
    {"empty text", {"a"}, "", std::nullopt},
    {"word is the whole text", {"Hello"}, "hELLO", ReferenceMatch{0, 1}},
    {"word longer than text", {"hello!"}, "hello", std::nullopt},
    {"overlapping occurrences", {"ABAB"}, "xABABAB", ReferenceMatch{0, 2}},
    {"failure inside a run", {"aab"}, "aaab", ReferenceMatch{0, 2}},
    {"longer word first, prefix first in text", {"abc", "ab"}, "xabx abc",
     ReferenceMatch{0, 6}},
    {"prefix first in list", {"ab", "abc"}, "abc", ReferenceMatch{0, 1}},
    {"suffix first in list", {"bc", "abc"}, "abc", ReferenceMatch{0, 2}},
    {"word ending inside another's path", {"abcd", "c"}, "abce",
     ReferenceMatch{1, 3}},
    {"inner word, then the long one", {"abcd", "bc"}, "abcabcd",
     ReferenceMatch{0, 4}},
    {"duplicates keep the earlier index", {"foo", "FOO"}, "xFoo",
     ReferenceMatch{0, 2}},
    {"duplicates after another word", {"bar", "foo", "FOO"}, "FOO",
     ReferenceMatch{1, 1}},
};

TEST(WordSearcherTest, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ReferenceFirstWord(c.text, c.words), c.expected);
    WordSearcher searcher(c.words);
    EXPECT_EQ(SearchWhole(searcher, c.text), c.expected);
    EXPECT_EQ(SearchBytewise(searcher, c.text), c.expected);
    WordSearcher sparse(c.words, kRootOnly);
    EXPECT_EQ(SearchBytewise(sparse, c.text), c.expected);
    WordSearcher each_alone(c.words, WordAutomaton::kDefaultDenseEntries, 0);
    EXPECT_EQ(SearchBytewise(each_alone, c.text), c.expected);
  }
}

TEST(WordSearcherTest, FeedTellsWhenTheAnswerIsFinal) {
  WordSearcher searcher({"", "x", "y"});
  EXPECT_FALSE(searcher.Feed("", 0));
  EXPECT_FALSE(searcher.Feed("ay", 2));  // a later word: x may still come
  EXPECT_EQ(Convert(searcher.Result()), (ReferenceMatch{2, 2}));
  EXPECT_TRUE(searcher.Feed("bxy", 3));
  EXPECT_EQ(Convert(searcher.Result()), (ReferenceMatch{1, 4}));
  EXPECT_TRUE(searcher.Feed("xx", 2));  // nothing changes any more
  EXPECT_EQ(Convert(searcher.Result()), (ReferenceMatch{1, 4}));

  // Positions and state start over; a half-seen word does not carry over.
  searcher.Reset();
  EXPECT_EQ(searcher.Result(), std::nullopt);
  EXPECT_TRUE(searcher.Feed("X", 1));
  EXPECT_EQ(Convert(searcher.Result()), (ReferenceMatch{1, 1}));
}

TEST(WordSearcherTest, ResetForgetsAPartialWord) {
  WordSearcher searcher({"abc"});
  searcher.Feed("ab", 2);
  searcher.Reset();
  EXPECT_FALSE(searcher.Feed("c", 1));
  EXPECT_EQ(searcher.Result(), std::nullopt);
}

TEST(WordSearcherTest, EmptyWhenNoWordCanMatch) {
  const struct {
    Words words;
    bool empty;
  } kLists[] = {{{}, true}, {{"", ""}, true}, {{"", "a"}, false}};
  for (const auto& list : kLists) {
    WordSearcher searcher(list.words);
    EXPECT_EQ(searcher.Empty(), list.empty);
    // With nothing to find the answer is final from the start.
    EXPECT_EQ(searcher.Feed("b", 1), list.empty);
  }
}

// Long words planted in a long text, fed in ragged pieces, with the dense
// table full or cut down.
TEST(WordSearcherTest, WordsStraddlingPieces) {
  std::mt19937 rng(20240611);
  const Words words = {"needle in a haystack", "stack", "Hay"};
  std::string text;
  std::uniform_int_distribution<int> filler('a', 'z');
  for (int i = 0; i < 3000; ++i) {
    text += static_cast<char>(filler(rng));
    if (i == 1000) text += "NEEDLE IN A HAYSTACK";
    if (i == 2000) text += "Needle in a haystack";
  }
  const auto expected = ReferenceFirstWord(text, words);
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(expected->word_index, 0u);
  WordSearcher full(words);
  WordSearcher sparse(words, kRootOnly);
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(SearchInPieces(full, text, rng), expected);
    EXPECT_EQ(SearchInPieces(sparse, text, rng), expected);
  }
  EXPECT_EQ(SearchBytewise(full, text), expected);
}

// Searchers over one automaton, each in the middle of its own text, fed in
// turns: on the dense and the sparse path and with words matched on their
// own, every searcher gives its own text's answer.
TEST(WordSearcherTest, SearchersOverOneAutomatonKeepTheirOwnProgress) {
  const Words words = {"needle in a haystack", "stack", "Hay", "ack"};
  const std::string texts[] = {"a haystack, a NEEDLE IN A HAYSTACK", "one stack of hay", "nothing here at all",
                               "needle in a hay... stack"};
  for (const size_t dense : {WordAutomaton::kDefaultDenseEntries, kRootOnly}) {
    for (const size_t longest : {WordAutomaton::kLongestAutomatonWord, size_t{3}}) {
      SCOPED_TRACE(std::to_string(dense) + " dense entries, words over " + std::to_string(longest) + " alone");
      const auto automaton = std::make_shared<const WordAutomaton>(words, dense, longest);
      std::vector<WordSearcher> searchers(std::size(texts), WordSearcher(automaton));
      for (size_t at = 0; at < 40; ++at) {
        for (size_t t = 0; t < std::size(texts); ++t) {
          if (at < texts[t].size()) searchers[t].Feed(&texts[t][at], 1);
        }
      }
      for (size_t t = 0; t < std::size(texts); ++t) {
        EXPECT_EQ(Convert(searchers[t].Result()), ReferenceFirstWord(texts[t], words)) << texts[t];
      }
    }
  }
}

// Text bytes: letters in both cases, blanks and line ends, Ctrl-Z and a high
// byte. Words also draw on bytes that never occur in the text, including the
// other case of the high byte, which must not match it.
const char kTextAlphabet[] = {'a', 'A', 'b', ' ', '\r', '\n', '\x1A', '\xE9'};
const char kWordAlphabet[] = {'a',    'A',  'b',    'B',    ' ',   '\r',
                              '\n',   '\x1A', '\xE9', '\xC9', '\0'};

Words RandomWords(std::mt19937& rng, size_t max_length) {
  std::uniform_int_distribution<size_t> count(0, 4);
  std::uniform_int_distribution<size_t> length(0, max_length);
  std::uniform_int_distribution<size_t> text_byte(0, sizeof kTextAlphabet - 1);
  std::uniform_int_distribution<size_t> word_byte(0, sizeof kWordAlphabet - 1);
  std::bernoulli_distribution rare(0.1);
  Words words(count(rng));
  for (std::string& word : words) {
    word.resize(length(rng));
    for (char& c : word) {
      c = rare(rng) ? kWordAlphabet[word_byte(rng)]
                    : kTextAlphabet[text_byte(rng)];
    }
  }
  return words;
}

std::string ListForTrace(const Words& words) {
  std::string out;
  for (const std::string& word : words) {
    out += '[';
    for (char c : word) out += std::to_string(static_cast<uint8_t>(c)) + ' ';
    out += ']';
  }
  return out;
}

// Every text of up to five bytes, against random lists of short words.
TEST(WordSearcherTest, MatchesReferenceOnAllShortTexts) {
  std::mt19937 rng(1);
  constexpr size_t kMaxLength = 5;
  for (int list = 0; list < 60; ++list) {
    const Words words = RandomWords(rng, 4);
    SCOPED_TRACE(ListForTrace(words));
    WordSearcher full(words);
    WordSearcher sparse(words, kTinyTables[list % 3]);
    // Words of more than 0 to 3 bytes matched each on its own.
    WordSearcher split(words, WordAutomaton::kDefaultDenseEntries, list % 4);
    std::vector<size_t> digits;  // the text as indices into the alphabet
    while (digits.size() <= kMaxLength) {
      std::string text;
      for (size_t d : digits) text += kTextAlphabet[d];
      const auto expected = ReferenceFirstWord(text, words);
      const auto got = SearchWhole(full, text);
      const auto got_sparse = SearchWhole(sparse, text);
      const auto got_split = SearchWhole(split, text);
      if (got != expected || got_sparse != expected || got_split != expected) {
        ADD_FAILURE() << "text " << ListForTrace({text}) << ": expected " << Describe(expected) << ", got "
                      << Describe(got) << " / sparse " << Describe(got_sparse) << " / split " << Describe(got_split);
        return;
      }
      // Next text: count in base 8, growing by one digit on overflow.
      size_t k = 0;
      while (k < digits.size() && ++digits[k] == sizeof kTextAlphabet) {
        digits[k++] = 0;
      }
      if (k == digits.size()) digits.push_back(0);
    }
  }
}

// Longer texts and words, so the automaton is deep and failure links chain.
TEST(WordSearcherTest, MatchesReferenceOnRandomTexts) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<size_t> text_length(0, 300);
  std::uniform_int_distribution<size_t> text_byte(0, sizeof kTextAlphabet - 1);
  // Texts over a and b only match long words often enough to matter.
  std::bernoulli_distribution narrow(0.5);
  for (int list = 0; list < 600; ++list) {
    const Words words = RandomWords(rng, 8);
    SCOPED_TRACE(ListForTrace(words));
    WordSearcher full(words);
    WordSearcher sparse(words, kTinyTables[list % 3]);
    WordSearcher split(words, WordAutomaton::kDefaultDenseEntries, list % 9);
    for (int round = 0; round < 20; ++round) {
      const size_t alphabet = narrow(rng) ? 3 : sizeof kTextAlphabet;
      std::string text(text_length(rng), ' ');
      for (char& c : text) c = kTextAlphabet[text_byte(rng) % alphabet];
      SCOPED_TRACE(ListForTrace({text}));
      const auto expected = ReferenceFirstWord(text, words);
      ASSERT_EQ(SearchInPieces(full, text, rng), expected);
      ASSERT_EQ(SearchInPieces(sparse, text, rng), expected);
      ASSERT_EQ(SearchInPieces(split, text, rng), expected);
    }
  }
}

// A list of long words over all 256 byte values: by default each is matched
// on its own, and in an automaton they overflow the default dense table, so
// that one runs deep into the sparse path.
TEST(WordSearcherTest, LongWordsOverAllBytes) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> any_byte(0, 255);
  auto random_bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(any_byte(rng));
    return s;
  };
  Words words;
  for (int i = 0; i < 6; ++i) words.push_back(random_bytes(40000));
  words.push_back(words[3].substr(0, 20000));  // shares a long prefix
  auto flip_case = [](std::string s) {
    for (char& c : s) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c ^= 0x20;
    }
    return s;
  };
  std::string near_miss = words[2];
  near_miss.back() = static_cast<char>(near_miss.back() ^ 0x01);
  const std::string text = random_bytes(5000) + words[5] + random_bytes(100) +
                           near_miss + words[6] + flip_case(words[2]) +
                           random_bytes(5000);
  const auto expected = ReferenceFirstWord(text, words);
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(expected->word_index, 2u);
  WordSearcher searcher(words);
  WordSearcher automaton(words, WordAutomaton::kDefaultDenseEntries, SIZE_MAX);
  std::mt19937 pieces(4);
  for (WordSearcher* s : {&searcher, &automaton}) {
    EXPECT_EQ(SearchWhole(*s, text), expected);
    EXPECT_EQ(SearchInPieces(*s, text, pieces), expected);
  }
}

// A figure of /proc/self/status, in bytes.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

// How far the resident memory of a child process rises above where it stood
// while the child builds the automaton of `words` and searches a text with
// each of `searchers` searchers sharing it; -1 when it cannot be told.
int64_t PeakGrowthBuilding(const Words& words, int searchers) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    int64_t growth = -1;
    // "5" resets the peak to what is resident now.
    if (std::ofstream("/proc/self/clear_refs") << "5") {
      const int64_t before = StatusBytes("VmRSS");
      const auto automaton = std::make_shared<const WordAutomaton>(words);
      std::vector<WordSearcher> all(static_cast<size_t>(searchers), WordSearcher(automaton));
      for (WordSearcher& searcher : all) searcher.Feed("a text to search", 16);
      growth = StatusBytes("VmHWM") - before;
    }
    (void)!write(fds[1], &growth, sizeof growth);
    _exit(0);
  }
  close(fds[1]);
  int64_t growth = -1;
  if (pid < 0 || read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return growth;
}

// A list of a few very long words (a BADWORD.LST of 100 MB once took 3 GB,
// and 8.3 GB when each of 15 threads built its own) and a few short ones,
// searched by one searcher and by sixteen.
TEST(WordSearcherTest, MemoryIsASmallMultipleOfTheWordsLength) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory resident";
#endif
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> letter('a', 'z');
  Words words = {"spam", "lottery"};
  size_t total = 0;
  for (int i = 0; i < 4; ++i) {
    std::string word(4 << 20, ' ');
    for (char& c : word) c = static_cast<char>(letter(rng));
    total += word.size();
    words.push_back(std::move(word));
  }
  // The dense table alone may take 16 MiB whatever the list.
  const int64_t bound = 8 * static_cast<int64_t>(total) + (24 << 20);
  for (const int searchers : {1, 16}) {
    const int64_t growth = PeakGrowthBuilding(words, searchers);
    if (growth < 0) GTEST_SKIP() << "resident memory cannot be measured here";
    EXPECT_LE(growth, bound) << "for words of " << total << " bytes and " << searchers << " searchers";
  }
}

}  // namespace
}  // namespace tarvex
