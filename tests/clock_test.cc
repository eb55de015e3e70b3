// The real binary read the wall clock of a date after 19 January 2038, the
// last second a 32-bit time_t holds: its console and HOLD.OUT must show that
// date and time. The clock is the system's own call, answered by a
// preloaded stand-in (testing/preload/fixed_clock.cc), so a build with
// 32-bit time shows a date of 1904 here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/test_platform.h"
#include "testing/unprivileged_run.h"

namespace tarvex {
namespace {

class ClockTest : public RunFixture {};

TEST_F(ClockTest, ARunAfter2038ShowsItsDateAndTime) {
  WriteStandardParms();
  WriteFile("tarvex/BADWORD.LST", "spam\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("1000", "search\r\n"));
  WriteIndex({{1000, 0, "", "", "", "first"}, {1001, 0, "", "", "", "one"}});
  WriteText(1001, "buy spam now\r\n");

  // 2040-02-29 23:58:07 UTC: a leap day, 2^31 seconds and more after 1970.
  setenv("TARVEX_FIXED_CLOCK", "2214172687", 1);
  setenv("LD_PRELOAD", TARVEX_FIXED_CLOCK_LIBRARY, 1);
  setenv("TZ", "UTC", 1);
  // The sanitizers' runtime wants to come first; the stand-in only answers
  // one call, which they do not watch.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  std::vector<std::string> argv = WithTestThreads({});
  argv.insert(argv.begin(), TARVEX_BINARY);
  const pid_t pid = StartIn(dir(), argv, dir() + "/console", dir() + "/errors");
  unsetenv("LD_PRELOAD");
  unsetenv("TARVEX_FIXED_CLOCK");
  unsetenv("ASAN_OPTIONS");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_EQ(ReadFile("errors"), "");
  EXPECT_NE(ReadFile("console").find("SRV>:Tarvex ran at (23:58:07)  1 Files processed"), std::string::npos)
      << ReadFile("console");
  EXPECT_NE(ReadFile("HOLD.OUT").find("as Msg.# 1001 Held by Tarvex on 02-29-2040 at 23:58:07\r\n"),
            std::string::npos)
      << ReadFile("HOLD.OUT");
}

}  // namespace
}  // namespace tarvex
