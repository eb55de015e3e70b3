#include "scan/scan_loop.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "hold/hold_record.h"
#include "hold/report_file.h"
#include "index/index_file.h"
#include "match/compiled_selection.h"
#include "match/text_search.h"
#include "rules/date_time.h"
#include "rules/run_error.h"
#include "scan/message_decision.h"
#include "scan/message_text.h"
#include "scan/text_search_pool.h"

namespace tarvex {
namespace {

class Scan {
 public:
  Scan(Files& files, Clock& clock, const ScanInput& input, ScanTally& tally, ScanObserver* observer)
      : files_(files), clock_(clock), input_(input), criteria_(input.criteria), words_(input.words), tally_(tally),
        observer_(observer), selection_(input.criteria), words_automaton_(std::make_shared<const WordAutomaton>(input.words)),
        searcher_(words_automaton_), texts_ahead_(files, input, words_automaton_, input.settings.search_threads),
        report_(files, input.report_file, input.operator_call) {}

  void Run() {
    files_.CloseAll();
    IndexFile index(files_, input_.index_path);
    TurnHolds holds(index);
    index_ = &index;
    holds_ = &holds;
    if (index.created()) tally_.index_created = true;
    const uint64_t count = index.RecordCount();
    if (tally_.new_last_checked_taken && count < tally_.new_last_checked_record) {
      throw RunError(kInputPastEnd, input_.index_path, "cannot read");
    }
    try {
      for (uint64_t r = count; r >= 2; --r) {
        if (!Examine(r)) break;
      }
    } catch (...) {
      // A turn that ends on an error first closes its batches as far as it
      // got: the entries written are synced and their status bytes raised,
      // as where each hold was synced before the next message was decided.
      // Where that sync fails too, they keep the mark alone for the next
      // run. The turn's own error is the one reported.
      try {
        CloseLastBatch();
      } catch (...) {
      }
      throw;
    }
    CloseLastBatch();
    holds.MakeDurable();
    files_.CloseAll();
  }

 private:
  // Record r, from a read of the records r - 63 to r: the walk goes down
  // the file, and one read of 17 KiB costs what one of 272 bytes does. Only
  // holding needs the record as it is at that moment, and it reads it
  // afresh. The walk reads the file open; the holds' looks at the index
  // path (TurnHolds) open a replacement.
  RecordImage RecordAt(uint64_t r) {
    constexpr uint64_t kRecordsARead = 64;
    if (r < block_first_ || r >= block_first_ + block_count_) {
      block_first_ = r >= kRecordsARead ? r - kRecordsARead + 1 : 1;
      block_count_ = static_cast<size_t>(r - block_first_ + 1);
      block_.resize(block_count_ * kRecordSize);
      index_->ReadRecords(block_first_, block_count_, block_.data());
    }
    RecordImage image;
    std::copy_n(block_.data() + (r - block_first_) * kRecordSize, kRecordSize, image.data());
    return image;
  }

  // False when the stop test ends the walk.
  bool Examine(uint64_t r) {
    DecodeRecordInto(RecordAt(r), &record_);
    const IndexRecord& record = record_;
    if (!IsExaminedStatus(record.status)) return true;
    tally_.message_number_text = MessageNumberText(record.message_number);
    if (!tally_.new_last_checked_taken) {
      tally_.new_last_checked = record.message_number;
      tally_.new_last_checked_taken = true;
      tally_.new_last_checked_record = r;
      // Where workers look for the texts, the walk looks for none itself
      // but those they leave to it.
      if (!texts_ahead_.Start(r, record.message_number)) ExpectTextLookups(r, record.message_number);
    }
    if (!IsNewerThanLastChecked(record.message_number, criteria_.last_checked)) return false;
    const MessageDecision decision = DecideMessage(record, criteria_, selection_, [&] {
      ++tally_.texts_looked_for;
      if (std::optional<TextSearchAnswer> ahead = texts_ahead_.Take(r, record.message_number, &missing_at_)) {
        return *ahead;
      }
      FormMessageTextPath(input_.text_directory, tally_.message_number_text, &text_path_);
      TextSearchAnswer answer =
          SearchMessageText(files_, text_path_, searcher_, buffer_, missing_at_.empty() ? nullptr : &missing_at_);
      if (answer.created && tally_.texts_created++ == 0) tally_.first_created_text = text_path_;
      return answer;
    });
    if (decision.outcome == MessageDecision::kAlreadyHeld && observer_ != nullptr) observer_->OnPassedOverAsHeld(r);
    if (decision.outcome == MessageDecision::kHeld) {
      Hold(r, record, decision.look_one() != nullptr ? *decision.look_one() : std::string(),
           decision.look_two() != nullptr ? *decision.look_two() : std::string(), decision.text, decision.block);
    }
    return true;
  }

  // The messages newer than the last one checked, at most one a record, are
  // the texts the walk may look up: the resolver then knows whether finding
  // each in its directory or listing the directory once costs less.
  void ExpectTextLookups(uint64_t r, uint16_t newest) {
    const auto count = static_cast<int64_t>(TextsAtMost(r, newest, criteria_.last_checked));
    if (count == 0) return;
    FormMessageTextPath(input_.text_directory, tally_.message_number_text, &text_path_);
    files_.ExpectLookupsBeside(text_path_, count);
  }

