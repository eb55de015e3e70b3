#include "rules/text_rules.h"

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
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

bool HasKey(std::string_view s, std::string_view key) {
  if (s.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (UpperByte(s[i]) != key[i]) return false;
  }
  return true;
}

int64_t Find(std::string_view s, std::string_view t, int64_t start) {
  if (start < 1) throw RunError(kIllegalFunctionCall);
  if (s.empty()) return 0;
  const uint64_t from = static_cast<uint64_t>(start) - 1;
  if (from >= s.size()) return 0;
  const size_t at = s.find(t, from);
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

std::string LeftPart(std::string_view s, int64_t n) {
  if (n < 0) throw RunError(kIllegalFunctionCall);
  return std::string(s.substr(0, static_cast<uint64_t>(n) < s.size() ? n : s.size()));
}

std::string RightPart(std::string_view s, int64_t n) {
  if (n < 0) throw RunError(kIllegalFunctionCall);
  if (static_cast<uint64_t>(n) >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - n));
}

std::string MiddlePart(std::string_view s, int64_t start, int64_t n) {
  if (start < 1 || n < 0) throw RunError(kIllegalFunctionCall);
  const uint64_t from = static_cast<uint64_t>(start) - 1;
  if (from >= s.size()) return {};
  return std::string(s.substr(from, static_cast<uint64_t>(n)));
}

std::string Blanks(int64_t n) {
  if (n < 0) throw RunError(kIllegalFunctionCall);
  return std::string(static_cast<size_t>(n), ' ');
}

std::string CharOfCode(int64_t code) {
  if (code < 0 || code > 255) throw RunError(kIllegalFunctionCall);
  return std::string(1, static_cast<char>(code));
}

int CodeOfFirst(std::string_view s) {
  if (s.empty()) throw RunError(kIllegalFunctionCall);
  return static_cast<unsigned char>(s[0]);
}

}  // namespace tarvex
