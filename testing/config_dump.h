// A configuration's criteria as one line of text, for tests that compare
// what a configuration file loads to: the last-checked number as its value
// text, each address in angle brackets followed by "%" when exact, the
// stored address lines, then one bracketed group per search block with its
// entry lists, each after its key in lower case, and its stored lines.
#ifndef TARVEX_TESTING_CONFIG_DUMP_H_
#define TARVEX_TESTING_CONFIG_DUMP_H_

#include <string>
#include <vector>

#include "config/config_format.h"
#include "config/config_keys.h"
#include "rules/number_format.h"
#include "rules/text_rules.h"

namespace tarvex {

inline std::string DumpEntries(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += "<" + e + ">";
  return out;
}

inline std::string DumpCriteria(const ConfigCriteria& c) {
  std::string out = "last=" + ValueText(c.last_checked);
  out += " left<" + c.left_address + ">" + (c.left_exact ? "%" : "");
  out += " right<" + c.right_address + ">" + (c.right_exact ? "%" : "");
  out += " lines<" + c.left_address_line + "><" + c.right_address_line + ">";
  for (const SearchBlock& b : c.blocks) {
    std::string lines;
    for (size_t l = 0; l < kListCount; ++l) {
      out += (l == 0 ? " [" : " ") + LowerCase(kListKeys[l].key) + DumpEntries(b.lists[l].entries);
      lines += "<" + b.lists[l].line + ">";
    }
    out += " lines" + lines + "]";
  }
  return out;
}

}  // namespace tarvex

#endif  // TARVEX_TESTING_CONFIG_DUMP_H_
