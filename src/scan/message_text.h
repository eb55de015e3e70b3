// Reading a message's text file for the word search: MSG_DIR + "BB" + the
// message number text + ".MSG". Covered by message_text_test.cc.
#ifndef TARVEX_SCAN_MESSAGE_TEXT_H_
#define TARVEX_SCAN_MESSAGE_TEXT_H_

#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "match/text_search.h"

namespace tarvex {

// Into `*path`, whose storage is reused from one message to the next.
void FormMessageTextPath(const std::string& text_directory, const std::string& message_number_text,
                         std::string* path);

struct TextSearchAnswer {
  bool searchable = false;          // false: the file is missing, empty or of one byte
  std::optional<WordMatch> match;   // when a word was found
};

// Makes sure the file exists (a missing one is created empty), then searches
// all its bytes but the last, as binary: a Ctrl-Z is an ordinary byte and a
// text of any length is searched in pieces. Raises the run-time errors of
// opening and reading (75 for a file that may not be written, 62 when the
// file shrinks while it is read).
TextSearchAnswer SearchMessageText(Files& files, const std::string& path, WordSearcher& searcher,
                                   std::vector<char>& buffer);

}  // namespace tarvex

#endif  // TARVEX_SCAN_MESSAGE_TEXT_H_
