// The host's message index file, opened under the main channel for as long
// as the value lives: its record count and records read and written at their
// places. Every read and write of the index goes through here, so the order
// of opening, reading and holding is stated where the value is used.
// Covered by hold_record_test.cc and the whole-run tests.
#ifndef TARVEX_INDEX_INDEX_FILE_H_
#define TARVEX_INDEX_INDEX_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/files.h"
#include "index/index_record.h"

namespace tarvex {

class IndexFile {
 public:
  // Opens the index read-write (created empty when missing; read-only when
  // only reading is allowed).
  IndexFile(Files& files, const std::string& path);

  // Whole records only: a partial record at the end (one the host is still
  // writing) is left out, and the next run sees it whole.
  uint64_t RecordCount();

  // Record r (from 1); bytes beyond the end of the file read as zero. A
  // record number below 1 is error 63. `whole`, when given, tells whether
  // all 272 bytes came from the file.
  RecordImage ReadRecord(uint64_t r, bool* whole = nullptr);
  // Records first to first + count - 1 in one read, into `out` (count
  // records long); bytes beyond the end of the file read as zero.
  void ReadRecords(uint64_t first, uint64_t count, char* out);

  void WriteRecord(uint64_t r, const RecordImage& image);
  // The status byte of record r alone.
  void WriteStatus(uint64_t r, char status);

  bool IsReadOnly();
  void Sync();

 private:
  Files& files_;
};

}  // namespace tarvex

#endif  // TARVEX_INDEX_INDEX_FILE_H_
