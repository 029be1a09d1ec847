/*
 * Turns cells and text into terminal bytes, sending a pen change or a cursor move only where the
 * tracked state differs from the wanted one. The trackers hold the state in which the bytes
 * appended so far leave the terminal, so escape sequences written past them must be followed by
 * forgetting that state. A cell sets its pen first, then sends its glyph, which advances the
 * cursor.
 */
#include "platform/terminal/terminal_writer.hpp"

#include "console/cp437.hpp"
#include "platform/front_end/utf8.hpp"

namespace pelimora::terminal {
namespace {

// The ANSI colour number of each of the PC's eight base colours (the PC orders them blue, green,
// cyan, red; ANSI red, green, yellow, blue).
constexpr std::array<std::uint32_t, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

void append_parameter(std::uint32_t value, bool& first, std::string& out) {
  if (!first) out += ';';
  first = false;
  append_decimal(value, out);
}

void append_foreground(const Foreground& colour, bool& first, std::string& out) {
  switch (colour.kind) {
    case Foreground::Kind::Pc:
      // Values from 8 up are the bright colours: PC blue 1 gives 30 + 4 = 34, bright blue 9 gives
      // 90 + 4 = 94.
      append_parameter((colour.value < 8 ? 30 : 90) + kAnsiOfPc[colour.value & 7u], first, out);
      return;
    case Foreground::Kind::Palette:
      append_parameter(38, first, out);
      append_parameter(5, first, out);
      append_parameter(colour.value, first, out);
      return;
    case Foreground::Kind::Rgb:
      append_parameter(38, first, out);
      append_parameter(2, first, out);
      // 0x102030 becomes 38;2;16;32;48.
      append_parameter(colour.value >> 16, first, out);
      append_parameter((colour.value >> 8) & 255u, first, out);
      append_parameter(colour.value & 255u, first, out);
      return;
  }
}

}  // namespace

// --- pens

void PenTracker::set(const Pen& pen, std::string& out) {
  if (current_ == pen) return;
  out += "\x1b[";
  bool first = true;
  // From an unknown pen everything is set, starting from a reset (no bold, underline, ...).
  if (!current_) append_parameter(0, first, out);
  if (!current_ || current_->background != pen.background) {
    append_parameter(40 + kAnsiOfPc[pen.background & 7u], first, out);
  }
  if (!current_ || current_->foreground != pen.foreground) {
    append_foreground(pen.foreground, first, out);
  }
  // The reset leaves blinking off, so an unknown pen needs a parameter only to turn it on.
  // Background 1, foreground 7 without blinking is then sent as 0;44;37.
  if (current_ ? current_->blink != pen.blink : pen.blink) {
    append_parameter(pen.blink ? 5 : 25, first, out);
  }
  out += 'm';
  current_ = pen;
}

void PenTracker::set_for_blank(std::uint8_t background, std::string& out) {
  if (current_ && current_->background == background) return;
  // Foreground and blinking stay as they are, since a blank doesn't show them; from a known pen
  // only the background is sent.
  Pen pen = current_.value_or(Pen{});
  pen.background = background;
  set(pen, out);
}

// --- the cursor

void CursorTracker::set_terminal_size(int rows, int columns) {
  terminal_rows_ = rows;
  terminal_columns_ = columns;
  known_ = false;
}

void CursorTracker::move_to(int row, int column, std::string& out) {
  if (column_on(row) == column) return;
  // A missing count means 1: from column 5, column 6 takes "\x1b[C" and column 8 takes "\x1b[3C".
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
    // Omitted numbers count as 1, so the top-left corner is "\x1b[H" and row 5, column 1 is
    // "\x1b[5H".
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
  // After a glyph in the last column, terminals differ on where the cursor stands, so the next
  // move must be absolute.
  if (column_ >= terminal_columns_) {
    known_ = false;
  } else {
    ++column_;
  }
}

// --- glyphs, text and cells

void TerminalWriter::glyph(char32_t c) {
  front_end::append_utf8(c, out);
  cursor.advance();
}

void TerminalWriter::text(int row, int column, const Pen& text_pen, std::string_view utf8,
                          int width) {
  cursor.move_to(row, column, out);
  pen.set(text_pen, out);
  int used = 0;
  for (const char byte : utf8) {
    if (front_end::is_continuation(byte)) {
      out += byte;
      continue;
    }
    // Tested only at the start of a character, so the last one that fits keeps its continuation
    // bytes.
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

std::string printable_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto unit = static_cast<unsigned char>(utf8[i]);
    // C1 controls are U+0080..U+009F, in UTF-8 the lead byte C2 and a second byte 80..9F.
    const bool c1 = unit == 0xC2 && i + 1 < utf8.size() &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    // Skips the second byte, so that the two-byte control becomes a single '?' and still takes one
    // column: C2 85 gives '?', while C2 A0 passes unchanged.
    if (c1) ++i;
    out += unit < 0x20 || unit == 0x7F || c1 ? '?' : utf8[i];
  }
  return out;
}

bool draws_as_one_byte(const pelimora::Cell& cell, const PenTracker& pen) {
  const auto& current = pen.current();
  // An unknown pen would first need a colour sequence, and codes outside 32 to 126 aren't sent as
  // a single byte. The renderer relies on this when it rewrites a gap: three cells cost 3 bytes,
  // the move "\x1b[3C" costs 4.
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
