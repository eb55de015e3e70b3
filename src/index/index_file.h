// The host's message index file, opened under the main channel for as long
// as the value lives: its record count and records read and written at their
// places. Every read and write of the index goes through here, so the order
// of opening, reading, looking and holding is stated where the value is used.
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
  // only reading is allowed). An empty path (no MSG_FILE) is error 64, with
  // a text that says which file has no name.
  IndexFile(Files& files, const std::string& path);

  // Whether the open made the file: MSG_FILE named none.
  bool created() const { return created_; }

  // Whole records only: a partial record at the end (one the host is still
  // writing) is left out, and the next run sees it whole. Taken when asked;
  // the file may be shorter by the time a record is read.
  uint64_t RecordCount();

  // Reads and writes go to the file open, with no look at the index path:
  // the holds look at it once a batch (FollowReplacement). A record that
  // lies wholly or partly past the end of the file as it now stands (the
  // host cut it short) is error 62, as reading past the end of any file is;
  // a record number below 1 is error 63.
  RecordImage ReadRecord(uint64_t r);
  // Records first to first + count - 1 in one read, into `out` (count
  // records long).
  void ReadRecords(uint64_t first, size_t count, char* out);

  // Writes go to the file the records were read from, each right after the
  // read of its record (two consecutive calls, as close as they can be
  // without a lock).
  void WriteRecord(uint64_t r, const RecordImage& image);
  // The status byte of record r alone: the byte that makes a hold count.
  void WriteStatus(uint64_t r, char status);

  // The look at the index path, one call: true when the host has put
  // another file there since the last look (a copy renamed over it), which
  // is then opened in place of the one open.
  bool FollowReplacement();
  // How many times a look found the index replaced.
  uint64_t replacements() const { return replacements_; }

  const std::string& path() const { return path_; }

  void Sync();
  // Sync in two steps (Files::StartSync): the walk goes on between them.
  void StartSync(bool beside = true);
  bool SyncReturned();
  void FinishSync();

 private:
  Files& files_;
  std::string path_;  // as formed
  uint64_t replacements_ = 0;
  bool created_ = false;
};

}  // namespace tarvex

#endif  // TARVEX_INDEX_INDEX_FILE_H_
