/*
 * Serves lines and comma-separated items from one shared position in a file, a byte at a time.
 * Peek refills the buffer once it is used up, and Advance steps over the byte Peek has just shown,
 * so it must follow a Peek that returned one. Both reads stop in front of a Ctrl-Z without
 * consuming it, so the end, once met, stays met.
 */
#include "files/text_reader.h"

#include <utility>

#include "rules/run_error.h"

namespace tarvex {
namespace {
constexpr size_t kBufferSize = 64 * 1024;
constexpr int kCr = '\r';
constexpr int kLf = '\n';
constexpr const char* kReadAction = "cannot read";
}  // namespace

TextReader::TextReader(FileHandle* file, std::string path)
    : file_(file), path_(std::move(path)), buf_(kBufferSize) {}

int TextReader::Peek() {
  if (pos_ < len_) return static_cast<unsigned char>(buf_[pos_]);
  if (physical_end_) return kEnd;
  const int64_t n = file_->ReadAt(offset_, buf_.data(), buf_.size());
  if (n < 0) {
    const int err = static_cast<int>(-n);
    throw RunError(ErrorNumberForErrno(err, FileAccess::kReading), path_, kReadAction, err);
  }
  pos_ = 0;
  len_ = static_cast<size_t>(n);
  offset_ += len_;
  // An empty read is remembered, so later calls return kEnd without reading the file again.
  if (len_ == 0) {
    physical_end_ = true;
    return kEnd;
  }
  return static_cast<unsigned char>(buf_[0]);
}

bool TextReader::AtEnd() { return AtLogicalEnd(); }

void TextReader::ConsumeLineEnd() {
  // Peek may refill here, so a CR and LF split between two buffers still count as one line end.
  if (Peek() == kLf) Advance();
}

std::string TextReader::ReadLine() {
  if (AtLogicalEnd()) throw RunError(kInputPastEnd, path_, kReadAction);
  std::string line;
  int previous = kEnd;
  while (!AtLogicalEnd()) {
    const int c = Peek();
    Advance();
    // In "A\n\r\rB" the first CR follows an LF and is kept; it then becomes `previous`, so the
    // second CR ends the line.
    if (c == kCr && previous != kLf) {
      ConsumeLineEnd();
      break;
    }
    if (c != 0) line.push_back(static_cast<char>(c));
    previous = c;
  }
  return line;
}

std::string TextReader::ReadItem() {
  while (Peek() == ' ') Advance();
  if (AtLogicalEnd()) throw RunError(kInputPastEnd, path_, kReadAction);
  if (Peek() != '"') return UnquotedItem();
  Advance();
  std::string item;
  while (!AtLogicalEnd() && Peek() != '"') {
    item.push_back(static_cast<char>(Peek()));
    Advance();
  }
  if (AtLogicalEnd()) return item;
  Advance();  // the closing quote
  while (Peek() == ' ') Advance();
  // Any other byte stays for the next read: "a"b,c gives a, then b, then c.
  if (Peek() == ',') {
    Advance();
  } else if (Peek() == kCr) {
    Advance();
    ConsumeLineEnd();
  }
  return item;
}

std::string TextReader::UnquotedItem() {
  std::string item;
  int previous = kEnd;
  while (!AtLogicalEnd()) {
    const int c = Peek();
    Advance();
    if (c == ',') break;
    if (c == kCr && previous != kLf) {
      ConsumeLineEnd();
      break;
    }
    const bool dropped = c == kLf || c == 0 || c == kCr;  // a CR here follows an LF
    if (!dropped) item.push_back(static_cast<char>(c));
    previous = c;
  }
  size_t begin = 0;
  while (begin < item.size() && (item[begin] == ' ' || item[begin] == '\t')) ++begin;
  size_t end = item.size();
  while (end > begin && item[end - 1] == ' ') --end;
  return item.substr(begin, end - begin);
}

}  // namespace tarvex
