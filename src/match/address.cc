/*
 * Decides by plain, case-sensitive string comparison whether one side of an address is accepted.
 */
#include "match/address.h"

namespace tarvex {

bool AddressAccepts(const std::string& value, const std::string& address, bool exact) {
  if (address.empty()) return true;
  if (exact) return value == address;
  return value.find(address) != std::string::npos;
}

}  // namespace tarvex
