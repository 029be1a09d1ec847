/*
 * Draws a cell by setting the pen, then writing the glyph, and predicts when the pen needs no
 * change. Both sides treat blanks alike, comparing only the background.
 */
#include "platform/terminal/render_cell.hpp"

#include "console/cp437.hpp"

namespace pelimora::terminal {

bool draws_as_one_byte(const pelimora::Cell& cell, const PenTracker& pen) {
  const auto& current = pen.current();
  // An unknown pen always needs a colour sequence, and codes outside 32 to 126 are ruled out as
  // not plain ASCII.
  if (!current || cell.character < 32 || cell.character > 126) return false;
  if (is_blank(cell.character)) return current->background == background_of(cell.attribute);
  return *current == pen_of_attribute(cell.attribute);
}

void draw_cell(const pelimora::Cell& cell, TerminalWriter& writer) {
  if (is_blank(cell.character)) {
    writer.pen.set_for_blank(background_of(cell.attribute), writer.out);
  } else {
    writer.pen.set(pen_of_attribute(cell.attribute), writer.out);
  }
  writer.glyph(pelimora::kCp437Glyphs[cell.character]);
}

}  // namespace pelimora::terminal
