/*
 * Starts a program in a child process, as another user where the tests run as root, and collects
 * its exit status and output. The constructor settles whether the user can be switched and copies
 * the binary to where that user can reach it. Run then builds a setpriv prefix if one is needed,
 * and StartIn forks and execs prefix, emulator words and program in that order. HandOver belongs
 * before a Run that must write to the tree as that user.
 */
#include "testing/unprivileged_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "testing/file_bytes.h"

namespace tarvex {

const std::vector<std::string>& Emulator() {
  static const std::vector<std::string> words{TARVEX_EMULATOR};
  return words;
}

std::string ShellEmulator() {
  std::string line;
  for (const std::string& word : Emulator()) line += "'" + word + "' ";
  return line;
}

pid_t StartIn(const std::string& dir, const std::vector<std::string>& argv, const std::string& out,
              const std::string& err, const std::vector<std::string>& launcher) {
  std::vector<std::string> words = launcher;
  words.insert(words.end(), Emulator().begin(), Emulator().end());
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> pointers;
  // The pointers go into the words' own buffers, so they are taken only once the list is complete.
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so relative paths count from the caller's directory, and before the
    // launcher changes user, so that user needs no right to create them.
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  return pid;
}

UnprivilegedRunner::UnprivilegedRunner(const std::string& binary, const std::string& scratch, RunUser user)
    : binary_(scratch + "/tarvex"), scratch_(scratch), user_(std::move(user)), as_other_user_(geteuid() == 0) {
  if (as_other_user_ && access("/usr/bin/setpriv", X_OK) != 0 && access("/bin/setpriv", X_OK) != 0) {
    // Runs as root then, where no file mode refuses anything.
    as_other_user_ = false;
    usable_ = false;
  }
  // Everything the unprivileged user needs must be reachable by it.
  chmod(scratch.c_str(), 0755);
  std::filesystem::copy_file(binary, binary_, std::filesystem::copy_options::overwrite_existing);
  chmod(binary_.c_str(), 0755);
}

void UnprivilegedRunner::HandOver(const std::string& dir) const {
  // Without root the files stay with the user the binary runs as anyway.
  if (!as_other_user_) return;
  bool handed = lchown(dir.c_str(), user_.uid, user_.gid) == 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // lchown changes a link itself, not its target, and stands before "&& handed" so that one
    // failure does not stop the rest.
    handed = lchown(e.path().c_str(), user_.uid, user_.gid) == 0 && handed;
  }
  if (!handed) throw std::filesystem::filesystem_error("cannot hand over", dir, std::error_code(errno, std::generic_category()));
}

BinaryRun UnprivilegedRunner::Run(const std::string& dir, const std::vector<std::string>& args, bool as_owner) const {
  const std::string out_path = scratch_ + "/run.out";
  const std::string err_path = scratch_ + "/run.err";
  std::vector<std::string> words = args;
  words.insert(words.begin(), binary_);
  std::vector<std::string> launcher;
  if (as_other_user_ && as_owner) {
    std::string groups;
    // Groups 5 and 20 give "--groups=5,20".
    for (const gid_t g : user_.groups) groups += (groups.empty() ? "" : ",") + std::to_string(g);
    launcher = {"setpriv", "--reuid=" + std::to_string(user_.uid), "--regid=" + std::to_string(user_.gid),
                groups.empty() ? "--clear-groups" : "--groups=" + groups};
  }
  const pid_t pid = StartIn(dir, words, out_path, err_path, launcher);
  BinaryRun run;
  int status = 0;
  // A failed fork or a death by signal leaves -1, while a failed chdir or exec shows as 126 or
  // 127.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadWhole(out_path);
  run.err = ReadWhole(err_path);
  return run;
}

}  // namespace tarvex
