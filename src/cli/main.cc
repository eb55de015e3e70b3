// The entry point: the real platform and the command line handed to the
// program.
#include <csignal>
#include <string>
#include <vector>

#include "cli/program.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  // A console that went away must not end the run half-way through the
  // host's files.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  tarvex::PosixFileSystem fs;
  tarvex::SystemClock clock;
  tarvex::StdoutConsole console;
  tarvex::Platform platform{fs, clock, console};
  return tarvex::RunProgram(args, platform);
}
