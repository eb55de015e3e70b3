// The host's message index file, opened under the main channel for as long
// as the value lives: its record count and records read and written at their
// places. Every read and write of the index goes through here, so the order
// of opening, reading and holding is stated where the value is used.
// Covered by hold_record_test.cc, index_replaced_test.cc and the whole-run
// tests.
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
  // writing) is left out, and the next run sees it whole. Taken when asked;
  // the file may be shorter by the time a record is read.
  uint64_t RecordCount();

  // Reads come from the file at the index path at that moment: when the host
  // has put another file there since the index was opened (a copy renamed
  // over it), that one is opened first. A record that lies wholly or partly
  // past the end of the file as it now stands (the host cut it short) is
  // error 62, as reading past the end of any file is; a record number below
  // 1 is error 63.
  RecordImage ReadRecord(uint64_t r);
  // Records first to first + count - 1 in one read, into `out` (count
  // records long).
  void ReadRecords(uint64_t first, uint64_t count, char* out);

  // Writes go to the file the records were read from. A whole record is
  // written right after it was read afresh, the two calls as close as they
  // can be without a lock.
  void WriteRecord(uint64_t r, const RecordImage& image);
  // The status byte of record r alone: the byte that makes a hold count. When
  // the host has since replaced the file the record was read from, or cut it
  // short of the record, it is error 62 and nothing is written: the hold
  // would go to a file the host no longer uses, or stand past the end of the
  // one it uses. The next run holds the message in the file then in place.
  void WriteStatus(uint64_t r, char status);

  // Error 62 when the host has replaced the file the records were read from,
  // or cut it short of record r, since: what was written there no longer
  // reaches the index the host uses.
  void RequireInPlace(uint64_t r);

  void Sync();

 private:
  void FollowReplacement();

  Files& files_;
  std::string path_;  // as formed
};

}  // namespace tarvex

#endif  // TARVEX_INDEX_INDEX_FILE_H_
