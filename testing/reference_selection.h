// The accepted-call and subject tests in their plain form: each entry of
// each list tried in turn on the whole sender or title. The scan uses the
// compiled form (match/compiled_selection.h); these are the rules it is
// tested against. Covered by tests/reference_selection_test.cc.
#ifndef TARVEX_TESTING_REFERENCE_SELECTION_H_
#define TARVEX_TESTING_REFERENCE_SELECTION_H_

#include <optional>
#include <string>
#include <vector>

#include "config/config_format.h"

namespace tarvex {

// True when entry 1 to 5 of the ACCEPT_CALL list of any search block occurs
// within the upper-cased sender: a call named in any block overrides every
// criterion.
bool IsAcceptedCall(const std::string& sender, const std::vector<SearchBlock>& blocks);

// The match text of a subject list on an upper-cased title: "*" when the
// first entry is the wildcard, else the first of entries 1 to 5 (in list
// order) that occurs in the title; nothing when none does.
std::optional<std::string> SubjectMatch(const std::string& upper_title, const std::vector<std::string>& entries);

}  // namespace tarvex

#endif  // TARVEX_TESTING_REFERENCE_SELECTION_H_
