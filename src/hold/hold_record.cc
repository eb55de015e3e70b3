#include "hold/hold_record.h"


namespace tarvex {

bool HoldRecord(IndexFile& index, uint64_t r) {
  RecordImage image = index.ReadRecord(r);
  const auto status = static_cast<uint8_t>(image[kStatusOffset]);
  if (status % 2 != 0 || status >= kHighestExaminedStatus) return false;
  ApplyHold(image);
  // The record goes back whole with the new mark but the old status byte,
  // then the status byte alone. A run stopped between the two, or within the
  // first (the system may cut a write short at a page boundary when the
  // process is killed), leaves a status that still says "not held", and the
  // next run holds the message again; never a status that says held without
  // the mark and the report entry.
  RecordImage marked = image;
  marked[kStatusOffset] = static_cast<char>(status);
  index.WriteRecord(r, marked);
  index.WriteStatus(r, image[kStatusOffset]);
  return true;
}

}  // namespace tarvex
