#include "cli/program.h"

#include "cli/check_mode.h"
#include "cli/dry_run.h"
#include "cli/explain.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "run/sequence.h"

namespace tarvex {
namespace {

constexpr const char* kUsage =
    "Usage: tarvex [/N/N/.../]\n"
    "       tarvex --check [/N/N/.../]\n"
    "       tarvex --dry-run [/N/N/.../]\n"
    "       tarvex --explain N [/N/N/.../] [--json]\n"
    "       tarvex --test [/N/N/.../] --title T [--from CALL] [--to CALL] [--at BBS]\n"
    "                     [--text FILE] [--json]\n"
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
    "  --explain N every test of the scan on message number N of the index, for\n"
    "              each configuration file, and the decision; changes no file.\n"
    "  --test      the same for a message that is not on the BBS, with the title,\n"
    "              sender, to-call, at-BBS and text file given.\n"
    "  --json      with --explain or --test: one JSON document instead.\n"
    "  --help      this text.\n"
    "  --version   the version.\n"
    "See tarvex(1).\n";

// --explain N and --test with their own options; the other words form the
// command tail. Empty when the line is good, else what is wrong with it.
std::string ParseExplainRequest(const std::vector<std::string>& args, bool* test, ExplainRequest* request) {
  std::vector<std::string> tail;
  bool explain = false;
  bool has_title = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takes_value = a == "--explain" || a == "--title" || a == "--from" || a == "--to" || a == "--at" ||
                             a == "--text";
    if (takes_value && i + 1 == args.size()) return a + " needs a value";
    const std::string value = takes_value ? args[++i] : std::string();
    if (a == "--explain") {
      explain = true;
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(value) > 65535) {
        return "--explain takes a message number from 0 to 65535, not \"" + value + "\"";
      }
      request->message_number = static_cast<uint16_t>(std::stoul(value));
    } else if (a == "--test") {
      *test = true;
    } else if (a == "--json") {
      request->json = true;
    } else if (a == "--title") {
      request->title = value;
      has_title = true;
    } else if (a == "--from") {
      request->from = value;
    } else if (a == "--to") {
      request->to = value;
    } else if (a == "--at") {
      request->at = value;
    } else if (a == "--text") {
      request->text_file = value;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else {
      tail.push_back(a);
    }
  }
  if (explain == *test) return "give one of --explain N and --test";
  if (*test && !has_title) return "--test needs --title";
  if (explain && (has_title || !request->from.empty() || !request->to.empty() || !request->at.empty() ||
                  request->text_file)) {
    return "--title, --from, --to, --at and --text go with --test";
  }
  request->command_tail = CommandTail(tail);
  return {};
}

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
  // A sysop's look at one message (--explain N, --test), wherever the
  // option stands; the rest of the line is parsed with it.
  for (const std::string& a : args) {
    if (a != "--explain" && a != "--test") continue;
    bool test = false;
    ExplainRequest request;
    if (const std::string wrong = ParseExplainRequest(args, &test, &request); !wrong.empty()) {
      platform.console.WriteError("tarvex: " + wrong + " (tarvex --help shows the usage)\n");
      return 2;
    }
    return test ? TestMessage(platform, request) : ExplainMessage(platform, request);
  }
  return RunSequence(platform, CommandTail(args));
}

}  // namespace tarvex
