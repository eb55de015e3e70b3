// Small pieces of the texts the sysop's tools show (the configuration check,
// the dry run): counts with their noun, padded columns, and bytes shown so
// that tabs, line ends and blanks at the ends can be seen. Pure; covered by
// shown_text_test.cc.
#ifndef TARVEX_RULES_SHOWN_TEXT_H_
#define TARVEX_RULES_SHOWN_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// "1 error", "2 errors".
std::string Plural(uint64_t n, std::string_view one, std::string_view many);

std::string PadLeft(std::string_view s, size_t width);
std::string PadRight(std::string_view s, size_t width);

// A text with control bytes and bytes above 126 shown as escapes (\t, \r,
// \n, \xNN), so that tabs and line ends show.
std::string Escaped(std::string_view text);

// The same in double quotes, so that blanks at its ends show too.
std::string Shown(std::string_view text);

// `text` cut to `width` bytes, its last three replaced by "..." when cut.
std::string CutToWidth(std::string_view text, size_t width);

}  // namespace tarvex

#endif  // TARVEX_RULES_SHOWN_TEXT_H_
