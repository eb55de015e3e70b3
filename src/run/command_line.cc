#include "run/command_line.h"

#include "rules/text_rules.h"

namespace tarvex {
namespace {
constexpr size_t kLookedAt = 50;  // characters from the first slash on
constexpr int kMaxFiles = 10;

std::string NameFor(const std::string& number_text) {
  return "hold." + RightPart("000" + number_text, 3);
}
}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail.push_back(' ');
    tail += args[i];
  }
  return tail;
}

std::vector<std::string> ConfigFileList(std::string_view raw_tail) {
  const std::string tail = UpperCase(TrimLeft(raw_tail));
  const size_t first_slash = tail.find('/');
  const std::string trimmed = TrimRight(tail);
  if (first_slash == std::string::npos || trimmed.back() != '/') return {"hold.001"};
  const std::string text = tail.substr(first_slash, kLookedAt);
  // Entry k is closed by slash k + 1; entry 0 (before the first slash) is
  // never used.
  std::vector<std::string> list;
  int k = 0;
  std::string number_text;
  for (const char c : text) {
    if (c == '/') {
      if (k > 0) list.push_back(NameFor(number_text));
      number_text.clear();
      ++k;
    } else {
      number_text.push_back(c);
    }
    if (k > kMaxFiles) break;
  }
  return list;
}

}  // namespace tarvex
