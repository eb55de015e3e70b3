// The keys of a configuration file, as the loader recognises them and the
// configuration check names them: one table, so that the check can never
// speak of a key the loader reads otherwise. Pure; covered by
// config_loader_test.cc and check_mode_test.cc.
#ifndef TARVEX_CONFIG_CONFIG_KEYS_H_
#define TARVEX_CONFIG_CONFIG_KEYS_H_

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
// "END_SEARCH" does not begin with "SEARCH", so the two never clash.
inline constexpr std::string_view kBlockKeys[] = {kSearchKey,  kEndSearchKey, kLookOneKey,
                                                  kLookTwoKey, kLastExtKey,   kAcceptCallKey};

// The header or block key that `line` (leading blanks removed) begins with,
// header keys first; empty for none.
std::string_view ConfigKeyOf(std::string_view line);
bool IsHeaderKey(std::string_view key);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_CONFIG_KEYS_H_
