#pragma once
// Where the terminal's cursor stands, and the shortest way to move it.

#include <optional>
#include <string>

namespace pelimora::terminal {

class CursorTracker {
 public:
  void set_terminal_size(int rows, int columns);
  // Appends the cheapest motion to the 1-based (row, column): nothing when the cursor is there.
  void move_to(int row, int column, std::string& out);
  // A glyph was written at the cursor: it steps right (on the last column the terminal's deferred
  // wrap makes its place uncertain, so the next move is absolute).
  void advance();
  // After output that moved the cursor behind this tracker's back.
  void forget() { known_ = false; }

  // The cursor's column when it is known to stand on row.
  std::optional<int> column_on(int row) const {
    return known_ && row_ == row ? std::optional<int>(column_) : std::nullopt;
  }

 private:
  int terminal_rows_ = 25;
  int terminal_columns_ = 80;
  bool known_ = false;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace pelimora::terminal
