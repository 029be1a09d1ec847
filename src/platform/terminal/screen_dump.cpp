#include "platform/terminal/screen_dump.hpp"

#include "platform/terminal/terminal_writer.hpp"

namespace pelimora::terminal {
namespace {

// A cell that leaves no trace: a blank on black.
bool is_empty(const pelimora::Cell& cell) {
  return is_blank(cell.character) && background_of(cell.attribute) == 0;
}

int used_length(const std::array<pelimora::Cell, kScreenColumns>& row) {
  int length = kScreenColumns;
  while (length > 0 && is_empty(row[static_cast<std::size_t>(length - 1)])) --length;
  return length;
}

}  // namespace

std::string screen_dump(const pelimora::CellGrid& cells) {
  int rows = kScreenRows;
  while (rows > 0 && used_length(cells[static_cast<std::size_t>(rows - 1)]) == 0) --rows;

  std::string out;
  CursorTracker cursor;  // unused: the dump goes wherever the main screen's cursor is
  PenTracker pen;
  TerminalWriter writer{out, cursor, pen};
  for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
    const int length = used_length(cells[row]);
    for (std::size_t column = 0; column < static_cast<std::size_t>(length); ++column) {
      draw_cell(cells[row][column], writer);
    }
    // Reset before the line break: a coloured pen would paint a scrolled-in row.
    if (pen.current()) out += "\x1b[0m";
    pen.forget();
    out += "\r\n";
  }
  return out;
}

}  // namespace pelimora::terminal
