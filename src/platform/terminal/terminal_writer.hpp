#pragma once
// Writing to the terminal: pens (the graphic rendition, SGR), cursor motion, cells and text, each
// tracked so that only what changes is sent. The renderer, the LED board and the screen dump all
// write through this.

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/platform.hpp"

namespace pelimora::terminal {

// Decimal numbers in escape sequences, without locale or allocation. The digits go in one by
// one: appending them as a range makes g++ 12's optimiser see overlapping copies that cannot
// happen (-Wrestrict false positives).
template <typename Integer>
void append_decimal(Integer value, std::string& out) {
  std::array<char, 12> digits{};
  const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  for (const char* digit = digits.data(); digit != end; ++digit) out.push_back(*digit);
}

// --- pens

// What the terminal can show in colour: 16 colours, the 256-colour palette, or any RGB.
enum class ColorDepth { Basic, Palette256, TrueColor };

// A foreground colour: a PC colour (0..15), a 256-palette index, or an RGB value.
struct Foreground {
  enum class Kind : std::uint8_t { Pc, Palette, Rgb };
  Kind kind = Kind::Pc;
  std::uint32_t value = 7;
  friend bool operator==(const Foreground&, const Foreground&) = default;
};

struct Pen {
  Foreground foreground;
  std::uint8_t background = 0;  // PC colour 0..7
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

constexpr Foreground pc_foreground(std::uint8_t colour) {
  return {Foreground::Kind::Pc, colour};
}
constexpr Foreground palette_foreground(std::uint8_t index) {
  return {Foreground::Kind::Palette, index};
}
constexpr Foreground rgb_foreground(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {Foreground::Kind::Rgb, (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue};
}

// The pen of a console attribute: background x 16 + foreground, plus 128 for blinking.
constexpr Pen pen_of_attribute(std::uint8_t attribute) {
  return {pc_foreground(attribute & 15u), static_cast<std::uint8_t>((attribute >> 4) & 7u),
          (attribute & 128u) != 0};
}

// The terminal's pen as far as this program knows it.
class PenTracker {
 public:
  // Appends the SGR that turns the current pen into pen (nothing when it already is).
  void set(const Pen& pen, std::string& out);
  // A blank shows only its background: keeps the current pen when that one matches.
  void set_for_blank(std::uint8_t background, std::string& out);
  // After output that may have changed the pen behind this tracker's back.
  void forget() { current_.reset(); }

  const std::optional<Pen>& current() const { return current_; }

 private:
  std::optional<Pen> current_;
};

// --- the cursor

// Where the terminal's cursor stands, and the shortest way to move it.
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
  int terminal_rows_ = kScreenRows;
  int terminal_columns_ = kScreenColumns;
  bool known_ = false;
  int row_ = 1;
  int column_ = 1;
};

// --- glyphs, text and cells

// Output to the terminal through the trackers that remember its cursor and pen.
struct TerminalWriter {
  std::string& out;
  CursorTracker& cursor;
  PenTracker& pen;

  // One glyph of one column at the cursor.
  void glyph(char32_t c);
  // Printable UTF-8 text of one column per character at (row, column), cut or padded with blanks
  // to width.
  void text(int row, int column, const Pen& text_pen, std::string_view utf8, int width);
};

// Text from outside (a device's error message) as it can be shown: each control character
// (C0, DEL, C1), which would act on the terminal or end a title, becomes "?".
std::string printable_text(std::string_view utf8);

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
