// Tests for the configuration file list chosen by the command tail: the
// default, the names between slashes, the 50-character and ten-name limits,
// and which blanks are trimmed.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

using Names = std::vector<std::string>;

TEST(CommandLineTest, ConfigFileListFollowsTheSlashes) {
  struct Case {
    std::string tail;
    Names names;
  };
  const Case kCases[] = {
      // Without a slash, or without one at the end: hold.001 alone.
      {"", {"hold.001"}},
      {"   ", {"hold.001"}},
      {"5", {"hold.001"}},
      {"/1/2", {"hold.001"}},
      {"/3/x", {"hold.001"}},
      {"/3/\t", {"hold.001"}},  // a tab is not a trailing blank
      // Names between slashes, in the order written.
      {"/3/", {"hold.003"}},
      {"/1/2/3/", {"hold.001", "hold.002", "hold.003"}},
      {"/12/7/12/", {"hold.012", "hold.007", "hold.012"}},
      {"/", {}},
      {"//", {"hold.000"}},
      {"///", {"hold.000", "hold.000"}},
      {"x/5/", {"hold.005"}},  // text before the first slash is ignored
      {"/ab/", {"hold.0AB"}},
      {"/1234/", {"hold.234"}},
      {"/ 7/", {"hold.0 7"}},
      {"/3/   ", {"hold.003"}},
      {"   /3/", {"hold.003"}},
      {"\t/3/", {"hold.003"}},
      {"/1/2/3/4/5/6/7/8/9/10/11/12/",
       {"hold.001", "hold.002", "hold.003", "hold.004", "hold.005", "hold.006", "hold.007", "hold.008",
        "hold.009", "hold.010"}},
      {"/1/2/3/4/5/6/7/8/9/10/", {"hold.001", "hold.002", "hold.003", "hold.004", "hold.005", "hold.006",
                                  "hold.007", "hold.008", "hold.009", "hold.010"}},
      // 50 characters from the first slash: a name cut off there is dropped
      // with all after it; one whose slash is the 50th character is kept.
      {"/0000000001/0000000002/0000000003/0000000004/0000000005/",
       {"hold.001", "hold.002", "hold.003", "hold.004"}},
      {"x/" + std::string(47, '0') + "9/", {"hold.009"}},
      {"/" + std::string(49, '0') + "9/", {}},
      // The last slash decides only whether slashes count at all.
      {"/2/" + std::string(60, ' ') + "/", {"hold.002"}},
      {"/" + std::string(60, ' ') + "/", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.tail));
    EXPECT_EQ(ConfigFileList(c.tail), c.names);
  }
}

TEST(CommandLineTest, CommandTailJoinsArgumentsWithSingleBlanks) {
  EXPECT_EQ(CommandTail({}), "");
  EXPECT_EQ(CommandTail({"/1/"}), "/1/");
  EXPECT_EQ(CommandTail({"/1/", "2/", "x"}), "/1/ 2/ x");
  EXPECT_EQ(ConfigFileList(CommandTail({"/1/", "2/"})), (Names{"hold.001", "hold.0 2"}));
}

}  // namespace
}  // namespace tarvex
