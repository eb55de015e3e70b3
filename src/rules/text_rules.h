// The rules of texts: byte strings in which only the ASCII letters have case.
// Case folding, blank trimming, key tests and the left and right parts, with
// the argument checks that raise error 5. Covered by text_rules_test.cc.
#ifndef TARVEX_RULES_TEXT_RULES_H_
#define TARVEX_RULES_TEXT_RULES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

inline char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Blanks (20h) only; tabs and other control bytes stay.
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);  // right, then left

// True when `s` begins with `key` once its letters are upper-cased; `key` is
// upper case already.
bool HasKey(std::string_view s, std::string_view key);

// Left and right parts; a negative count is error 5.
std::string LeftPart(std::string_view s, int64_t n);
std::string RightPart(std::string_view s, int64_t n);

std::string Blanks(int64_t n);  // negative n: error 5

}  // namespace tarvex

#endif  // TARVEX_RULES_TEXT_RULES_H_
