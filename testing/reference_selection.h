// The tests of a block's lists in their plain form: each entry of each list
// tried in turn on the whole field it is matched against. The scan uses the
// compiled form (match/compiled_selection.h); these are the rules it is
// tested against. Covered by tests/reference_selection_test.cc.
#ifndef TARVEX_TESTING_REFERENCE_SELECTION_H_
#define TARVEX_TESTING_REFERENCE_SELECTION_H_

#include <optional>
#include <string>
#include <vector>

#include "config/config_format.h"
#include "index/index_record.h"

namespace tarvex {

// True when entry 1 to 5 of a list that accepts (ACCEPT_CALL), of any search
// block, occurs within its upper-cased field of the message: a call named in
// any block overrides every criterion.
bool IsAcceptedMessage(const IndexRecord& message, const std::vector<SearchBlock>& blocks);

// The match text of a list that holds (LOOK_ONE, LOOK_TWO) on its
// upper-cased field: "*" when the first entry is the wildcard, else the first
// of entries 1 to 5 (in list order) that occurs in the field; nothing when
// none does.
std::optional<std::string> ListMatch(const std::string& upper_field, const std::vector<std::string>& entries);

}  // namespace tarvex

#endif  // TARVEX_TESTING_REFERENCE_SELECTION_H_
