// Numbers as the program shows and reads them: single-precision values turned
// into their value text and printed number, and text turned into a number.
// Pure functions; covered by number_format_test.cc.
#ifndef TARVEX_RULES_NUMBER_FORMAT_H_
#define TARVEX_RULES_NUMBER_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// Value text: a blank (zero and positive) or a minus sign, then at most 7
// significant digits taken from the exact decimal expansion of `value` and
// rounded half up, trailing zeros dropped; plain form (".5", "1234.567",
// "1000000") or exponent form ("1E+07", "1.234568E+07", "1E-08").
std::string ValueText(float value);

// A number written as an item of an output line: its value text and a blank.
std::string PrintedNumber(float value);

// Text to number: blanks, tabs, CR and LF are skipped anywhere; an optional
// sign, digits, point and fraction, E or D exponent; or &H hexadecimal, &O or
// & octal. Stops at the first character that cannot continue the number; no
// number gives 0. A value too large for single precision gives the largest
// single-precision value of its sign.
float TextToNumber(std::string_view text);
// The same, telling in `*used` how many characters of `text` it read (the
// layout after the number included): fewer than all when something that
// cannot continue the number follows it.
float TextToNumber(std::string_view text, size_t* used);

}  // namespace tarvex

#endif  // TARVEX_RULES_NUMBER_FORMAT_H_
