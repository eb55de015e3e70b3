#include "index/index_file.h"

#include <algorithm>

#include "rules/run_error.h"

namespace tarvex {

IndexFile::IndexFile(Files& files, const std::string& path) : files_(files) {
  files_.OpenForRandomAccess(kMainChannel, path);
}

uint64_t IndexFile::RecordCount() { return files_.Length(kMainChannel) / kRecordSize; }

RecordImage IndexFile::ReadRecord(uint64_t r, bool* whole) {
  if (r < 1) throw RunError(kBadRecordNumber);
  RecordImage image{};
  const size_t got = files_.ReadAt(kMainChannel, (r - 1) * kRecordSize, image.data(), image.size());
  if (whole != nullptr) *whole = got == image.size();
  return image;
}

void IndexFile::ReadRecords(uint64_t first, uint64_t count, char* out) {
  if (first < 1) throw RunError(kBadRecordNumber);
  const size_t size = count * kRecordSize;
  const size_t got = files_.ReadAt(kMainChannel, (first - 1) * kRecordSize, out, size);
  std::fill(out + got, out + size, '\0');
}

void IndexFile::WriteRecord(uint64_t r, const RecordImage& image) {
  if (r < 1) throw RunError(kBadRecordNumber);
  files_.WriteAt(kMainChannel, (r - 1) * kRecordSize, std::string_view(image.data(), image.size()));
}

void IndexFile::WriteStatus(uint64_t r, char status) {
  if (r < 1) throw RunError(kBadRecordNumber);
  files_.WriteAt(kMainChannel, (r - 1) * kRecordSize + kStatusOffset, std::string_view(&status, 1));
}

bool IndexFile::IsReadOnly() { return files_.IsReadOnly(kMainChannel); }

void IndexFile::Sync() { files_.Sync(kMainChannel); }

}  // namespace tarvex
