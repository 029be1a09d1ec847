/*
 * Keeps the console's cells, colours and cursor, and passes output on to the platform. put_char
 * carries out control codes and draw_glyph shows any code as a glyph; both reach the grid through
 * draw. Changes only set changed_, and present hands the picture over when something changed. Rows
 * 1 to 24 scroll, while row 25 stays put for the key legend. Cursor moves between rows are counted
 * as owed transcript breaks, which are paid or dropped at the next glyph. The printer echo is a
 * separate path, fed with codes rather than with cells.
 */
#include "console/screen.hpp"

#include <algorithm>
#include <string>

#include "console/stops.hpp"

namespace pelimora {

namespace {

constexpr int kLastScrollRow = 24;
constexpr int kLegendRow = 25;
// The cursor rests here after column 80 is filled, and the wrap waits for the next glyph. A line
// of exactly 80 characters followed by a new line therefore leaves no empty row.
constexpr int kWrapColumn = kScreenColumns + 1;
constexpr int kZoneWidth = 14;
constexpr int kTabWidth = 8;
constexpr int kLegendKeys = 10;
constexpr int kLegendKeyWidth = 8;
constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kPlainAttribute = 7;
constexpr int kBlinkingForeground = 16;
constexpr int kLastForeground = 31;

namespace code {
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kRight = 28;
constexpr std::uint8_t kLeft = 29;
constexpr std::uint8_t kUp = 30;
constexpr std::uint8_t kDown = 31;
}  // namespace code

// Foreground 20 on background 1 gives 16 + 4 + 128 = 148: colour 4, blinking.
std::uint8_t attribute_of(int foreground, int background) {
  const int blink = foreground >= kBlinkingForeground ? 128 : 0;
  return static_cast<std::uint8_t>(background * 16 + foreground % 16 + blink);
}

void blank_row(std::array<Cell, kScreenColumns>& row, std::uint8_t attribute) {
  row.fill(Cell{kBlank, attribute});
}

}  // namespace

Screen::Screen(Platform& platform) : platform_(platform) {}

void Screen::put_char(std::uint8_t code) {
  echo_to_printer(code);
  const int row = state_.cursor_row;
  const int column = state_.cursor_column;
  switch (code) {
    case code::kBell:
      platform_.bell();
      return;
    case code::kTab:
      // At least one blank, up to the next column 1, 9, 17 and so on; from column 73 it stops at
      // the pending wrap. Using draw sends the printer the tab code alone, not the blanks.
      do {
        draw(kBlank);
      } while ((state_.cursor_column - 1) % kTabWidth != 0);
      return;
    case code::kLineFeed:
    case code::kCarriageReturn:
      advance_line();
      return;
    case code::kHome:
      home();
      return;
    case code::kFormFeed:
      clear_screen();
      return;
    case code::kRight:
      if (column < kScreenColumns) {
        place_cursor(row, column + 1);
      } else if (row < kLastScrollRow) {
        place_cursor(row + 1, 1);
      }
      return;
    case code::kLeft:
      if (column > 1) {
        place_cursor(row, column - 1);
      } else if (row > 1) {
        place_cursor(row - 1, kScreenColumns);
      }
      return;
    case code::kUp:
      if (row > 1) place_cursor(row - 1, column);
      return;
    case code::kDown:
      if (row < kLastScrollRow) place_cursor(row + 1, column);
      return;
    default:
      draw(code);
  }
}

void Screen::draw_glyph(std::uint8_t code) {
  echo_to_printer(code);
  draw(code);
}

void Screen::output(std::string_view text) {
  for (const char c : text) put_char(static_cast<std::uint8_t>(c));
}

void Screen::new_line() {
  // Only this explicit new line reaches the printer; a wrap in draw calls advance_line directly
  // and is not echoed.
  echo_to_printer(code::kCarriageReturn);
  advance_line();
}

void Screen::clear_screen() {
  for (int row = 1; row <= kLastScrollRow; ++row) {
    blank_row(state_.cells[static_cast<std::size_t>(row - 1)], state_.attribute);
  }
  home();
  changed_ = true;
}

void Screen::set_color(int foreground, std::source_location where) {
  if (foreground < 0 || foreground > kLastForeground) {
    throw RunTimeError{ErrorCode::IllegalFunctionCall, where};
  }
  state_.foreground = static_cast<std::uint8_t>(foreground);
  state_.attribute = attribute_of(foreground, state_.background);
}

void Screen::locate(int row, int column, std::source_location where) {
  // Row 25 can be addressed only while the legend is hidden.
  const int last_row = legend_shown_ ? kLastScrollRow : kLegendRow;
  if (row < 1 || row > last_row || column < 1 || column > kScreenColumns) {
    throw RunTimeError{ErrorCode::IllegalFunctionCall, where};
  }
  place_cursor(row, column);
}

// Unlike locate, does no range check and accepts column 81, which the line editor needs to restore
// a pending wrap. The caller must keep the row within the grid.
void Screen::move_cursor(int row, int column) {
  place_cursor(row, column);
}

void Screen::print_string(std::string_view text, PrintEnd end) {
  fit(text.size());
  for (const char c : text) put_char(static_cast<std::uint8_t>(c));
  finish_item(end);
}

void Screen::print_number(float value, PrintEnd end) {
  print_string(format_number(value) + " ", end);
}

void Screen::set_legend_shown(bool shown) {
  // Returning early also keeps the colours the legend was drawn with.
  if (shown == legend_shown_) return;
  legend_shown_ = shown;
  auto& row = state_.cells[kLegendRow - 1];
  if (!shown) {
    blank_row(row, kPlainAttribute);
  } else {
    blank_row(row, state_.attribute);
    for (int key = 1; key <= kLegendKeys; ++key) {
      const std::string number = std::to_string(key);
      // Each key has 8 columns, so the number 10 starts at index 72, which is column 73.
      auto column = static_cast<std::size_t>(kLegendKeyWidth * (key - 1));
      for (const char digit : number) {
        row[column++] = Cell{static_cast<std::uint8_t>(digit), state_.attribute};
      }
    }
  }
  changed_ = true;
}

void Screen::set_printer_echo(bool on) {
  // Ignoring a repeated setting keeps printer_begin and printer_end paired.
  if (on == printer_echo_) return;
  printer_echo_ = on;
  if (on) {
    platform_.printer_begin();
  } else {
    platform_.printer_end();
  }
}

void Screen::send_to_printer(std::string_view text) {
  // Does not look at the hold, so the line editor can send its finished text while single glyphs
  // are still held back.
  if (!printer_echo_) return;
  for (const char c : text) print_byte(static_cast<std::uint8_t>(c));
}

void Screen::set_cursor_shape(CursorShape shape) {
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  changed_ = true;
}

void Screen::present() {
  // What waits for a key has its text on the lines where it stands.
  pay_owed_breaks();
  if (!changed_) return;
  changed_ = false;
  // A pending wrap is shown on column 80, the last one a view may name; state_ itself keeps 81.
  platform_.show(ScreenView{
      .cells = &state_.cells,
      .cursor_row = state_.cursor_row,
      .cursor_column = std::min<int>(state_.cursor_column, kScreenColumns),
      .cursor = cursor_shape_,
  });
}

void Screen::draw(std::uint8_t code) {
  if (state_.cursor_column == kWrapColumn) advance_line();
  state_.cells[static_cast<std::size_t>(state_.cursor_row - 1)]
              [static_cast<std::size_t>(state_.cursor_column - 1)] = Cell{code, state_.attribute};
  // Breaks are settled before the glyph is passed on, so that it lands on the right transcript
  // line. A scroll forces them because the row number alone would look unchanged.
  if (state_.cursor_row != transcript_row_ || break_forced_) {
    pay_owed_breaks();
  } else {
    // Back on its row before anything was drawn elsewhere (a prompt placed after its label's
    // new line): the transcript's line goes on, as the row does on the screen.
    owed_breaks_ = 0;
  }
  ++state_.cursor_column;
  platform_.transcript_glyph(code);
  changed_ = true;
}

void Screen::advance_line() {
  if (state_.cursor_row >= kLastScrollRow) {
    scroll_up();
    // Set directly, not through place_cursor: scroll_up has already counted the break, and coming
    // from row 25 would count a second one.
    state_.cursor_row = kLastScrollRow;
    state_.cursor_column = 1;
    changed_ = true;
  } else {
    place_cursor(state_.cursor_row + 1, 1);
  }
}

void Screen::scroll_up() {
  auto& cells = state_.cells;
  // Rows 2 to 24 move up by one; the end of the range leaves row 25 alone.
  std::copy(cells.begin() + 1, cells.begin() + kLastScrollRow, cells.begin());
  blank_row(cells[kLastScrollRow - 1], state_.attribute);
  ++scroll_count_;
  // The same row number, and yet a new line.
  ++owed_breaks_;
  break_forced_ = true;
  changed_ = true;
}

void Screen::home() {
  // Going home always starts a fresh transcript line unless nothing moves.
  if (state_.cursor_row == 1 && state_.cursor_column != 1) {
    ++owed_breaks_;
    break_forced_ = true;
  }
  place_cursor(1, 1);
}

void Screen::pay_owed_breaks() {
  for (; owed_breaks_ > 0; --owed_breaks_) platform_.transcript_line_break();
  break_forced_ = false;
  transcript_row_ = state_.cursor_row;
}

void Screen::place_cursor(int row, int column) {
  // Counts moves, not rows: going from row 5 to row 10 owes one break.
  if (row != state_.cursor_row) ++owed_breaks_;
  state_.cursor_row = static_cast<std::uint8_t>(row);
  state_.cursor_column = static_cast<std::uint8_t>(column);
  changed_ = true;
}

void Screen::fit(std::size_t length) {
  // At column 71 there is room for 10 characters, so 11 start a new line first. At column 1 a
  // longer text just wraps.
  const auto room = static_cast<std::size_t>(kScreenColumns - (state_.cursor_column - 1));
  if (length > room && state_.cursor_column != 1) new_line();
}

void Screen::finish_item(PrintEnd end) {
  switch (end) {
    case PrintEnd::NewLine:
      new_line();
      return;
    case PrintEnd::Stay:
      return;
    case PrintEnd::NextZone: {
      const int used = state_.cursor_column - 1;
      const int step = kZoneWidth - used % kZoneWidth;
      // The next zone must fit whole: after 5 columns, 9 blanks lead to column 15, but after 56
      // the 24 left are fewer than 14 + 14, so a new line starts.
      if (kScreenColumns - used >= step + kZoneWidth) {
        for (int i = 0; i < step; ++i) put_char(kBlank);
      } else {
        new_line();
      }
      return;
    }
  }
}

void Screen::echo_to_printer(std::uint8_t code) {
  if (printer_echo_ && !printer_held_) print_byte(code);
}

void Screen::print_byte(std::uint8_t code) {
  platform_.printer_write(code);
  // The printer gets a line feed after each carriage return, whichever path sent it.
  if (code == code::kCarriageReturn) platform_.printer_write(code::kLineFeed);
}

}  // namespace pelimora
