#include "scan/message_text.h"

#include <algorithm>

#include "rules/run_error.h"

namespace tarvex {
namespace {
constexpr size_t kPieceSize = 64 * 1024;
}

void FormMessageTextPath(const std::string& text_directory, const std::string& message_number_text,
                         std::string* path) {
  path->assign(text_directory).append("BB").append(message_number_text).append(".MSG");
}

TextSearchAnswer SearchMessageText(Files& files, const std::string& path, WordSearcher& searcher,
                                   std::vector<char>& buffer) {
  TextSearchAnswer answer;
  files.OpenForAppendAndRead(kTextChannel, path);
  const uint64_t length = files.Length(kTextChannel);
  if (length < 2) {
    files.Close(kTextChannel);
    return answer;
  }
  answer.searchable = true;
  if (buffer.size() < kPieceSize) buffer.resize(kPieceSize);
  searcher.Reset();
  // The last byte is never part of the searched text.
  const uint64_t searched = length - 1;
  uint64_t offset = 0;
  bool settled = searcher.Empty();
  while (offset < searched && !settled) {
    const uint64_t want = std::min<uint64_t>(buffer.size(), searched - offset);
    const size_t got = files.ReadAt(kTextChannel, offset, buffer.data(), want);
    if (got < want) throw RunError(kInputPastEnd, path, "cannot read");
    settled = searcher.Feed(buffer.data(), got);
    offset += got;
  }
  answer.match = searcher.Result();
  files.Close(kTextChannel);
  return answer;
}

}  // namespace tarvex
