/*
 * Opens one message's text on the text channel, passes its bytes through a reading callback to
 * FeedMessageText and turns the searcher's result into an answer. The caller forms the path first.
 */
#include "scan/message_text.h"

#include "rules/run_error.h"

namespace tarvex {

void FormMessageTextPath(const std::string& text_directory, const std::string& message_number_text,
                         std::string* path) {
  path->assign(text_directory).append("BB").append(message_number_text).append(".MSG");
}

TextSearchAnswer SearchMessageText(Files& files, const std::string& path, WordSearcher& searcher,
                                   std::vector<char>& buffer, const std::string* missing_at) {
  TextSearchAnswer answer;
  files.OpenForAppendAndRead(kTextChannel, path, missing_at);
  answer.created = files.Created(kTextChannel);
  const uint64_t length = files.Length(kTextChannel);
  // FeedMessageText needs at least 2 bytes, as it searches length - 1. A file just created ends
  // here too, with its created flag already set.
  if (length < 2) {
    files.Close(kTextChannel);
    return answer;
  }
  answer.searchable = true;
  const auto read = [&](uint64_t offset, char* data, size_t size) {
    return files.ReadAt(kTextChannel, offset, data, size);
  };
  if (!FeedMessageText(length, read, searcher, buffer)) throw RunError(kInputPastEnd, path, "cannot read");
  answer.match = searcher.Result();
  files.Close(kTextChannel);
  return answer;
}

}  // namespace tarvex
