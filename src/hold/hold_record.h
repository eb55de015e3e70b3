// Marking a message held in its index record. Covered by hold_record_test.cc.
#ifndef TARVEX_HOLD_HOLD_RECORD_H_
#define TARVEX_HOLD_HOLD_RECORD_H_

#include <cstdint>

#include "index/index_file.h"

namespace tarvex {

// Reads record r afresh from the open index and, when its status byte is
// still even and at most 32, adds one to it, sets the hold mark to 139 and
// writes the whole record back (the status byte last, on its own); every
// other byte goes back as just read.
// Returns false, writing nothing, when the host has meanwhile held or
// changed the message so that the scan would pass it over. A record the host
// has cut off the file since the scan read it is error 62 (see IndexFile).
bool HoldRecord(IndexFile& index, uint64_t r);

}  // namespace tarvex

#endif  // TARVEX_HOLD_HOLD_RECORD_H_
