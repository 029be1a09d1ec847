#pragma once
// The 80x25 text screen: the cell grid, the cursor and its arithmetic, colours, printing with
// its fit rule and print zones, and the printer echo of every character output.

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "console/platform.hpp"

namespace pelimora {

struct ConsoleState {
  CellGrid cells{};
  std::uint8_t cursor_row = 1;     // 1..25
  std::uint8_t cursor_column = 1;  // 1..81; 81: row full, wrap pending
  std::uint8_t foreground = 7;     // 0..31; 16..31 blink
  std::uint8_t background = 0;     // 0..7
  std::uint8_t attribute = 7;      // derived from foreground and background
};

enum class PrintEnd : std::uint8_t { NewLine, Stay, NextZone };

class Screen {
 public:
  explicit Screen(Platform& platform);

  const ConsoleState& state() const { return state_; }

  // Character output: control codes act (bell, tab, new line, home, clear, cursor moves), every
  // other code is drawn.
  void put_char(std::uint8_t code);
  // Draws the code's glyph whatever it is (the line editor's echo).
  void draw_glyph(std::uint8_t code);
  // put_char of each byte, with no fit rule (prompts, stop messages).
  void output(std::string_view text);
  void new_line();

  void clear_screen();
  void set_color(int foreground, std::source_location where = std::source_location::current());
  void locate(int row, int column, std::source_location where = std::source_location::current());
  // Moves the cursor without the range checks of locate (the line editor's own positioning).
  void move_cursor(int row, int column);

  void print_string(std::string_view text, PrintEnd end);
  void print_number(float value, PrintEnd end);

  // The function-key legend on row 25.
  bool legend_shown() const { return legend_shown_; }
  void set_legend_shown(bool shown);

  // Printer echo: while on, every character output also goes to the printer (13 followed by 10).
  // While held (a line being edited) nothing goes there; the editor sends the finished line.
  bool printer_echo() const { return printer_echo_; }
  void set_printer_echo(bool on);
  void hold_printer(bool held) { printer_held_ = held; }
  void send_to_printer(std::string_view text);

  // How many times rows 1 to 24 have scrolled, so that an edited line can follow its text.
  std::uint64_t scroll_count() const { return scroll_count_; }

  void set_cursor_shape(CursorShape shape);
  // Hands the current picture to the platform when it changed since the last time.
  void present();

 private:
  // The glyph path: a pending wrap first, then the cell, then the cursor one column on.
  void draw(std::uint8_t code);
  // The cursor to column 1 of the next row, scrolling on the last row; nothing for the printer.
  void advance_line();
  void scroll_up();
  void home();
  void place_cursor(int row, int column);
  // The line breaks that the transcript owes since its line's row was left.
  void pay_owed_breaks();
  // Before an item: a new line when it does not fit in the rest of the row.
  void fit(std::size_t length);
  void finish_item(PrintEnd end);
  // The one place that decides what the printer gets.
  void echo_to_printer(std::uint8_t code);
  void print_byte(std::uint8_t code);

  Platform& platform_;
  ConsoleState state_;
  CursorShape cursor_shape_ = CursorShape::Hidden;
  bool legend_shown_ = false;
  bool printer_echo_ = false;
  bool printer_held_ = false;
  bool changed_ = true;
  std::uint64_t scroll_count_ = 0;
  // The transcript (the text of a redirected output) breaks its line when the text goes on
  // from another row; a break stays owed until then, so that a cursor that leaves a row and
  // comes back to it before drawing leaves the line whole.
  int owed_breaks_ = 0;
  bool break_forced_ = false;  // a scroll or a return home: a new line on the same row number
  std::uint8_t transcript_row_ = 1;
};

// The text of a single-precision value: sign character (blank or "-"), then the digits.
std::string format_number(float value);

}  // namespace pelimora
