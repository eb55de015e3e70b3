/*
 * Serves reads and writes from one in-memory string, with short reads on request.
 */
#include "testing/string_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvex {

int64_t StringFile::ReadAt(uint64_t offset, char* buf, size_t size) {
  if (offset >= bytes_.size()) return 0;
  const size_t at = static_cast<size_t>(offset);  // below the size, so it fits
  size_t n = std::min(size, bytes_.size() - at);
  // With 10 bytes held, offset 6, size 8 and piece 3, n goes from 4 to 3.
  if (piece_ > 0) n = std::min(n, piece_);
  std::memcpy(buf, bytes_.data() + at, n);
  return static_cast<int64_t>(n);
}

int64_t StringFile::WriteAt(uint64_t offset, const char* buf, size_t size) {
  if (offset + size > bytes_.max_size()) return -ENOMEM;
  const size_t at = static_cast<size_t>(offset);
  // A write past the end fills the gap with zero bytes; one inside the file never shortens it.
  if (bytes_.size() < at + size) bytes_.resize(at + size);
  std::memcpy(bytes_.data() + at, buf, size);
  return static_cast<int64_t>(size);
}

}  // namespace tarvex
