#include "hold/report_file.h"

#include <cerrno>

#include "rules/number_format.h"

namespace tarvex {
namespace {

constexpr char kFirstPrintable = 0x20;

std::string WithControlBytesShown(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < kFirstPrintable) c = '?';
  }
  return text;
}

// Created whole or not at all: a run stopped between creating the file and
// writing its header would leave an empty report, which every later check
// finds and leaves without its header.
void CreateReport(Files& files, const std::string& name, const std::string& operator_call) {
  std::string bytes;
  for (const std::string& line : ReportHeaderLines(operator_call)) bytes += line + "\r\n";
  files.ReplaceWhole(name, bytes);
}

}  // namespace

std::vector<std::string> ReportHeaderLines(const std::string& operator_call) {
  return {"SP " + operator_call + " < " + operator_call, "Tarvex Files found report >", ""};
}

std::vector<std::string> ReportEntryLines(const ReportEntry& e) {
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.push_back("Title: " + WithControlBytesShown(e.title));
  lines.push_back("Address ( " + e.left_address + "@" + e.right_address + " ) Match #1 ( " + e.look_one_match +
                  " ) #2 ( " + e.look_two_match + " )");
  lines.push_back("Received from " + WithControlBytesShown(e.sender) + " as Msg.# " + e.message_number_text +
                  " Held by Tarvex on " + e.date_text + " at " + e.time_text);
  if (e.found_word) {
    lines.push_back("Found the string ( " + *e.found_word + " ) starting at letter # " +
                    PrintedNumber(static_cast<float>(e.found_position)) + " of the message text");
  }
  lines.emplace_back();
  return lines;
}

void CheckReportFile(Files& files, const std::string& name, const std::string& operator_call) {
  files.CloseAll();
  // Only a file that is not there is made anew. One that is there but
  // refuses appending, or is no regular file (a device takes every entry
  // and keeps none), is the operator's to mend: its error ends this
  // configuration file's turn before any message is held without the entry
  // that tells of it.
  if (files.OpenRegularForUpdateIfPresent(kReportChannel, name)) {
    files.Close(kReportChannel);
    return;
  }
  CreateReport(files, name, operator_call);
}

void ReportBatch::Append(const ReportEntry& entry) {
  if (open_ && !files_.LengthIfStillAtItsPath(kReportChannel)) MakeDurable();
  if (!open_) {
    if (!files_.OpenRegularForAppendingIfPresent(kReportChannel, name_)) {
      // Moved away since the check (the host imports it so while a run
      // holds): made again as the check makes it, header first.
      CreateReport(files_, name_, operator_call_);
      if (!files_.OpenRegularForAppendingIfPresent(kReportChannel, name_)) {
        throw RunError(kFileNotFound, name_, "cannot append", ENOENT);
      }
    }
    open_ = true;
  }
  bytes_.clear();
  for (const std::string& line : ReportEntryLines(entry)) bytes_.append(line).append("\r\n");
  // One write, so an entry is never interleaved with anything else.
  files_.Write(kReportChannel, bytes_);
  unsynced_ = true;
}

void ReportBatch::StartSync(bool beside) {
  Finish();
  if (!unsynced_) return;
  files_.StartSync(kReportChannel, beside);
  unsynced_ = false;
  syncing_ = true;
}

bool ReportBatch::SyncReturned() { return !syncing_ || files_.SyncReturned(kReportChannel); }

void ReportBatch::FinishSync() { Finish(); }

void ReportBatch::Finish() {
  if (failed_sync_) throw *failed_sync_;
  if (!syncing_) return;
  syncing_ = false;
  try {
    files_.FinishSync(kReportChannel);
  } catch (const RunError& e) {
    failed_sync_ = e;
    throw;
  }
}

void ReportBatch::MakeDurable() {
  Finish();
  if (!open_) return;
  if (unsynced_) {
    try {
      files_.Sync(kReportChannel);
    } catch (const RunError& e) {
      failed_sync_ = e;
      throw;
    }
    unsynced_ = false;
  }
  open_ = false;
  files_.Close(kReportChannel);
}

void CleanUpReport(Files& files, const std::string& name) {
  // Only a regular file is measured and removed: a device measures as
  // empty, and its name is not the program's to remove.
  if (!files.OpenRegularForAppendingIfPresent(kReportChannel, name)) files.OpenForAppending(kReportChannel, name);
  if (files.Length(kReportChannel) < kSmallestKeptReport) {
    files.Close(kReportChannel);
    files.Delete(name);
  }
  files.CloseAll();
}

}  // namespace tarvex
