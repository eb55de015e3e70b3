// The bad-word list read from a real file, and the word search with those
// words on the same bytes as text, compared with a naive reference matcher.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/bad_words.h"
#include "files/files.h"
#include "fuzz/fuzz_support.h"
#include "match/text_search.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/reference_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarvex::fuzz::Check;
  // The reference tries every word at every position: quadratic, so short.
  if (size > 2048) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string& dir = tarvex::fuzz::FreshScratchDir();
  tarvex::WriteWhole(dir + "/BADWORD.LST", bytes);
  tarvex::PosixFileSystem fs;
  tarvex::Files files(fs);
  std::vector<std::string> words;
  try {
    words = tarvex::LoadBadWordList(files, dir + "/");
  } catch (const tarvex::RunError& e) {
    Check(e.number == tarvex::kInputPastEnd, "reading the list fails only with 62");
    return 0;
  }
  Check(words.size() <= tarvex::kMaxBadWords, "at most 50 words");
  tarvex::WordSearcher searcher(words);
  searcher.Reset();
  // Fed in pieces whose sizes come from the bytes themselves.
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t n = 1 + static_cast<uint8_t>(bytes[at]) % 7;
    const size_t take = n < bytes.size() - at ? n : bytes.size() - at;
    if (searcher.Feed(bytes.data() + at, take)) break;
    at += take;
  }
  const std::optional<tarvex::WordMatch> got = searcher.Result();
  const std::optional<tarvex::ReferenceMatch> want = tarvex::ReferenceFirstWord(bytes, words);
  Check(got.has_value() == want.has_value(), "a match is found exactly when the reference finds one");
  if (got) Check(got->word_index == want->word_index && got->position == want->position, "the same first match");
  return 0;
}
