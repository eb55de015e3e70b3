// The configuration check: its parts (check_mode.h gives their order)
// gather the facts over one context, and check_facts.cc shows them.
#include "cli/check_mode.h"

#include "cli/check_context.h"
#include "cli/check_facts.h"

namespace tarvex {

int RunCheck(Platform& platform, const std::string& command_tail, const Options& options) {
  CheckContext check(platform.fs);
  check.directory = options.directory;
  check.facts.tail = command_tail;
  GatherHost(check);
  GatherConfigFiles(check, command_tail);
  FindingsAcrossFiles(check);
  GatherWordList(check);
  const CheckFacts& facts = check.facts;
  platform.console.Write(options.json ? CheckJson(facts) : CheckText(facts, options.quiet));
  return facts.Status();
}

}  // namespace tarvex
