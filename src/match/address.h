// The address test of a configuration file, applied to each side of a
// message's "@" address. Pure; covered by address_test.cc.
#ifndef TARVEX_MATCH_ADDRESS_H_
#define TARVEX_MATCH_ADDRESS_H_

#include <string>

namespace tarvex {

// An empty address accepts every value; an exact one must equal it;
// otherwise it must occur within it. The value is used as stored.
bool AddressAccepts(const std::string& value, const std::string& address, bool exact);

}  // namespace tarvex

#endif  // TARVEX_MATCH_ADDRESS_H_
