// Test twins of the clock and the console: a clock that always tells the
// same time and a console that keeps what it is given. No test framework, so
// that the fuzz targets use them too.
#ifndef TARVEX_TESTING_TWINS_H_
#define TARVEX_TESTING_TWINS_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarvex {

class CapturedConsole : public ConsoleSink {
 public:
  explicit CapturedConsole(bool terminal = false) : terminal_(terminal) {}
  void Write(std::string_view bytes) override { out.append(bytes); }
  bool IsTerminal() const override { return terminal_; }
  void WriteError(std::string_view bytes) override { err.append(bytes); }
  bool ErrorIsTerminal() const override { return error_terminal_; }
  void set_terminal(bool terminal) { terminal_ = terminal; }
  void set_error_terminal(bool terminal) { error_terminal_ = terminal; }

  std::string out;
  std::string err;

 private:
  bool terminal_;
  bool error_terminal_ = false;
};

class FixedClock : public Clock {
 public:
  LocalTime Now() override { return now; }
  LocalTime now{2026, 12, 23, 14, 5, 9, 0};
};

}  // namespace tarvex

#endif  // TARVEX_TESTING_TWINS_H_
