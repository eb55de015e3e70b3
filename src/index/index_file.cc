/*
 * Maps record numbers, counted from 1, to byte offsets of fixed-size records on the main channel,
 * and turns unusable requests into RunError. The constructor opens that channel, so the other
 * methods rely on it being open. FollowReplacement reopens the same channel, after which reads,
 * writes and syncs reach the new file.
 */
#include "index/index_file.h"

#include "rules/run_error.h"

namespace tarvex {

IndexFile::IndexFile(Files& files, const std::string& path) : files_(files), path_(path) {
  if (path_.empty()) {
    throw RunError(kBadFileName, path_, "the message index has no name (MSG_FILE in PARMS.BB is missing or empty)");
  }
  files_.OpenForRandomAccess(kMainChannel, path_);
  created_ = files_.Created(kMainChannel);
}

// A length of 600 bytes gives 600 / 272 = 2 records; the last 56 bytes are not counted.
uint64_t IndexFile::RecordCount() { return files_.Length(kMainChannel) / kRecordSize; }

bool IndexFile::FollowReplacement() {
  if (files_.LengthIfStillAtItsPath(kMainChannel)) return false;
  // The open reuses the channel and leaves created_ as the constructor set it.
  files_.OpenForRandomAccess(kMainChannel, path_);
  ++replacements_;
  return true;
}

RecordImage IndexFile::ReadRecord(uint64_t r) {
  RecordImage image;
  ReadRecords(r, 1, image.data());
  return image;
}

void IndexFile::ReadRecords(uint64_t first, size_t count, char* out) {
  // Record 0 would make first - 1 wrap round to a huge unsigned offset.
  if (first < 1) throw RunError(kBadRecordNumber, path_, "cannot read");
  const size_t size = count * kRecordSize;
  // Records the file no longer holds are not read as zeros: a record of
  // zeros has message number 0, which would end the walk and let the
  // last-checked number pass every message below it unexamined.
  if (files_.ReadAt(kMainChannel, (first - 1) * kRecordSize, out, size) < size) {
    throw RunError(kInputPastEnd, path_, "cannot read");
  }
}

void IndexFile::WriteRecord(uint64_t r, const RecordImage& image) {
  if (r < 1) throw RunError(kBadRecordNumber, path_, "cannot write");
  files_.WriteAt(kMainChannel, (r - 1) * kRecordSize, std::string_view(image.data(), image.size()));
}

void IndexFile::WriteStatus(uint64_t r, char status) {
  if (r < 1) throw RunError(kBadRecordNumber, path_, "cannot write");
  // For record 3 this is byte 2 * 272 + 3 = 547.
  files_.WriteAt(kMainChannel, (r - 1) * kRecordSize + kStatusOffset, std::string_view(&status, 1));
}

void IndexFile::Sync() { files_.Sync(kMainChannel); }
void IndexFile::StartSync(bool beside) { files_.StartSync(kMainChannel, beside); }
bool IndexFile::SyncReturned() { return files_.SyncReturned(kMainChannel); }
void IndexFile::FinishSync() { files_.FinishSync(kMainChannel); }

}  // namespace tarvex
