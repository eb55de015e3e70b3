#include "hold/hold_record.h"

#include "scan/index_file.h"

namespace tarvex {

bool HoldRecord(Files& files, uint64_t r) {
  bool whole = false;
  RecordImage image = ReadRecord(files, r, &whole);
  // A record the host has cut short since the scan read it is not written:
  // writing it would put bytes the host never wrote past its end.
  if (!whole) return false;
  const auto status = static_cast<uint8_t>(image[kStatusOffset]);
  if (status % 2 != 0 || status >= kHighestExaminedStatus) return false;
  ApplyHold(image);
  WriteRecord(files, r, image);
  return true;
}

}  // namespace tarvex
