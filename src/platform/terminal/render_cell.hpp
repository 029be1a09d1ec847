#pragma once
// A console cell as the terminal shows it.

#include <cstdint>

#include "console/platform.hpp"
#include "platform/terminal/render_writer.hpp"

namespace pelimora::terminal {

// Codes 0, 32 and 255 all show as a blank, whose foreground colour and blinking cannot be seen.
constexpr bool is_blank(std::uint8_t code) {
  return code == 0 || code == 32 || code == 255;
}

constexpr std::uint8_t background_of(std::uint8_t attribute) {
  return static_cast<std::uint8_t>((attribute >> 4) & 7u);
}

// True when the two cells look the same on the terminal.
constexpr bool looks_same(const pelimora::Cell& a, const pelimora::Cell& b) {
  if (is_blank(a.character) && is_blank(b.character)) {
    return background_of(a.attribute) == background_of(b.attribute);
  }
  return a == b;
}

// True when drawing the cell at the cursor would send one byte and no colour change.
bool draws_as_one_byte(const pelimora::Cell& cell, const PenTracker& pen);

// Draws the cell at the cursor (its colours, then its glyph).
void draw_cell(const pelimora::Cell& cell, TerminalWriter& writer);

}  // namespace pelimora::terminal
