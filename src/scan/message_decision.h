// The decision on one message that the walk has found newer than the
// last-checked number: the already-held, accepted-call and address tests,
// then the search blocks in order, each with its lists that hold and the
// text search. The scan holds what this decides, and the one-message
// explanation (tarvex --explain) shows it, so the two cannot disagree.
// Covered by message_decision_test.cc and the whole-run tests.
#ifndef TARVEX_SCAN_MESSAGE_DECISION_H_
#define TARVEX_SCAN_MESSAGE_DECISION_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_format.h"
#include "config/config_keys.h"
#include "index/index_record.h"
#include "match/address.h"
#include "match/compiled_selection.h"
#include "scan/message_text.h"

namespace tarvex {

// The walk's two tests before the decision: a record whose status byte is
// above 33 is passed over (IsExaminedStatus, index_record.h), and the walk
// ends at the first other record whose message number is not above the
// last-checked number.
inline bool IsNewerThanLastChecked(uint16_t message_number, float last_checked) {
  return static_cast<float>(message_number) > last_checked;
}

// The texts a walk from record r down may look up: the messages newer than
// the last one checked, at most one a record below r.
inline uint64_t TextsAtMost(uint64_t r, uint16_t newest, float last_checked) {
  const double newer = static_cast<double>(newest) - static_cast<double>(last_checked);
  return static_cast<uint64_t>(std::clamp(newer, 0.0, static_cast<double>(r - 1)));
}

struct MessageDecision {
  enum Outcome {
    kAlreadyHeld,  // odd status byte
    kAcceptedSender,  // an entry of a list that accepts occurs in its field (an ACCEPT_CALL entry in the sender)
    kLeftAddressFails,  // the to-call fails LEFT_ADDR
    kRightAddressFails,  // the to-call passes, the at-BBS fails RIGHT_ADDR
    kNoBlock,  // the configuration has no search block
    kNotSearchable,  // the text is missing or shorter than two bytes
    kNoMatch,  // no block matched
    kHeld,
  };
  Outcome outcome = kNoMatch;
  // The blocks tried, from the first: each up to the one that held the
  // message, the first alone when its text cannot be searched, every block
  // when none matched, and none when the message did not reach them. A
  // block that the early end leaves out counts as tried: none of its lists
  // could match.
  size_t blocks_tried = 0;
  // When held: the block that held it (0-based) and the match texts of its
  // lists that hold, by the rows of kListKeys, which point into the criteria
  // (or at "*"); nullptr for a list that did not match, and for the lists
  // that accept.
  size_t block = 0;
  std::array<const std::string*, kListCount> matches{};
  // What the report entry shows.
  const std::string* look_one() const { return matches[kLookOne]; }
  const std::string* look_two() const { return matches[kLookTwo]; }
  // The text's answer, when the blocks were reached; the same for every block.
  TextSearchAnswer text;
};

// The decision's tests before the search blocks: held already, an accepted
// sender, an address that fails. kNoMatch when the message passes them all
// (the plan of texts to search ahead of the walk makes the same tests).
inline MessageDecision::Outcome OutcomeBeforeBlocks(const IndexRecord& record, const ConfigCriteria& criteria,
                                                    CompiledSelection& selection) {
  if (record.status % 2 != 0) return MessageDecision::kAlreadyHeld;
  if (selection.IsAccepted(record)) return MessageDecision::kAcceptedSender;
  if (!AddressAccepts(record.to_call, criteria.left_address, criteria.left_exact)) {
    return MessageDecision::kLeftAddressFails;
  }
  if (!AddressAccepts(record.at_bbs, criteria.right_address, criteria.right_exact)) {
    return MessageDecision::kRightAddressFails;
  }
  return MessageDecision::kNoMatch;
}

// Whether the decision asks for the message's text: it passes the tests
// before the blocks, and there is a block to try. The plan of texts to
// search ahead of the walk and the configuration check ask the same.
inline bool ReachesTextSearch(const IndexRecord& record, const ConfigCriteria& criteria,
                              CompiledSelection& selection) {
  return !criteria.blocks.empty() && OutcomeBeforeBlocks(record, criteria, selection) == MessageDecision::kNoMatch;
}

// `search_text()` gives the message text's answer; it is called once, when
// the first block is tried, and may raise the run-time errors of reading it.
// `selection` is compiled from `criteria`.
template <typename SearchText>
MessageDecision DecideMessage(const IndexRecord& record, const ConfigCriteria& criteria, CompiledSelection& selection,
                              SearchText&& search_text) {
  MessageDecision d;
  d.outcome = OutcomeBeforeBlocks(record, criteria, selection);
  if (d.outcome != MessageDecision::kNoMatch) return d;
  if (criteria.blocks.empty()) {
    d.outcome = MessageDecision::kNoBlock;
    return d;
  }
  selection.SetMessage(record);
  d.text = search_text();
  if (!d.text.searchable) {
    d.outcome = MessageDecision::kNotSearchable;
    d.blocks_tried = 1;
    return d;
  }
  for (size_t b = 0; b < criteria.blocks.size(); ++b) {
    bool matched = false;
    for (size_t l = 0; l < kListCount; ++l) {
      if (kListKeys[l].role != ListRole::kHolds) continue;
      d.matches[l] = selection.Match(b, l);
      matched = matched || d.matches[l] != nullptr;
    }
    if (matched || d.text.match) {
      d.outcome = MessageDecision::kHeld;
      d.block = b;
      d.blocks_tried = b + 1;
      return d;
    }
    // The text's answer was the same for every block; only a list that
    // holds can still hold the message.
    if (!selection.MayHold()) break;
  }
  d.outcome = MessageDecision::kNoMatch;
  d.blocks_tried = criteria.blocks.size();
  return d;
}

}  // namespace tarvex

#endif  // TARVEX_SCAN_MESSAGE_DECISION_H_
