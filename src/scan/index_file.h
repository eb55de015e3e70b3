// The host's message index file opened under the main channel: its record
// count and records read and written at their places. Covered by
// index_file_test.cc.
#ifndef TARVEX_SCAN_INDEX_FILE_H_
#define TARVEX_SCAN_INDEX_FILE_H_

#include <cstdint>
#include <string>

#include "run/files.h"
#include "scan/index_record.h"

namespace tarvex {

// Opens the index read-write (created empty when missing; read-only when
// only reading is allowed).
void OpenIndex(Files& files, const std::string& path);

// Whole records only: a partial record at the end (one the host is still
// writing) is left out, and the next run sees it whole.
uint64_t RecordCount(Files& files);

// Record r (from 1); bytes beyond the end of the file read as zero. A record
// number below 1 is error 63. `whole`, when given, tells whether all 272
// bytes came from the file.
RecordImage ReadRecord(Files& files, uint64_t r, bool* whole = nullptr);
void WriteRecord(Files& files, uint64_t r, const RecordImage& image);

}  // namespace tarvex

#endif  // TARVEX_SCAN_INDEX_FILE_H_
