#include "hold/hold_record.h"

namespace tarvex {

std::optional<MarkedRecord> MarkRecord(IndexFile& index, uint64_t r) {
  RecordImage image = index.ReadRecord(r);
  const auto status = static_cast<uint8_t>(image[kStatusOffset]);
  if (status % 2 != 0 || status > kHighestHoldableStatus) return std::nullopt;
  ApplyHold(image);
  const char held_status = image[kStatusOffset];
  // The status byte goes last, on its own: a run stopped within this write
  // (the system may cut a write short at a page boundary when the process is
  // killed) leaves a status that still says "not held".
  image[kStatusOffset] = static_cast<char>(status);
  index.WriteRecord(r, image);
  index.RequireInPlace(r);
  return MarkedRecord{r, held_status};
}

void RaiseStatus(IndexFile& index, const MarkedRecord& marked) { index.WriteStatus(marked.record, marked.held_status); }

}  // namespace tarvex
