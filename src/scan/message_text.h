// Reading a message's text file for the word search: MSG_DIR + "BB" + the
// message number text + ".MSG". Covered by message_text_test.cc.
#ifndef TARVEX_SCAN_MESSAGE_TEXT_H_
#define TARVEX_SCAN_MESSAGE_TEXT_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "match/text_search.h"

namespace tarvex {

inline constexpr size_t kMessageTextPieceSize = 64 * 1024;

// Into `*path`, whose storage is reused from one message to the next.
void FormMessageTextPath(const std::string& text_directory, const std::string& message_number_text,
                         std::string* path);

struct TextSearchAnswer {
  bool searchable = false;          // false: the file is missing, empty or of one byte
  std::optional<WordMatch> match;   // when a word was found
  bool created = false;             // the file was missing and is now there, empty
};

// Makes sure the file exists (a missing one is created empty), then searches
// all its bytes but the last, as binary: a Ctrl-Z is an ordinary byte and a
// text of any length is searched in pieces. Raises the run-time errors of
// opening and reading (75 for a file that may not be written, 62 when the
// file shrinks while it is read). `missing_at`: see
// Files::OpenForAppendAndRead.
TextSearchAnswer SearchMessageText(Files& files, const std::string& path, WordSearcher& searcher,
                                   std::vector<char>& buffer, const std::string* missing_at = nullptr);

// Feeds all bytes but the last of a text of `length` bytes (at least 2) to
// `searcher`, in pieces of `buffer`'s size (`piece_size` when it is smaller),
// until the answer is settled;
// `read(offset, data, size)` gives the bytes read, fewer only at the end.
// False when a read came short: the text shrank while it was read.
template <typename Read>
bool FeedMessageText(uint64_t length, Read&& read, WordSearcher& searcher, std::vector<char>& buffer,
                     size_t piece_size = kMessageTextPieceSize) {
  if (buffer.size() < piece_size) buffer.resize(piece_size);
  searcher.Reset();
  // The last byte is never part of the searched text.
  const uint64_t searched = length - 1;
  uint64_t offset = 0;
  bool settled = searcher.Empty();
  while (offset < searched && !settled) {
    const uint64_t want = std::min<uint64_t>(buffer.size(), searched - offset);
    const uint64_t got = read(offset, buffer.data(), static_cast<size_t>(want));
    if (got < want) return false;
    settled = searcher.Feed(buffer.data(), static_cast<size_t>(got));
    offset += got;
  }
  return true;
}

}  // namespace tarvex

#endif  // TARVEX_SCAN_MESSAGE_TEXT_H_
