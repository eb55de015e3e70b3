// The scan of the message index for one configuration file: from the newest
// record back to the first message not newer than the last-checked number,
// holding what the criteria ask for. Covered by the whole-run tests
// (tests/scan_test.cc for the walk itself).
#ifndef TARVEX_SCAN_SCAN_LOOP_H_
#define TARVEX_SCAN_SCAN_LOOP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config_format.h"
#include "config/run_settings.h"
#include "files/files.h"
#include "hold/report_file.h"
#include "platform/platform.h"

namespace tarvex {

// A message the scan has just held: the search block that held it, the
// bad-word list entry its text search found, the report entry appended for
// it, and its record.
struct HeldMessage {
  size_t block_index;                 // 0-based, in criteria.blocks
  std::optional<size_t> word_index;   // 0-based, in the bad-word list
  const ReportEntry& entry;
  uint64_t record;
};

class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // Told of every message held, once its status byte says so.
  virtual void OnHeld(const HeldMessage& held) = 0;
  // Told of every message above the last-checked number that the walk
  // passes over because its status byte says it is held already, whoever
  // held it and when: rules tried again on messages they held once match
  // nothing there, and the count says why.
  virtual void OnPassedOverAsHeld(uint64_t record) = 0;
};

// Holds a batch: the messages whose entries one sync of the report, and
// whose marks one sync of the index, make durable before their status bytes
// are raised.
inline constexpr size_t kHoldsABatch = 128;

// What one scan reads: the files it walks and writes, one configuration
// file's criteria with the bad-word list, and the sysop's settings of the
// run (its search threads).
struct ScanInput {
  const std::string& index_path;
  const std::string& text_directory;
  const std::string& report_file;
  const std::string& operator_call;  // whose header a report created anew gets
  const ConfigCriteria& criteria;
  const std::vector<std::string>& words;
  const RunSettings& settings;
};

// What the scans of a run leave behind, carried from one configuration file
// to the next. It stays right when a run-time error cuts a scan short: each
// field is updated as the walk goes.
struct ScanTally {
  float held_count = 0;
  std::string message_number_text;  // of the message examined last, over the whole run
  // Taken once per run from the newest examinable record.
  float new_last_checked = 0;
  bool new_last_checked_taken = false;
  uint64_t new_last_checked_record = 0;  // the record it was taken from
  // What the scans found missing, for the note on a run that does nothing
  // useful: the index created empty, and the message texts looked for with
  // those that were missing (each then created empty) and the first of them.
  bool index_created = false;
  uint64_t texts_looked_for = 0;
  uint64_t texts_created = 0;
  std::string first_created_text;  // as formed
};

// Walks records C down to 2 (record 1 is never examined). Takes the new
// last-checked number once per run into `tally`, adds each held message to
// its held count and keeps the message number text of the message examined
// last. Each report entry is durable before the status byte of its hold is
// written; when it held anything, the index is made durable before it
// returns, so a rewritten last-checked number never stands past a hold that
// a power loss could undo.
// An index that no longer reaches the record the run's new last-checked
// number was taken from (the host has cut it short since an earlier scan of
// the run) is error 62: a walk of what is left would end with that number
// standing past messages it never examined.
void ScanIndex(Files& files, Clock& clock, const ScanInput& input, ScanTally& tally,
               ScanObserver* observer = nullptr);

}  // namespace tarvex

#endif  // TARVEX_SCAN_SCAN_LOOP_H_
