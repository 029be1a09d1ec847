/*
 * Writes one piece of text into a field of fixed width; the cut is made only at a character's
 * first byte, so its continuation bytes are still sent with it.
 */
#include "platform/terminal/render_writer.hpp"

#include "platform/terminal/render_utf8.hpp"

namespace pelimora::terminal {

void TerminalWriter::text(int row, int column, const Pen& text_pen, std::string_view utf8,
                          int width) {
  cursor.move_to(row, column, out);
  pen.set(text_pen, out);
  int used = 0;
  for (const char byte : utf8) {
    if (is_continuation(byte)) {
      out += byte;
      continue;
    }
    if (used == width) break;
    out += byte;
    cursor.advance();
    ++used;
  }
  for (; used < width; ++used) {
    out += ' ';
    cursor.advance();
  }
}

}  // namespace pelimora::terminal
