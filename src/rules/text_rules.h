// The rules of texts: byte strings in which only the ASCII letters have case.
// Case folding, blank trimming, find and the left, right and middle parts,
// with the argument checks that raise error 5. Covered by text_rules_test.cc.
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

// 1-based position of the first occurrence of `t` in `s` at or after `start`,
// 0 when none. An empty `s` gives 0; an empty `t` gives `start` when it lies
// within `s`. A start below 1 is error 5.
int64_t Find(std::string_view s, std::string_view t, int64_t start = 1);

// Left, right and middle parts; a negative count or a start below 1 is error 5.
std::string LeftPart(std::string_view s, int64_t n);
std::string RightPart(std::string_view s, int64_t n);
std::string MiddlePart(std::string_view s, int64_t start, int64_t n);

std::string Blanks(int64_t n);             // negative n: error 5
std::string CharOfCode(int64_t code);      // outside 0..255: error 5
int CodeOfFirst(std::string_view s);       // empty s: error 5

}  // namespace tarvex

#endif  // TARVEX_RULES_TEXT_RULES_H_
