// The criteria of one configuration file and the rules of its lines: key
// lines recognised by their first characters in any case, header values cut
// to 40 characters with the trailing "%" exact mark, and the entries of a
// list cut from between double quotes. Pure; covered by config_loader_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_FORMAT_H_
#define TARVEX_CONFIG_CONFIG_FORMAT_H_

#include <array>
#include <string>
#include <vector>

#include "config/config_keys.h"

namespace tarvex {

constexpr size_t kMaxSearchBlocks = 50;
constexpr size_t kTestedEntries = 5;  // entries beyond these are kept but never tested
constexpr size_t kMaxCandidates = 10;
constexpr size_t kHeaderValueWidth = 40;

// One list of a search block.
struct EntryList {
  std::vector<std::string> entries;  // upper case, exactly as quoted
  // The key line as read (leading blanks removed, upper-cased), for the
  // rewrite; empty when the block had none.
  std::string line;
};

struct SearchBlock {
  std::array<EntryList, kListCount> lists;  // by the rows of kListKeys

  // For code that means one list, as the tests of the loader do.
  const std::vector<std::string>& look_one() const { return lists[kLookOne].entries; }
  const std::vector<std::string>& look_two() const { return lists[kLookTwo].entries; }
  const std::vector<std::string>& accept_call() const { return lists[kAcceptCall].entries; }
};

struct ConfigCriteria {
  float last_checked = 0;
  std::string left_address;  // upper case, without its "%"
  bool left_exact = false;
  std::string right_address;
  bool right_exact = false;
  std::string left_address_line;   // empty when the key was absent
  std::string right_address_line;
  std::vector<SearchBlock> blocks;
};

// The entries between double quotes of a list value: at most ten candidates
// (the pieces ending at the second to the eleventh quote), empty and
// blank-only ones dropped.
std::vector<std::string> CutEntries(const std::string& value);

// The value of a list key line: after the first "=" (or the whole line),
// upper-cased, blanks trimmed.
std::string ListValue(const std::string& line);

// Sets `address` and `exact` from a header value: a trailing "%" asks for an
// exact match and is removed.
void ApplyExactMark(const std::string& value, std::string* address, bool* exact);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_FORMAT_H_
