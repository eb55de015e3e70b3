// The 25-row, 80-column text console: a cursor, a text area of rows 1 to 24
// that scrolls, row 25 below it, and the bell. The model is rendered to a
// byte stream: characters as they are placed, "\n" for a line end and for a
// wrap past column 80, and a move back to column 1 as "\r" on a terminal (the
// next text overwrites the row, like a status line) or "\n" elsewhere (so a
// log keeps every line). Covered by console_test.cc.
#ifndef TARVEX_RUN_CONSOLE_H_
#define TARVEX_RUN_CONSOLE_H_

#include <string_view>

#include "platform/platform.h"

namespace tarvex {

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kTextRows = 24;

  explicit Console(ConsoleSink& sink) : sink_(sink) {}

  // Writes a text item at the cursor: when it is longer than the columns
  // left on the row and the cursor is not in column 1, a line end comes
  // first; a character that would fall beyond column 80 goes to the next row.
  void Write(std::string_view item);
  void LineEnd();
  // Rows 1-25, columns 1-80; anything else is error 5.
  void MoveTo(int row, int column);
  void Bell();

  int row() const { return row_; }
  int column() const { return column_ > kColumns ? kColumns : column_; }

 private:
  void NextRow();

  ConsoleSink& sink_;
  int row_ = kTextRows;
  int column_ = 1;  // kColumns + 1 while a wrap is pending
};

}  // namespace tarvex

#endif  // TARVEX_RUN_CONSOLE_H_
