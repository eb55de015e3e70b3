// Conversions between single-precision numbers and their text. Value text is
// built from the exact decimal expansion of the float, so the digits shown
// never depend on the C library's formatting or rounding choices; reading
// text keeps only as many digits as can matter for the rounding, so input
// of any length is read in one linear pass.

#include "rules/number_format.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "rules/text_rules.h"

namespace tarvex {
namespace {

constexpr int kSignificantDigits = 7;
constexpr int kPlainExponentLimit = 7;

// A decimal number: digits * 10^exponent, the digit string without leading
// zeros.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Unsigned big integer for the exact expansion, base 1e9 limbs, least
// significant first. The largest needed is 2^24 * 5^149, about 10^112.
using Limbs = std::vector<uint32_t>;
constexpr uint32_t kLimbBase = 1000000000;

void MultiplyRepeatedly(Limbs& limbs, uint32_t factor, int count) {
  for (int i = 0; i < count; ++i) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t product = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(product % kLimbBase);
      carry = product / kLimbBase;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
}

std::string LimbsToDigits(const Limbs& limbs) {
  std::string digits = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    digits.append(9 - part.size(), '0');
    digits += part;
  }
  return digits;
}

// A finite positive float is m * 2^e with an integer m; for e < 0 that is
// (m * 5^-e) * 10^e, so the digits of m * 5^-e are its exact expansion.
Decimal ExactDecimal(float magnitude) {
  const uint32_t bits = std::bit_cast<uint32_t>(magnitude);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  uint32_t mantissa = bits & 0x7FFFFF;
  int binary_exponent = -149;  // subnormals
  if (biased_exponent != 0) {
    mantissa |= 0x800000;
    binary_exponent = biased_exponent - 150;
  }
  // Dropping factors of two keeps the big-integer work small.
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++binary_exponent;
  }
  Limbs limbs{mantissa};  // below 2^24, so one limb
  Decimal exact;
  if (binary_exponent >= 0) {
    MultiplyRepeatedly(limbs, 2, binary_exponent);
  } else {
    MultiplyRepeatedly(limbs, 5, -binary_exponent);
    exact.exponent = binary_exponent;
  }
  exact.digits = LimbsToDigits(limbs);
  return exact;
}

