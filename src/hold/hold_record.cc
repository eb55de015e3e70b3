#include "hold/hold_record.h"

#include "rules/run_error.h"

namespace tarvex {
namespace {

// A host that puts another index in place at every look, or takes the mark
// away at every try, would keep a hold from ever being made; the turn then
// ends, and the next run does it.
constexpr int kMostTries = 16;

void AppendField(const std::string& value, std::string* out) {
  out->push_back(static_cast<char>(value.size()));
  out->append(value);
}

[[noreturn]] void FailReplacedTooOften(const IndexFile& index) {
  throw RunError(kInputPastEnd, index.path(), "cannot hold: the index changes at every look");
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

bool HasMark(const RecordImage& image) { return static_cast<uint8_t>(image[kHoldMarkOffset]) == kHoldMark; }

void WriteWithMark(IndexFile& index, uint64_t r, RecordImage image) {
  image[kHoldMarkOffset] = static_cast<char>(kHoldMark);
  index.WriteRecord(r, image);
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
  std::string message = DecidedFieldsOf(decided);
  IndexRecord now;
  const RecordImage image = ReadSameMessage(index, r, message, &now);
  if (now.status % 2 != 0 || now.status > kHighestHoldableStatus) return std::nullopt;
  // The status byte goes later, on its own: a run stopped within this
  // write (the system may cut a write short at a page boundary when the
  // process is killed) leaves a status that still says "not held".
  WriteWithMark(index, r, image);
  return MarkedRecord{r, std::move(message), now.status};
}

bool RaiseStatus(IndexFile& index, MarkedRecord& marked) {
  for (int t = 0; t < kMostTries; ++t) {
    IndexRecord now;
    const RecordImage image = ReadSameMessage(index, marked.record, marked.message, &now);
    if (now.status != marked.old_status) return false;
    if (!HasMark(image)) {
      // The status byte and the mark may lie in different pages of the
      // index, and a power loss may keep one page and lose the other: the
      // mark is made durable first.
      WriteWithMark(index, marked.record, image);
      index.Sync();
      continue;
    }
    index.WriteStatus(marked.record, static_cast<char>(marked.old_status + 1));
    marked.raised = true;
    return true;
  }
  FailReplacedTooOften(index);
}

std::optional<size_t> TurnHolds::Mark(uint64_t r, const IndexRecord& decided) {
  std::optional<MarkedRecord> marked = MarkRecord(index_, r, decided);
  if (!marked) return std::nullopt;
  holds_.push_back(std::move(*marked));
  return holds_.size() - 1;
}

bool TurnHolds::Raise(size_t which) { return RaiseStatus(index_, holds_[which]); }

void TurnHolds::Look() {
  // Finding them again writes the index, which may have been replaced again
  // meanwhile.
  for (int round = 0; round < kMostTries; ++round) {
    if (!index_.FollowReplacement()) return;
    FindAgain();
  }
  FailReplacedTooOften(index_);
}

void TurnHolds::FindAgain() {
  bool marked = false;
  for (const MarkedRecord& hold : holds_) {
    IndexRecord now;
    const RecordImage image = ReadSameMessage(index_, hold.record, hold.message, &now);
    // Raised there already, or a status the host has set since.
    if (now.status != hold.old_status || HasMark(image)) continue;
    WriteWithMark(index_, hold.record, image);
    marked = true;
  }
  if (marked) index_.Sync();
  bool raised = false;
  for (MarkedRecord& hold : holds_) {
    if (hold.raised) raised = RaiseStatus(index_, hold) || raised;
  }
  // The turn may take its new last-checked number right after the last
  // look: what was raised here is made durable first.
  if (raised) index_.Sync();
}

void TurnHolds::MakeDurable() {
  if (holds_.empty()) return;
  index_.Sync();
  Look();
}

}  // namespace tarvex
