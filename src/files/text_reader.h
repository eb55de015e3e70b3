// Sequential reading of a text file: read a line, the end-of-file test, read
// a comma-separated item. A Ctrl-Z byte (1Ah) ends the file as
// its physical end does. Reads that meet the end fail with error 62, exactly
// where the rules below say. Covered by text_reader_test.cc.
#ifndef TARVEX_FILES_TEXT_READER_H_
#define TARVEX_FILES_TEXT_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarvex {

class TextReader {
 public:
  // Reads `file` from its first byte; `path` (as formed) names it in errors.
  TextReader(FileHandle* file, std::string path);

  // True when the next byte is the physical end or a Ctrl-Z; consumes nothing.
  bool AtEnd();

  // A line up to its ending CR (an LF right after the CR goes with it). An LF
  // within the line is an ordinary byte, and so is a CR right after such an
  // LF. NUL bytes are dropped. Error 62 when the file ends before the first
  // byte.
  std::string ReadLine();

  // A comma-separated item: leading blanks skipped; a quoted item runs to the
  // next double quote exactly as written, then blanks and one comma or one
  // line end are consumed; an unquoted item runs to a comma or line end, with
  // LFs (and a CR right after one) and NULs dropped, leading blanks and tabs
  // and trailing blanks removed. Error 62 when the file ends before anything
  // but leading blanks.
  std::string ReadItem();

 private:
  static constexpr int kEnd = -1;
  static constexpr int kCtrlZ = 0x1A;
  int Peek();  // next byte, or kEnd at the physical end (not at Ctrl-Z)
  void Advance() { ++pos_; }
  bool AtLogicalEnd() {
    const int c = Peek();
    return c == kEnd || c == kCtrlZ;
  }
  void ConsumeLineEnd();  // after a CR: the LF that follows it
  std::string UnquotedItem();

  FileHandle* file_;
  std::string path_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  uint64_t offset_ = 0;  // file offset of buf_[len_]
  bool physical_end_ = false;
};

}  // namespace tarvex

#endif  // TARVEX_FILES_TEXT_READER_H_
