// The keys of a configuration file, as the loader recognises them and the
// configuration check names them: one table, so that the check can never
// speak of a key the loader reads otherwise. The lists of a search block
// have a table of their own, which everything that reads, writes, tests or
// shows a block's lists goes through. Pure; covered by
// config_loader_test.cc, config_rewrite_test.cc and check_mode_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_KEYS_H_
#define TARVEX_CONFIG_CONFIG_KEYS_H_

#include <cstddef>
#include <iterator>
#include <string_view>

namespace tarvex {

inline constexpr std::string_view kLastMsgKey = "LAST_MSG";
inline constexpr std::string_view kLeftAddrKey = "LEFT_ADDR";
inline constexpr std::string_view kRightAddrKey = "RIGHT_ADDR";
inline constexpr std::string_view kSearchKey = "SEARCH";
inline constexpr std::string_view kEndSearchKey = "END_SEARCH";
inline constexpr std::string_view kLookOneKey = "LOOK_ONE";
inline constexpr std::string_view kLookTwoKey = "LOOK_TWO";
inline constexpr std::string_view kLastExtKey = "LAST_EXT";
inline constexpr std::string_view kAcceptCallKey = "ACCEPT_CALL";

// Three header key lines, in any order, complete the header.
inline constexpr std::string_view kHeaderKeys[] = {kLastMsgKey, kLeftAddrKey, kRightAddrKey};
inline constexpr int kHeaderKeyLines = 3;
// The block keys but the lists' (kListKeys).
inline constexpr std::string_view kBlockKeys[] = {kSearchKey, kEndSearchKey, kLastExtKey};

// The field of a message that a list is matched against.
enum class MessageField { kTitle, kToCall, kSender };

// How the texts of the check and the explanation name a field ("every title
// matches") and what its values are ("accepted calls").
struct FieldName {
  std::string_view field;
  std::string_view values;
};
constexpr FieldName NameOf(MessageField field) {
  switch (field) {
    case MessageField::kTitle: return {"title", "titles"};
    case MessageField::kToCall: return {"to-call", "to-calls"};
    case MessageField::kSender: return {"sender", "calls"};
  }
  return {};
}

// What an entry that occurs in its field does to the message. Only a list
// that holds has the wildcard: a first entry of exactly "*" matches every
// value.
enum class ListRole {
  kHolds,  // its block holds the message, as a word found in the text does
  kAccepts,  // no block holds it: tried once, before the blocks, with the lists of every block
};

// What the rewrite writes for a list a block lacks.
enum class WhenAbsent {
  kWrittenEmpty,  // an empty line in its place, as for every list a file of the old form has
  kLeftOut,  // nothing, so that a file without the list keeps its form and no backup is made of it
};

// One list of a search block: its key line, what it is matched against and
// what a match does, and how the rewrite writes it.
struct ListKey {
  std::string_view key;
  MessageField field;
  ListRole role;
  WhenAbsent absent;
  // The comment lines over it in the first block of the full template, "\n"
  // between two lines.
  std::string_view comment;
};

// In the order the rewrite writes them and the check and the explanation
// show them.
inline constexpr ListKey kListKeys[] = {
    {kLookOneKey, MessageField::kTitle, ListRole::kHolds, WhenAbsent::kWrittenEmpty,
     "; Subject searches, up to 5, enclose in quotes exactly as wanted spaces etc.\n"
     "; If any of these are found it will HOLD MSG. Use \"*\" for all"},
    {kLookTwoKey, MessageField::kTitle, ListRole::kHolds, WhenAbsent::kWrittenEmpty,
     "; Subject searches, up to 5, Any found will HOLD MSG. as above \"*\""},
    {kAcceptCallKey, MessageField::kSender, ListRole::kAccepts, WhenAbsent::kWrittenEmpty,
     "; Accept anything from these calls up to 5, Overides all criteria\n"
     "; Put in quotes exactly as you want it to be  \"W1XYZ\" \"W2XYZ\""},
};
inline constexpr size_t kListCount = std::size(kListKeys);

// The lists that code names one by one: the report entry shows the two
// subject lists' match texts by their place.
enum ListId : size_t { kLookOne, kLookTwo, kAcceptCall };
static_assert(kListKeys[kLookOne].key == kLookOneKey && kListKeys[kLookTwo].key == kLookTwoKey &&
              kListKeys[kAcceptCall].key == kAcceptCallKey);

// A line is a key line of the first key it begins with: were one key to
// begin with another, the order of the tests would decide which ("END_SEARCH"
// does not begin with "SEARCH").
constexpr bool NoKeyBeginsWithAnother() {
  std::string_view keys[std::size(kHeaderKeys) + std::size(kBlockKeys) + kListCount];
  size_t n = 0;
  for (std::string_view k : kHeaderKeys) keys[n++] = k;
  for (std::string_view k : kBlockKeys) keys[n++] = k;
  for (const ListKey& list : kListKeys) keys[n++] = list.key;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (i != j && keys[j].starts_with(keys[i])) return false;
    }
  }
  return true;
}
static_assert(NoKeyBeginsWithAnother());

// The header or block key that `line` (leading blanks removed) begins with,
// header keys first; empty for none.
std::string_view ConfigKeyOf(std::string_view line);
bool IsHeaderKey(std::string_view key);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_KEYS_H_
