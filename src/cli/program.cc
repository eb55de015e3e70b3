#include "cli/program.h"

#include "cli/check_mode.h"
#include "cli/dry_run.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "run/sequence.h"

namespace tarvex {
namespace {

constexpr const char* kUsage =
    "Usage: tarvex [/N/N/.../]\n"
    "       tarvex --check [/N/N/.../]\n"
    "       tarvex --dry-run [/N/N/.../]\n"
    "       tarvex --help | --version\n"
    "\n"
    "Holds the messages that arrived at the BBS since the last run when they\n"
    "match the criteria of the configuration files, and reports them in HOLD.OUT.\n"
    "\n"
    "The numbers between slashes choose the configuration files: /1/3/ processes\n"
    "hold.001 and then hold.003; without slashes (or without a final slash) only\n"
    "hold.001 is processed. At most ten files.\n"
    "\n"
    "Files read:    PARMS.BB (current directory): BB_SIGN, MSG_FILE, MSG_DIR and\n"
    "               ;TARVEX_DIR; hold.NNN and BADWORD.LST in the ;TARVEX_DIR\n"
    "               directory; the message index (MSG_FILE) and the message texts\n"
    "               BBn.MSG in MSG_DIR.\n"
    "Files written: two bytes of each held message's index record; HOLD.OUT in\n"
    "               the current directory; each hold.NNN rewritten with its new\n"
    "               last message checked. A missing BADWORD.LST, message index or\n"
    "               message text is created empty.\n"
    "\n"
    "Options (for the sysop; the host never passes them):\n"
    "  --check     read PARMS.BB, the chosen configuration files and BADWORD.LST\n"
    "              as a run would, show how they were read and warn of lines that\n"
    "              are passed over; changes no file. Exit status 1 when a run\n"
    "              would meet a bad configuration file or an error.\n"
    "  --dry-run   the whole run, without writing, creating or deleting any file;\n"
    "              then the report entries, the new LAST_MSG values and the hits\n"
    "              of each search block and bad word.\n"
    "  --help      this text.\n"
    "  --version   the version.\n"
    "See tarvex(1).\n";

}  // namespace

int RunProgram(const std::vector<std::string>& args, Platform& platform) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    platform.console.Write(kUsage);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    platform.console.Write(std::string("tarvex ") + kVersionText + "\n");
    return 0;
  }
  // The sysop's modes: the first argument only, the tail after it.
  if (!args.empty() && (args[0] == "--check" || args[0] == "--dry-run")) {
    const std::string tail = CommandTail(std::vector<std::string>(args.begin() + 1, args.end()));
    return args[0] == "--check" ? RunCheck(platform, tail) : RunDryRun(platform, tail);
  }
  return RunSequence(platform, CommandTail(args));
}

}  // namespace tarvex
