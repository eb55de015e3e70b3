// The real binary run on a tree of files as a sysop runs it, for the tests
// of what it may and may not write. Root ignores file modes, so when the
// tests run as root the binary runs as an unprivileged user (through
// setpriv; nobody unless the test names another) on a tree handed to that
// user; run as any other user it runs as that user. No test framework.
#ifndef TARVEX_TESTING_UNPRIVILEGED_RUN_H_
#define TARVEX_TESTING_UNPRIVILEGED_RUN_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvex {

// The words that come before the path of a program built in this tree to
// start it: none natively; in a cross build the emulator's, as the build
// passes them in TARVEX_EMULATOR (this machine cannot start the target's
// binaries by itself).
const std::vector<std::string>& Emulator();

// Emulator() as the start of a command line for sh: each word quoted and
// followed by a blank; empty natively.
std::string ShellEmulator();

// Starts the program `argv` built in this tree (its path first) in `dir`,
// through the emulator in a cross build, with standard output and standard
// error into the files named; `launcher` (setpriv and its options, say: a
// program of this machine, looked up in PATH, that execs the words after
// it) comes first. Returns its process id.
pid_t StartIn(const std::string& dir, const std::vector<std::string>& argv, const std::string& out = "/dev/null",
              const std::string& err = "/dev/null", const std::vector<std::string>& launcher = {});

struct BinaryRun {
  int status = -1;  // the exit status; -1 when the binary did not exit
  std::string out;
  std::string err;
};

// Whom the binary runs as when the tests run as root: the user and group
// ids and the supplementary groups (none by default).
struct RunUser {
  uid_t uid = 65534;  // nobody
  gid_t gid = 65534;  // nogroup
  std::vector<gid_t> groups;
};

class UnprivilegedRunner {
 public:
  // Copies `binary` into `scratch`, a directory of the test's own, where the
  // user it runs as may run it.
  UnprivilegedRunner(const std::string& binary, const std::string& scratch, RunUser user = {});

  // False when the tests run as root and setpriv is missing: the binary
  // then runs as root, and file modes cannot be tested.
  bool usable() const { return usable_; }

  // Gives `dir` and everything in it to the user the binary runs as.
  void HandOver(const std::string& dir) const;

  // Whether the binary runs as the runner's user, not as whoever runs the
  // tests: they run as root.
  bool as_other_user() const { return as_other_user_; }

  // Runs the binary with `args` in `dir`, standard output and error
  // captured; with `as_owner` false, as whoever runs the tests.
  BinaryRun Run(const std::string& dir, const std::vector<std::string>& args, bool as_owner = true) const;

 private:
  std::string binary_;
  std::string scratch_;
  RunUser user_;
  bool as_other_user_ = false;
  bool usable_ = true;
};

}  // namespace tarvex

#endif  // TARVEX_TESTING_UNPRIVILEGED_RUN_H_
