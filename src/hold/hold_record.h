// Marking a message held in its index record, in two steps with the report
// entry between them. Covered by hold_record_test.cc.
#ifndef TARVEX_HOLD_HOLD_RECORD_H_
#define TARVEX_HOLD_HOLD_RECORD_H_

#include <cstdint>
#include <optional>

#include "index/index_file.h"

namespace tarvex {

// A record that carries the hold mark and still its old status byte.
struct MarkedRecord {
  uint64_t record;
  char held_status;  // the status byte that says held
};

// Reads record r afresh from the open index and, when its status byte is
// still even and at most 32, writes the whole record back with the hold mark
// 139 and its old status byte; every other byte goes back as just read.
// Returns nothing, writing nothing, when the host has meanwhile held or
// changed the message so that the scan would pass it over. A record the host
// has cut off the file since the scan read it, or a file the host has put in
// the index's place by the time the mark is written, is error 62 (see
// IndexFile): no entry is then written for a mark the host will not see.
std::optional<MarkedRecord> MarkRecord(IndexFile& index, uint64_t r);

// Writes the status byte that says held, alone. Until then the message reads
// as not held, and a run stopped before it holds and reports it again. The
// host's replacing or shortening of the index since the record was marked is
// error 62, and nothing is written (see IndexFile::WriteStatus).
void RaiseStatus(IndexFile& index, const MarkedRecord& marked);

}  // namespace tarvex

#endif  // TARVEX_HOLD_HOLD_RECORD_H_
