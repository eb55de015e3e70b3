/*
 * Serves positioned reads and writes from a byte string in memory.
 */
#include "testing/string_file.h"

#include <algorithm>
#include <cstring>

namespace tarvex {

int64_t StringFile::ReadAt(uint64_t offset, char* buf, size_t size) {
  if (offset >= bytes_.size()) return 0;
  size_t n = std::min<uint64_t>(size, bytes_.size() - offset);
  // A positive piece_ caps each read, so callers meet short reads.
  if (piece_ > 0) n = std::min(n, piece_);
  std::memcpy(buf, bytes_.data() + offset, n);
  return static_cast<int64_t>(n);
}

int64_t StringFile::WriteAt(uint64_t offset, const char* buf, size_t size) {
  // Writing past the end fills the gap with zero bytes.
  if (bytes_.size() < offset + size) bytes_.resize(offset + size);
  std::memcpy(bytes_.data() + offset, buf, size);
  return static_cast<int64_t>(size);
}

}  // namespace tarvex
