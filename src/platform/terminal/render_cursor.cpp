/*
 * Tracks the cursor so that moves can be sent as short relative sequences. Relative motion is used
 * only while the position is known; otherwise an absolute move restores it.
 */
#include "platform/terminal/render_cursor.hpp"

#include "platform/terminal/render_number.hpp"

namespace pelimora::terminal {

void CursorTracker::set_terminal_size(int rows, int columns) {
  terminal_rows_ = rows;
  terminal_columns_ = columns;
  known_ = false;
}

void CursorTracker::move_to(int row, int column, std::string& out) {
  if (column_on(row) == column) return;
  // From column 5 to 6 this sends CSI C, to 9 CSI 4 C.
  if (known_ && row == row_ && column > column_) {
    out += "\x1b[";
    if (column - column_ > 1) append_decimal(column - column_, out);
    out += 'C';
  } else if (known_ && column == 1 && row == row_) {
    out += '\r';
  } else if (known_ && column == 1 && row == row_ + 1 && row_ < terminal_rows_) {
    out += "\r\n";  // a line feed on the last row would scroll
  } else {
    out += "\x1b[";
    // Omitted numbers mean 1, so the top left corner needs only CSI H.
    if (row != 1 || column != 1) append_decimal(row, out);
    if (column != 1) {
      out += ';';
      append_decimal(column, out);
    }
    out += 'H';
  }
  known_ = true;
  row_ = row;
  column_ = column;
}

void CursorTracker::advance() {
  if (column_ >= terminal_columns_) {
    known_ = false;
  } else {
    ++column_;
  }
}

}  // namespace pelimora::terminal
