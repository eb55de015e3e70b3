// The accepted-call and subject tests of one configuration file, compiled
// once per scan: the same answers as the plain rules IsAcceptedCall and
// SubjectMatch (kept with the test oracles, testing/reference_selection.h),
// with each sender and title read once whatever the number of entries.
// Covered by compiled_selection_test.cc.
#ifndef TARVEX_MATCH_COMPILED_SELECTION_H_
#define TARVEX_MATCH_COMPILED_SELECTION_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_format.h"
#include "match/entry_matcher.h"

namespace tarvex {

class CompiledSelection {
 public:
  explicit CompiledSelection(const ConfigCriteria& criteria);

  bool IsAccepted(std::string_view sender);

  // Reads the title for the subject tests that follow.
  void SetTitle(std::string_view title);
  // False when no subject list of any block can match the title set last:
  // after the first block, only a title can hold a message.
  bool TitleMayMatch() const { return title_has_entry_ || any_wildcard_; }

  // The match text of block `b`'s LOOK_ONE or LOOK_TWO list on the title
  // set last, or nullptr when the list does not match.
  const std::string* LookOne(size_t b) const { return Match(blocks_[b].look_one, criteria_.blocks[b].look_one()); }
  const std::string* LookTwo(size_t b) const { return Match(blocks_[b].look_two, criteria_.blocks[b].look_two()); }

 private:
  struct List {
    bool wildcard = false;
    size_t count = 0;
    std::array<uint32_t, kTestedEntries> ids{};
    std::array<size_t, kTestedEntries> positions{};  // of the entry in its list
  };
  struct Block {
    List look_one;
    List look_two;
  };

  List Compile(const std::vector<std::string>& entries);
  const std::string* Match(const List& list, const std::vector<std::string>& entries) const;

  const ConfigCriteria& criteria_;
  std::vector<Block> blocks_;
  EntryMatcher titles_;
  EntryMatcher calls_;
  bool any_call_ = false;
  bool any_subject_ = false;
  bool title_has_entry_ = false;  // of the title set last
  bool any_wildcard_ = false;
};

}  // namespace tarvex

#endif  // TARVEX_MATCH_COMPILED_SELECTION_H_
