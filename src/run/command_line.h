// The configuration file list chosen by the command tail: numbers between
// slashes, "/1/3/" for hold.001 and hold.003. Pure; covered by
// command_line_test.cc.
#ifndef TARVEX_RUN_COMMAND_LINE_H_
#define TARVEX_RUN_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The command tail as the program sees it: the arguments joined by single
// blanks.
std::string CommandTail(const std::vector<std::string>& args);

// 0 to 10 names ("hold.NNN"); "hold.001" alone when the tail has no slash or
// does not end with one.
std::vector<std::string> ConfigFileList(std::string_view tail);

}  // namespace tarvex

#endif  // TARVEX_RUN_COMMAND_LINE_H_
