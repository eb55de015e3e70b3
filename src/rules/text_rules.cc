/*
 * Each function leaves its argument unchanged and returns a new string or a test result; a
 * negative count throws before it is converted to unsigned.
 */
#include "rules/text_rules.h"

#include <algorithm>

#include "rules/run_error.h"

namespace tarvex {

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperByte(c);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerByte(c);
  return out;
}

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // In a text of blanks alone i ends at the size, which substr accepts, giving an empty text.
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

bool HasKey(std::string_view s, std::string_view key) {
  // Keeps s[i] in range below; an empty key matches every text.
  if (s.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (UpperByte(s[i]) != key[i]) return false;
  }
  return true;
}

std::string LeftPart(std::string_view s, int64_t n) {
  if (n < 0) throw RunError(kIllegalFunctionCall);
  // The minimum is taken in 64 bits, before narrowing to size_t.
  return std::string(s.substr(0, static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), s.size()))));
}

std::string RightPart(std::string_view s, int64_t n) {
  if (n < 0) throw RunError(kIllegalFunctionCall);
  // Keeps the subtraction below from wrapping: "0007" with 3 starts at 1 and gives "007".
  if (static_cast<uint64_t>(n) >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - static_cast<size_t>(n)));
}

std::string Blanks(int64_t n) {
  if (n < 0) throw RunError(kIllegalFunctionCall);
  return std::string(static_cast<size_t>(n), ' ');
}

}  // namespace tarvex
