// The tests of one configuration file's block lists (kListKeys), compiled
// once per scan: the same answers as the plain rules IsAcceptedMessage and
// ListMatch (kept with the test oracles, testing/reference_selection.h),
// with each field of a message read once whatever the number of entries.
// Covered by compiled_selection_test.cc.
#ifndef TARVEX_MATCH_COMPILED_SELECTION_H_
#define TARVEX_MATCH_COMPILED_SELECTION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_format.h"
#include "config/config_keys.h"
#include "index/index_record.h"
#include "match/entry_matcher.h"

namespace tarvex {

// The field of `message` that a list is matched against, as stored.
inline std::string_view FieldOf(const IndexRecord& message, MessageField field) {
  switch (field) {
    case MessageField::kTitle: return message.title;
    case MessageField::kToCall: return message.to_call;
    case MessageField::kSender: return message.sender;
  }
  return {};
}

// The fields that the lists of one role are matched against, each once, in
// the order of the table, and the place of each list's field among them.
// Known when compiling, so that the loops over the fields cost what the one
// title matcher and the one sender matcher did.
struct RoleFields {
  size_t count = 0;
  std::array<MessageField, kListCount> fields{};
  std::array<size_t, kListCount> of_list{};  // for the lists of the role
};
constexpr RoleFields FieldsOfRole(ListRole role) {
  RoleFields r;
  for (size_t l = 0; l < kListCount; ++l) {
    if (kListKeys[l].role != role) continue;
    size_t i = 0;
    while (i < r.count && r.fields[i] != kListKeys[l].field) ++i;
    if (i == r.count) r.fields[r.count++] = kListKeys[l].field;
    r.of_list[l] = i;
  }
  return r;
}
inline constexpr RoleFields kHoldingFields = FieldsOfRole(ListRole::kHolds);
inline constexpr RoleFields kAcceptingFields = FieldsOfRole(ListRole::kAccepts);

class CompiledSelection {
 public:
  explicit CompiledSelection(const ConfigCriteria& criteria);

  // The decision calls IsAccepted and SetMessage once a message, and inline
  // each comes to one call of a matcher a field: out of line, a decision
  // took 1 ns more of its 24 where the address passes most messages over.

  // True when an entry 1 to 5 of a list that accepts, of any block, occurs
  // in its field of `message`.
  bool IsAccepted(const IndexRecord& message) {
    for (size_t i = 0; i < kAcceptingFields.count; ++i) {
      FieldEntries& f = accepting_[i];
      if (f.any_entry && f.matcher.AnyOccurs(FieldOf(message, kAcceptingFields.fields[i]))) return true;
    }
    return false;
  }

  // Reads the fields of `message` that the lists that hold are matched
  // against, for the answers that follow.
  void SetMessage(const IndexRecord& message) {
    any_found_ = false;
    for (size_t i = 0; i < kHoldingFields.count; ++i) {
      FieldEntries& f = holding_[i];
      f.found = f.any_entry && f.matcher.Find(FieldOf(message, kHoldingFields.fields[i]));
      any_found_ = any_found_ || f.found;
    }
  }
  // False when no list that holds, of any block, can match the message set
  // last: none of their entries occurs in its field, and none is the
  // wildcard.
  bool MayHold() const { return any_found_ || any_wildcard_; }

  // The match text of block `b`'s list `l`, one that holds, on the message
  // set last: "*" for the wildcard, else the first of entries 1 to 5 in list
  // order that occurs in its field; nullptr when none does.
  const std::string* Match(size_t b, size_t l) const;

  // Entry by entry, for the explanation of one message.
  //
  // Whether block `b`'s list `l` is the wildcard (a list that holds whose
  // first entry is "*").
  bool IsWildcard(size_t b, size_t l) const { return blocks_[b][l].wildcard; }
  // The places (0-based) in block `b`'s list `l` of the entries it tests:
  // entries 1 to 5 that are not empty, in list order; none for the
  // wildcard. Valid while the selection lives.
  std::span<const size_t> TestedEntries(size_t b, size_t l) const {
    return {blocks_[b][l].positions.data(), blocks_[b][l].count};
  }
  // Whether the tested entry at place `k` of block `b`'s list `l`, one that
  // holds, occurs in its field of the message set last.
  bool Occurs(size_t b, size_t l, size_t k) const;

  // A tested entry of one block's list: the block, the list's row in
  // kListKeys and the entry's place in the list, all 0-based.
  struct EntryPlace {
    size_t block = 0;
    size_t list = 0;
    size_t entry = 0;
    bool operator==(const EntryPlace&) const = default;
  };
  // The tested entries of the lists that accept, of every block, that occur
  // in their fields of `message`: block by block, and within a block by row
  // and place. IsAccepted is true exactly when there is one.
  std::vector<EntryPlace> AcceptedEntries(const IndexRecord& message);

 private:
  struct List {
    bool wildcard = false;
    size_t count = 0;
    std::array<uint32_t, kTestedEntries> ids{};
    std::array<size_t, kTestedEntries> positions{};  // of the entry in its list
  };
  // The entries of the lists of one role on one field, in one matcher.
  struct FieldEntries {
    EntryMatcher matcher;
    bool any_entry = false;
    // An entry occurs in the field of the message set last (lists that
    // hold) or asked for by AcceptedEntries (lists that accept).
    bool found = false;
  };

  List Compile(const std::vector<std::string>& entries, const ListKey& key, FieldEntries& field);

  const ConfigCriteria& criteria_;
  std::vector<std::array<List, kListCount>> blocks_;
  std::array<FieldEntries, kHoldingFields.count> holding_;  // by kHoldingFields
  std::array<FieldEntries, kAcceptingFields.count> accepting_;
  bool any_found_ = false;  // of the message set last
  bool any_wildcard_ = false;
};

}  // namespace tarvex

#endif  // TARVEX_MATCH_COMPILED_SELECTION_H_
