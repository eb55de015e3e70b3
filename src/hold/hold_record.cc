#include "hold/hold_record.h"

#include "rules/run_error.h"

namespace tarvex {
namespace {

// A host that puts another index in place at every look would keep a hold
// from ever being written; the turn then ends, and the next run does it.
constexpr int kMostTries = 16;

void AppendField(const std::string& value, std::string* out) {
  out->push_back(static_cast<char>(value.size()));
  out->append(value);
}

[[noreturn]] void FailReplacedTooOften(const IndexFile& index) {
  throw RunError(kInputPastEnd, index.path(), "cannot hold: the index is replaced at every look");
}

// Record r as it stands now, decoded into `now`; error 62 when it holds
// another message than `message`.
RecordImage ReadSameMessage(IndexFile& index, uint64_t r, const std::string& message, IndexRecord* now) {
  const RecordImage image = index.ReadRecord(r);
  DecodeRecordInto(image, now);
  if (DecidedFieldsOf(*now) != message) {
    throw RunError(kInputPastEnd, index.path(), "cannot hold: the record holds another message than the one decided");
  }
  return image;
}

// One step of a hold in the record as it stands: the mark where `image`
// lacks it (the record is then read afresh, so that the status byte too is
// written right after a read), else the status byte when `raise`. True when
// the hold stands whole in the index in place.
bool StepTowardHold(IndexFile& index, const MarkedRecord& marked, RecordImage image, bool raise) {
  if (static_cast<uint8_t>(image[kHoldMarkOffset]) != kHoldMark) {
    image[kHoldMarkOffset] = static_cast<char>(kHoldMark);
    index.WriteRecord(marked.record, image);
    return false;
  }
  return !raise || index.WriteStatus(marked.record, static_cast<char>(marked.old_status + 1));
}

// The hold made again in the file now in place, where the same message
// stands there without it.
void FindAgain(IndexFile& index, const MarkedRecord& marked) {
  for (int t = 0; t < kMostTries; ++t) {
    IndexRecord now;
    const RecordImage image = ReadSameMessage(index, marked.record, marked.message, &now);
    // Raised there already, or a status the host has set since.
    if (now.status != marked.old_status) return;
    if (StepTowardHold(index, marked, image, marked.raised)) return;
  }
  FailReplacedTooOften(index);
}

}  // namespace

std::string DecidedFieldsOf(const IndexRecord& record) {
  std::string fields;
  fields.push_back(static_cast<char>(record.message_number & 0xFF));
  fields.push_back(static_cast<char>(record.message_number >> 8));
  AppendField(record.to_call, &fields);
  AppendField(record.at_bbs, &fields);
  AppendField(record.sender, &fields);
  AppendField(record.title, &fields);
  return fields;
}

std::optional<MarkedRecord> MarkRecord(IndexFile& index, uint64_t r, const IndexRecord& decided) {
  const std::string message = DecidedFieldsOf(decided);
  for (int t = 0; t < kMostTries; ++t) {
    IndexRecord now;
    RecordImage image = ReadSameMessage(index, r, message, &now);
    if (now.status % 2 != 0 || now.status > kHighestHoldableStatus) return std::nullopt;
    // The status byte goes later, on its own: a run stopped within this
    // write (the system may cut a write short at a page boundary when the
    // process is killed) leaves a status that still says "not held".
    image[kHoldMarkOffset] = static_cast<char>(kHoldMark);
    if (index.WriteRecord(r, image)) return MarkedRecord{r, message, now.status};
  }
  FailReplacedTooOften(index);
}

bool RaiseStatus(IndexFile& index, MarkedRecord& marked) {
  for (int t = 0; t < kMostTries; ++t) {
    IndexRecord now;
    const RecordImage image = ReadSameMessage(index, marked.record, marked.message, &now);
    if (now.status != marked.old_status) return false;
    if (StepTowardHold(index, marked, image, true)) {
      marked.raised = true;
      return true;
    }
  }
  FailReplacedTooOften(index);
}

std::optional<size_t> TurnHolds::Mark(uint64_t r, const IndexRecord& decided) {
  std::optional<MarkedRecord> marked = MarkRecord(index_, r, decided);
  std::optional<size_t> which;
  if (marked) {
    holds_.push_back(std::move(*marked));
    which = holds_.size() - 1;
  }
  FindAgainIfReplaced();
  return which;
}

bool TurnHolds::Raise(size_t which) {
  const bool raised = RaiseStatus(index_, holds_[which]);
  FindAgainIfReplaced();
  return raised;
}

void TurnHolds::FindAgainIfReplaced() {
  // Finding them again reads the index, which may find it replaced again.
  for (int round = 0; index_.replacements() != seen_; ++round) {
    if (round == kMostTries) FailReplacedTooOften(index_);
    seen_ = index_.replacements();
    for (const MarkedRecord& marked : holds_) FindAgain(index_, marked);
  }
}

void TurnHolds::MakeDurable() {
  if (holds_.empty()) return;
  for (int round = 0; round < kMostTries; ++round) {
    index_.Sync();
    if (!index_.FollowReplacement()) return;
    FindAgainIfReplaced();
  }
  FailReplacedTooOften(index_);
}

}  // namespace tarvex
