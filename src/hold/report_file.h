// The report file HOLD.OUT that the host imports as a message to the
// operator: a header written when the file is created, one entry per held
// message, and the clean-up that removes a report with no entry. Covered by
// report_file_test.cc.
#ifndef TARVEX_HOLD_REPORT_FILE_H_
#define TARVEX_HOLD_REPORT_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "rules/run_error.h"

namespace tarvex {

constexpr uint64_t kSmallestKeptReport = 60;

struct ReportEntry {
  std::string title;  // as stored
  std::string left_address;
  std::string right_address;
  std::string look_one_match;
  std::string look_two_match;
  std::string sender;
  std::string message_number_text;
  std::string date_text;
  std::string time_text;
  std::optional<std::string> found_word;  // as the bad-word list holds it
  uint64_t found_position = 0;
};

std::vector<std::string> ReportHeaderLines(const std::string& operator_call);
// The title and the sender come from whoever wrote the message: each of
// their bytes 00h-1Fh is written as "?", so that neither can end a line
// (and forge lines the host imports) nor end the file (Ctrl-Z) for an
// importer.
std::vector<std::string> ReportEntryLines(const ReportEntry& entry);

// Creates the report file with its header when it does not exist, and makes
// sure that an existing one takes appending: one that does not (read-only,
// a directory) raises the run-time error of its open, and anything but a
// regular file (a device, a FIFO, a socket; at the end of its link or not)
// is 75, before the scan holds anything whose entry it could not take. An
// existing file is never emptied.
void CheckReportFile(Files& files, const std::string& name, const std::string& operator_call);

// The report entries of the batches of holds of one turn. Each is appended
// in one write of its own as its message is held, so that a write that
// fails ends the turn at that message with the report as holding one
// message at a time leaves it; a batch's entries are made durable together
// by one sync when the batch closes, before any of their status bytes is
// raised. The report stays open from the first append to MakeDurable.
class ReportBatch {
 public:
  ReportBatch(Files& files, std::string name, std::string operator_call)
      : files_(files), name_(std::move(name)), operator_call_(std::move(operator_call)) {}

  // Appends the entry, opening the report for the first: a missing one
  // (moved away since the check) is created first with the header of
  // `operator_call`, as the check creates it; anything but a regular file is
  // 75. A report moved away since the last append (the host imports it so
  // while a run holds) has every entry written to it made durable first, and
  // the entry goes to the file now under the name.
  void Append(const ReportEntry& entry);
  // Sets going the sync of every entry appended since the last one
  // (Files::StartSync), so that the next batch may be decided and appended
  // meanwhile; FinishSync waits for it and raises its failure. Once
  // FinishSync returns, those entries are durable. With `beside` false the
  // sync is made at once.
  void StartSync(bool beside = true);
  // Whether FinishSync would not wait.
  bool SyncReturned();
  void FinishSync();
  // Makes every entry appended so far durable and closes the report;
  // nothing when none was appended. A sync that failed is never tried again
  // (what it was to make durable may be lost, and a second sync could
  // pass): every later call of these three raises its error.
  void MakeDurable();

 private:
  // The sync started, finished; its failure kept.
  void Finish();

  Files& files_;
  const std::string name_;
  const std::string operator_call_;
  bool open_ = false;
  bool unsynced_ = false;  // entries written since the last sync started
  bool syncing_ = false;   // a sync started and not finished
  std::optional<RunError> failed_sync_;
  std::string bytes_;  // of an entry, its storage reused
};

// Removes a report file shorter than 60 bytes (creating a missing one first,
// so it is removed too); anything but a regular file is 75, left as it is.
void CleanUpReport(Files& files, const std::string& name);

}  // namespace tarvex

#endif  // TARVEX_HOLD_REPORT_FILE_H_
