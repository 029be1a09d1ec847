#pragma once
// The console's picture as terminal output: the 80x25 cells at the terminal's top-left corner
// (rows 1 to 24 on a terminal one row short, row 25 going into the title),
// the cursor, the LED board and the notices, sent by difference from the last frame. A frame
// goes from here through the terminal writer (cells, cursor, pens) and the LED board.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "platform/terminal/led_board.hpp"
#include "platform/terminal/terminal_writer.hpp"

namespace pelimora::terminal {

struct Frame {
  const pelimora::CellGrid* cells = nullptr;
  int cursor_row = 1, cursor_column = 1;  // 1-based, column 1..80
  pelimora::CursorShape cursor = pelimora::CursorShape::Hidden;
  std::array<float, 8> led_brightness{};  // share of time lit, LED 0 first
  std::vector<std::string> notices;       // UTF-8 lines shown beside the board / in the title
};

class Renderer {
 public:
  explicit Renderer(ColorDepth depth);
  // The terminal's size; the next render is a full redraw.
  void resize(int rows, int columns);
  // Appends the bytes that take the terminal from the last rendered frame to this one (only
  // changed cells, minimal SGR changes, cursor and its shape, board, title when no room,
  // the small-terminal notice below 80x24). Appends nothing when nothing changed.
  void render(const Frame& frame, std::string& out);

 private:
  // Blanks the whole terminal; what it shows is then unknown to the trackers.
  void clear_terminal(std::string& out);
  void render_small_terminal(const Frame& frame, std::string& out);
  void render_picture(const Frame& frame, std::string& out);
  // Rows 1 to rows of the screen.
  void draw_cells(const pelimora::CellGrid& cells, int rows, TerminalWriter& writer);
  void draw_row(const pelimora::CellGrid& cells, int row, TerminalWriter& writer);
  // The cursor, kept on the first rows of the screen.
  void show_cursor(const Frame& frame, int rows, TerminalWriter& writer);
  void set_title(std::string title, std::string& out);

  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  bool full_redraw_ = true;
  bool small_notice_shown_ = false;
  std::optional<pelimora::CellGrid> shown_;  // the cells on the terminal, when known
  std::optional<pelimora::CursorShape> cursor_shape_;
  std::optional<std::string> title_;
  CursorTracker cursor_;
  PenTracker pen_;
  LedBoard board_;
};

}  // namespace pelimora::terminal
