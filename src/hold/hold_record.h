// Marking a message held in its index record, in two steps with the report
// entry and the syncs between them, each written into the record read
// afresh just before and only while it still holds the message the scan
// decided on; and the holds of a turn found again when a look at the index
// path finds that the host has replaced the index since.
// Covered by hold_record_test.cc and tests/index_replaced_test.cc.
#ifndef TARVEX_HOLD_HOLD_RECORD_H_
#define TARVEX_HOLD_HOLD_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "index/index_record.h"

namespace tarvex {

// A message's number and the bytes of the fields the decision read
// (to-call, at-BBS, sender, title) in one text: two records give the same
// one only when they hold the same message as the scan saw it.
std::string DecidedFieldsOf(const IndexRecord& record);

// A record that carries the hold mark, and its old status byte until the
// status byte is raised.
struct MarkedRecord {
  uint64_t record;
  std::string message;  // DecidedFieldsOf the message decided
  uint8_t old_status;   // as the mark kept it; raised, it is one more
  bool raised = false;
};

// Reads record r afresh from the open index. When it no longer holds the
// message decided (the host packed or rewrote its index since the scan read
// it), nothing is written and it is error 62: the turn ends with its
// last-checked number kept, and the next run decides on the message where
// it then stands. When its status byte still says "not held" (even, at most
// 32), writes the whole record back with the hold mark 139 and its old
// status byte; every other byte goes back as just read. Returns nothing,
// writing nothing, when the host has meanwhile held or changed the message
// so that the scan would pass it over. A read and a write: the index path
// is not looked at (TurnHolds looks at it).
std::optional<MarkedRecord> MarkRecord(IndexFile& index, uint64_t r, const IndexRecord& decided);

// Writes the status byte that says held, alone, into the record read
// afresh, when it still holds the marked message with the status byte the
// mark kept; the mark must be durable by then, so that no power loss leaves
// the status without it. Until then the message reads as not held, and a
// run stopped before it holds and reports it again. False, writing nothing,
// when the host has set another status byte since: its change stands.
// Another message there is error 62. A record that has lost its mark since
// (the host wrote back an image of its own) gets the mark again, made
// durable before the status byte.
bool RaiseStatus(IndexFile& index, MarkedRecord& marked);

// The holds of one configuration file's turn, and the turn's looks at the
// index path: one before the status bytes of each batch are raised and one
// before the turn takes its new last-checked number, none at a read or a
// write. Whenever a look finds the index replaced (a copy renamed over it),
// every hold made before is read afresh in the file now in place, at its
// record number: held there, nothing is done; the same message without its
// hold gets it again (the mark, made durable, then the status byte once
// raised; its entry stands already); another message there is error 62.
// Holds written into the old file while the host was copying it, or since
// it was replaced, are so not lost with it: a replacement between two looks
// costs that rework, never a hold.
class TurnHolds {
 public:
  explicit TurnHolds(IndexFile& index) : index_(index) {}

  // MarkRecord: the number of the new hold, or nothing when the record was
  // passed over.
  std::optional<size_t> Mark(uint64_t r, const IndexRecord& decided);
  // Before the status bytes of a batch are raised, with its marks durable
  // in the file open: a look at the index path, and where it finds the
  // index replaced, every hold found again and the marks made there made
  // durable, until a look finds none.
  void Look();
  // RaiseStatus of hold `which`.
  bool Raise(size_t which);
  // After the last hold: the index made durable, then looked at once more
  // (the final look), so that a replacement since the last look is met
  // before the turn takes its new last-checked number. Nothing when nothing
  // was marked.
  void MakeDurable();

  bool empty() const { return holds_.empty(); }

 private:
  // Every hold in the file now in place: the marks first, made durable,
  // then the status bytes of those raised.
  void FindAgain();

  IndexFile& index_;
  std::vector<MarkedRecord> holds_;
};

}  // namespace tarvex

#endif  // TARVEX_HOLD_HOLD_RECORD_H_
