// The selection rules applied to one message: the accepted-call test, the
// address tests and the subject tests of a search block. Pure; covered by
// selection_test.cc. The scan uses AddressAccepts as it is and the compiled
// form of the other two (compiled_selection.h), which must give their
// answers; these plain forms are the rules it is tested against.
#ifndef TARVEX_MATCH_SELECTION_H_
#define TARVEX_MATCH_SELECTION_H_

#include <optional>
#include <string>
#include <vector>

#include "config/config_format.h"

namespace tarvex {

// True when entry 1 to 5 of the ACCEPT_CALL list of any search block occurs
// within the upper-cased sender: a call named in any block overrides every
// criterion.
bool IsAcceptedCall(const std::string& sender, const std::vector<SearchBlock>& blocks);

// An empty address accepts every value; an exact one must equal it;
// otherwise it must occur within it. The value is used as stored.
bool AddressAccepts(const std::string& value, const std::string& address, bool exact);

// The match text of a subject list on an upper-cased title: "*" when the
// first entry is the wildcard, else the first of entries 1 to 5 (in list
// order) that occurs in the title; nothing when none does.
std::optional<std::string> SubjectMatch(const std::string& upper_title, const std::vector<std::string>& entries);

}  // namespace tarvex

#endif  // TARVEX_MATCH_SELECTION_H_
