/*
 * Builds each result as a new string, with widths counted in bytes; Shown puts quotes around what
 * Escaped has made printable.
 */
#include "rules/shown_text.h"

namespace tarvex {

std::string Plural(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string PadLeft(std::string_view s, size_t width) {
  // A text at or past the width comes back whole, never cut; otherwise the unsigned subtraction
  // would wrap.
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

std::string PadRight(std::string_view s, size_t width) {
  return s.size() >= width ? std::string(s) : std::string(s) + std::string(width - s.size(), ' ');
}

std::string Shown(std::string_view text) { return "\"" + Escaped(text) + "\""; }

std::string Escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that byte E9h gives table indices 14 and 9; a signed char would give a negative
    // index.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b > 0x7E) {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string CutToWidth(std::string_view text, size_t width) {
  constexpr std::string_view kEllipsis = "...";
  if (text.size() <= width) return std::string(text);
  // Below three, the subtraction in the last step would wrap: width 2 gives "..", width 10 keeps 7
  // bytes.
  if (width <= kEllipsis.size()) return std::string(kEllipsis.substr(0, width));
  return std::string(text.substr(0, width - kEllipsis.size())) + std::string(kEllipsis);
}

}  // namespace tarvex
