/*
 * Turns record numbers counted from 1 into byte offsets in the file on the main channel, so
 * OpenIndex has to come first.
 */
#include "scan/index_file.h"

#include "run/run_error.h"

namespace tarvex {

void OpenIndex(Files& files, const std::string& path) { files.OpenForRandomAccess(kMainChannel, path); }

uint64_t RecordCount(Files& files) { return files.Length(kMainChannel) / kRecordSize; }

RecordImage ReadRecord(Files& files, uint64_t r, bool* whole) {
  // `r` is unsigned: 0 would wrap in r - 1.
  if (r < 1) throw RunError(kBadRecordNumber);
  RecordImage image{};
  // Record 3 starts at 2 * 272 = 544.
  const size_t got = files.ReadAt(kMainChannel, (r - 1) * kRecordSize, image.data(), image.size());
  if (whole != nullptr) *whole = got == image.size();
  return image;
}

void WriteRecord(Files& files, uint64_t r, const RecordImage& image) {
  if (r < 1) throw RunError(kBadRecordNumber);
  files.WriteAt(kMainChannel, (r - 1) * kRecordSize, std::string_view(image.data(), image.size()));
}

}  // namespace tarvex
