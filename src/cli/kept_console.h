// The console stream of a run that a sysop's mode shows in its own way
// (a dry run's JSON document, a turn's lines in an explanation): kept in
// memory, while standard error goes on to the real console.
#ifndef TARVEX_CLI_KEPT_CONSOLE_H_
#define TARVEX_CLI_KEPT_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarvex {

class KeptConsole : public ConsoleSink {
 public:
  explicit KeptConsole(ConsoleSink& real) : real_(real) {}
  void Write(std::string_view bytes) override { kept.append(bytes); }
  bool IsTerminal() const override { return false; }
  void WriteError(std::string_view bytes) override { real_.WriteError(bytes); }
  bool ErrorIsTerminal() const override { return real_.ErrorIsTerminal(); }
  std::string kept;

 private:
  ConsoleSink& real_;
};

}  // namespace tarvex

#endif  // TARVEX_CLI_KEPT_CONSOLE_H_
