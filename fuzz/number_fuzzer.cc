// Numbers as the program reads and shows them: text to number on any text,
// and the value text and printed number of the result and of any finite
// single-precision value, which must read back as nearly the same value.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "rules/number_format.h"

namespace {

void CheckValueText(float value) {
  using tarvex::fuzz::Check;
  if (!std::isfinite(value)) return;
  const std::string text = tarvex::ValueText(value);
  Check(!text.empty() && (text[0] == ' ' || text[0] == '-'), "value text starts with a blank or a sign");
  Check(text.size() <= 14, "value text has at most 7 digits, a point and an exponent");
  Check(text.find_first_not_of(" -+.0123456789E") == std::string::npos, "value text characters");
  Check(tarvex::PrintedNumber(value) == text + " ", "printed number is the value text and a blank");
  const float back = tarvex::TextToNumber(text);
  // Seven significant digits, rounded: within a few parts in ten million.
  if (std::fabs(value) > 1e-30f) {
    Check(std::fabs(back - value) <= 1e-6f * std::fabs(value), "value text reads back as nearly the value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;  // a number's text is short; longer ones add nothing
  const std::string text(reinterpret_cast<const char*>(data), size);
  const float value = tarvex::TextToNumber(text);
  tarvex::fuzz::Check(!std::isnan(value), "text to number never gives NaN");
  CheckValueText(value);
  if (size >= 4) {
    float bits;
    std::memcpy(&bits, data, sizeof bits);
    CheckValueText(bits);
  }
  return 0;
}