// Rounds half up at the eighth significant digit (the expansion is exact, so
// that digit alone decides) and drops trailing zeros.
void RoundToSignificantDigits(Decimal& number) {
  std::string& digits = number.digits;
  if (digits.size() > kSignificantDigits) {
    const bool round_up = digits[kSignificantDigits] >= '5';
    number.exponent += static_cast<int>(digits.size()) - kSignificantDigits;
    digits.resize(kSignificantDigits);
    if (round_up) {
      size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');  // 9999999 carried into 10000000
      } else {
        ++digits[i - 1];
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++number.exponent;
  }
}

bool UsesPlainForm(const Decimal& number) {
  const int count = static_cast<int>(number.digits.size());
  return number.exponent >= -kPlainExponentLimit &&
         number.exponent <= kPlainExponentLimit &&
         count + number.exponent <= kSignificantDigits;
}

std::string PlainForm(const Decimal& number) {
  const std::string& digits = number.digits;
  if (number.exponent >= 0) {
    return digits + std::string(number.exponent, '0');
  }
  const int integer_digits = static_cast<int>(digits.size()) + number.exponent;
  if (integer_digits > 0) {
    return digits.substr(0, integer_digits) + "." +
           digits.substr(integer_digits);
  }
  return "." + std::string(-integer_digits, '0') + digits;
}

std::string ExponentForm(const Decimal& number) {
  const std::string& digits = number.digits;
  const int exponent =
      number.exponent + static_cast<int>(digits.size()) - 1;
  std::string text(1, digits[0]);
  if (digits.size() > 1) text += "." + digits.substr(1);
  text += exponent < 0 ? "E-" : "E+";
  const std::string exponent_digits = std::to_string(std::abs(exponent));
  if (exponent_digits.size() < 2) text += '0';
  return text + exponent_digits;
}

// Characters that may stand anywhere in a number without ending it.
bool IsLayout(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Value of c as a digit of the given radix (at most 16), or -1.
int DigitValue(char c, int radix) {
  const char upper = UpperByte(c);
  int value = -1;
  if (IsDecimalDigit(upper)) {
    value = upper - '0';
  } else if (upper >= 'A' && upper <= 'F') {
    value = upper - 'A' + 10;
  }
  return value < radix ? value : -1;
}

// Walks the text one character at a time, stepping over layout characters.
class NumberScanner {
 public:
  explicit NumberScanner(std::string_view text) : text_(text) { SkipLayout(); }

  // The current character; NUL at the end, which continues no number.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  size_t position() const { return pos_; }

  void Advance() {
    ++pos_;
    SkipLayout();
  }

  // Consumes the current character when it is `upper` in either case.
  bool Accept(char upper) {
    if (pos_ >= text_.size() || UpperByte(text_[pos_]) != upper) return false;
    Advance();
    return true;
  }

 private:
  void SkipLayout() {
    while (pos_ < text_.size() && IsLayout(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// An unsigned hexadecimal (4 bits a digit) or octal (3 bits) run, correctly
// rounded. The leading 60 or more bits are kept exactly; later digits only
// scale the value and leave a sticky bit, which lies far below the 24 bits
// a float keeps and so only breaks ties the right way.
float ReadPowerOfTwoDigits(NumberScanner& scanner, int bits_per_digit) {
  constexpr uint64_t kKeepLimit = uint64_t{1} << 60;
  constexpr int64_t kScaleLimit = 1000;  // far beyond float range
  const int radix = 1 << bits_per_digit;
  uint64_t mantissa = 0;
  int64_t scale = 0;
  bool sticky = false;
  for (int digit = DigitValue(scanner.Peek(), radix); digit >= 0;
       digit = DigitValue(scanner.Peek(), radix)) {
    if (mantissa < kKeepLimit) {
      mantissa = (mantissa << bits_per_digit) | static_cast<uint64_t>(digit);
    } else {
      scale = std::min(scale + bits_per_digit, kScaleLimit);
      sticky = sticky || digit != 0;
    }
    scanner.Advance();
  }
  if (sticky) mantissa |= 1;
  const float value =
      std::ldexp(static_cast<float>(mantissa), static_cast<int>(scale));
  return std::isinf(value) ? FLT_MAX : value;
}

float ReadAmpersandNumber(NumberScanner& scanner) {
  if (scanner.Accept('H')) return ReadPowerOfTwoDigits(scanner, 4);
  scanner.Accept('O');
  return ReadPowerOfTwoDigits(scanner, 3);
}

// Leading significant digits of a decimal number and the power of ten of the
// last one kept. A midpoint between two floats has at most 113 significant
// digits, so after 120 the rest matter only as "non-zero or not".
constexpr size_t kMaxKeptDigits = 120;
// Beyond this the value is zero or infinite in any case; it keeps the
// exponent arithmetic far from overflow.
constexpr int64_t kExponentLimit = 1000000000;

struct DecimalDigits {
  std::string digits;
  int64_t exponent = 0;
  bool dropped_nonzero = false;
};

void ReadDigitRun(NumberScanner& scanner, bool after_point,
                  DecimalDigits& number) {
  for (char c = scanner.Peek(); IsDecimalDigit(c); c = scanner.Peek()) {
    scanner.Advance();
    if (number.digits.empty() && c == '0') {
      if (after_point) --number.exponent;
    } else if (number.digits.size() < kMaxKeptDigits) {
      number.digits += c;
      if (after_point) --number.exponent;
    } else {
      number.dropped_nonzero = number.dropped_nonzero || c != '0';
      if (!after_point) ++number.exponent;
    }
  }
}

int64_t ReadExponent(NumberScanner& scanner) {
  const bool negative = scanner.Accept('-');
  if (!negative) scanner.Accept('+');
  int64_t exponent = 0;
  for (char c = scanner.Peek(); IsDecimalDigit(c); c = scanner.Peek()) {
    scanner.Advance();
    exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
  }
  return negative ? -exponent : exponent;
}

// Lets strtof do the correctly rounded conversion on a short, clean text;
// only digits and an exponent go in, so the locale plays no part.
float DecimalToFloat(const DecimalDigits& number) {
  if (number.digits.empty()) return 0.0f;
  std::string text = number.digits;
  int64_t exponent = number.exponent;
  if (number.dropped_nonzero) {
    text += '1';
    --exponent;
  }
  exponent = std::clamp(exponent, -kExponentLimit, kExponentLimit);
  text += 'e' + std::to_string(exponent);
  const float value = std::strtof(text.c_str(), nullptr);
  return std::isinf(value) ? FLT_MAX : value;
}

float ReadDecimalNumber(NumberScanner& scanner) {
  const bool negative = scanner.Accept('-');
  if (!negative) scanner.Accept('+');
  DecimalDigits number;
  ReadDigitRun(scanner, /*after_point=*/false, number);
  if (scanner.Accept('.')) ReadDigitRun(scanner, /*after_point=*/true, number);
  if (scanner.Accept('E') || scanner.Accept('D')) {
    number.exponent += ReadExponent(scanner);
  }
  const float magnitude = DecimalToFloat(number);
  // Zero always comes back as +0, also for "-0" and underflow.
  if (magnitude == 0.0f) return 0.0f;
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::string ValueText(float value) {
  if (std::isnan(value)) return " 0";
  if (std::isinf(value)) value = std::copysign(FLT_MAX, value);
  if (value == 0.0f) return " 0";
  Decimal number = ExactDecimal(std::fabs(value));
  RoundToSignificantDigits(number);
  const std::string sign = std::signbit(value) ? "-" : " ";
  return sign + (UsesPlainForm(number) ? PlainForm(number)
                                       : ExponentForm(number));
}

std::string PrintedNumber(float value) { return ValueText(value) + " "; }

float TextToNumber(std::string_view text) { return TextToNumber(text, nullptr); }

float TextToNumber(std::string_view text, size_t* used) {
  NumberScanner scanner(text);
  const float value = scanner.Accept('&') ? ReadAmpersandNumber(scanner) : ReadDecimalNumber(scanner);
  if (used != nullptr) *used = scanner.position();
  return value;
}

}  // namespace tarvex
