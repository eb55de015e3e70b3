#include "hold/hold_record.h"

#include "scan/index_file.h"

namespace tarvex {

bool HoldRecord(Files& files, uint64_t r) {
  RecordImage image = ReadRecord(files, r);
  const auto status = static_cast<uint8_t>(image[kStatusOffset]);
  if (status % 2 != 0 || status >= kHighestExaminedStatus) return false;
  ApplyHold(image);
  WriteRecord(files, r, image);
  return true;
}

}  // namespace tarvex
