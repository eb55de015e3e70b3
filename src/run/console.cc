#include "run/console.h"

#include <string>

#include "rules/run_error.h"

namespace tarvex {

void Console::NextRow() {
  sink_.Write("\n");
  // On the last row of the text area the area scrolls and the cursor stays.
  if (row_ < kTextRows) ++row_;
  column_ = 1;
}

void Console::Write(std::string_view item) {
  const int left = kColumns - column_ + 1;
  if (column_ != 1 && static_cast<int64_t>(item.size()) > left) NextRow();
  std::string out;
  out.reserve(item.size() + item.size() / kColumns + 1);
  for (const char c : item) {
    if (column_ > kColumns) {
      out.push_back('\n');
      if (row_ < kTextRows) ++row_;
      column_ = 1;
    }
    out.push_back(c);
    ++column_;
  }
  sink_.Write(out);
}

void Console::LineEnd() { NextRow(); }

void Console::MoveTo(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) throw RunError(kIllegalFunctionCall);
  if (column_ != column) {
    sink_.Write(sink_.IsTerminal() ? "\r" : "\n");
    // Further columns are reached by blanks over the row just begun.
    if (column > 1) sink_.Write(std::string(static_cast<size_t>(column - 1), ' '));
  }
  row_ = row;
  column_ = column;
}

void Console::Bell() { sink_.Write("\x07"); }

}  // namespace tarvex
