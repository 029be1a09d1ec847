#pragma once
// Output to the terminal through the trackers that remember its cursor and pen.

#include <string>
#include <string_view>

#include "platform/terminal/render_cursor.hpp"
#include "platform/terminal/render_pen.hpp"
#include "platform/terminal/utf8.hpp"

namespace pelimora::terminal {

struct TerminalWriter {
  std::string& out;
  CursorTracker& cursor;
  PenTracker& pen;

  // One glyph of one column at the cursor.
  void glyph(char32_t c) {
    append_utf8(c, out);
    cursor.advance();
  }
  // Printable UTF-8 text of one column per character at (row, column), cut or padded with blanks
  // to width.
  void text(int row, int column, const Pen& text_pen, std::string_view utf8, int width);
};

}  // namespace pelimora::terminal