  // Holds are made a batch at a time, in this order: each record marked
  // with its old status and its entry appended (not yet synced) as its
  // message is decided; when the batch closes, the syncs of the report and
  // of the index set going beside the walk, which decides, marks and
  // appends the next batch meanwhile; once both have returned, one look at
  // the index path and each status byte of the closed batch raised. So a
  // status byte is never written before its entry and its mark are
  // durable. A stop or a failure anywhere before a message's last step
  // leaves it not held, and the next run holds and reports it (LAST_MSG has
  // not moved past it): an entry may then stand twice, but a held message
  // never lacks one, and a kill leaves at most two batches to do again. A
  // mark or an entry that cannot be written ends the turn at its message,
  // with no later message marked, as where each hold was synced alone. Two
  // syncs a batch, not one a hold: a batch of 128 holds costs what one
  // did, and the walk does not wait for them.
  void Hold(uint64_t r, const IndexRecord& record, const std::string& one, const std::string& two,
            const TextSearchAnswer& text, size_t block_index) {
    const std::optional<size_t> marked = holds_->Mark(r, record);
    if (!marked) return;
    PendingHold& pending = batch_.emplace_back();
    pending.hold = *marked;
    pending.block = block_index;
    pending.record = r;
    ReportEntry& entry = pending.entry;
    entry.title = record.title;
    entry.left_address = criteria_.left_address;
    entry.right_address = criteria_.right_address;
    entry.look_one_match = one;
    entry.look_two_match = two;
    entry.sender = record.sender;
    entry.message_number_text = tally_.message_number_text;
    const LocalTime now = clock_.Now();
    entry.date_text = DateText(now);
    entry.time_text = TimeText(now);
    if (text.match) {
      entry.found_word = words_[text.match->word_index];
      entry.found_position = text.match->position;
      pending.word = text.match->word_index;
    }
    try {
      report_.Append(entry);
    } catch (...) {
      // Its entry may stand cut short; it keeps the mark alone. The batch
      // closes without it on the way out.
      batch_.pop_back();
      throw;
    }
    if (batch_.size() == kHoldsABatch) {
      CloseBatch();
    } else if (!closed_.empty() && ClosedBatchSynced()) {
      RaiseClosedBatch();
    }
  }

  // The batch being filled closed and its syncs set going, once the batch
  // closed before it is raised.
  void CloseBatch(bool beside = true) {
    if (batch_.empty()) return;
    RaiseClosedBatch();
    closed_.swap(batch_);
    report_.StartSync(beside);
    index_->StartSync(beside);
    // Where the syncs ran at once (no thread beside), the batch is raised
    // at once, as though it had waited for them.
    if (ClosedBatchSynced()) RaiseClosedBatch();
  }

  // At the end of the walk nothing is left to do beside the syncs, so they
  // are made at once, on the walk's thread: a run of fewer holds than a
  // batch starts no thread for them.
  void CloseLastBatch() {
    CloseBatch(false);
    RaiseClosedBatch();
  }

  bool ClosedBatchSynced() { return report_.SyncReturned() && index_->SyncReturned(); }

  // Waits for the closed batch's syncs, looks at the index path once, and
  // raises the batch's status bytes.
  void RaiseClosedBatch() {
    if (closed_.empty()) return;
    // Taken out first: a failure here ends the turn, and the batch is not
    // tried again on the way out.
    std::vector<PendingHold> batch;
    batch.swap(closed_);
    // Both syncs are waited for, whichever fails.
    std::exception_ptr failure;
    try {
      report_.FinishSync();
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      index_->FinishSync();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    holds_->Look();
    for (const PendingHold& pending : batch) {
      // A status the host has set since the mark stands, and the message is
      // not counted; its entry stands too: a message is reported at least
      // once.
      if (!holds_->Raise(pending.hold)) continue;
      tally_.held_count += 1;
      if (observer_ != nullptr) observer_->OnHeld({pending.block, pending.word, pending.entry, pending.record});
    }
    batch.clear();
    closed_.swap(batch);  // its storage, for a later batch
  }

  // A message decided and marked, its entry not yet durable.
  struct PendingHold {
    size_t hold = 0;  // in the turn's holds
    size_t block = 0;
    uint64_t record = 0;
    std::optional<size_t> word;
    ReportEntry entry;
  };

  Files& files_;
  Clock& clock_;
  const ScanInput& input_;
  const ConfigCriteria& criteria_;
  const std::vector<std::string>& words_;
  ScanTally& tally_;
  ScanObserver* observer_;  // null in a real run; the dry run and the explanation watch through it
  IndexFile* index_ = nullptr;  // open while Run walks
  TurnHolds* holds_ = nullptr;  // likewise
  CompiledSelection selection_;
  // Built once for the scan; the walk's searcher and the workers' share it.
  std::shared_ptr<const WordAutomaton> words_automaton_;
  WordSearcher searcher_;
  TextSearchPool texts_ahead_;
  std::vector<char> buffer_;
  std::string text_path_;
  std::string missing_at_;  // of a text the workers found missing
  IndexRecord record_;  // the record examined; its texts' storage is reused
  std::vector<char> block_;
  uint64_t block_first_ = 0;
  size_t block_count_ = 0;
  std::vector<PendingHold> batch_;   // being filled, at most kHoldsABatch
  std::vector<PendingHold> closed_;  // closed, its syncs under way
  ReportBatch report_;  // their entries
};

}  // namespace

void ScanIndex(Files& files, Clock& clock, const ScanInput& input, ScanTally& tally, ScanObserver* observer) {
  Scan(files, clock, input, tally, observer).Run();
}

}  // namespace tarvex
