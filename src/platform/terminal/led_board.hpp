#pragma once
// The module's eight LEDs drawn beside the 80x25 screen, LED 7 on the left as in the byte read,
// their bit numbers below them, and the program's notices beside them (the newest ones when not
// all fit; then all of them in the title too). With one row to spare
// the LEDs stand in it, each after its bit number; with no room on the terminal they go into
// its title.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/terminal_writer.hpp"

namespace pelimora::terminal {

// The terminal sizes that show the whole board: two rows below the screen, or 16 columns beside
// it.
inline constexpr int kRowsForBoardBelow = 27;
inline constexpr int kColumnsForBoardRight = 96;

struct BoardPlacement {
  enum class Where { Below, Right, Row, Title };
  Where where = Where::Title;
  int led_row = 0, led_column = 0;  // the LEDs; their bit numbers on the row below
  int notice_row = 0, notice_column = 0, notice_rows = 0, notice_width = 0;
  friend bool operator==(const BoardPlacement&, const BoardPlacement&) = default;
};

// Below the screen from 27 rows, else to its right from 96 columns, else in row 26 when there
// is one, else in the title. The screen takes the terminal's first 25 rows (24 on a terminal one
// row short).
BoardPlacement place_board(int terminal_rows, int terminal_columns);

// How lit an LED looks, in the steps that the colour depth can show (0 = unlit).
int led_level(float share_lit, ColorDepth depth);

// The title: "pelimora ", then for LEDs 7..0 a lit or unlit glyph (lit: more than half of the
// time) when given, then the notices.
std::string board_title(const std::optional<std::array<float, 8>>& brightness,
                        const std::vector<std::string>& notices);

class LedBoard {
 public:
  explicit LedBoard(ColorDepth depth) : depth_(depth) {}
  // The terminal was cleared: the next draw draws everything.
  void forget() { drawn_.reset(); }
  // Draws what changed since the last draw, with the newest notices that fit beside the board
  // (at least the start of the newest). Returns all the notices when some found no room there.
  std::vector<std::string> draw(const BoardPlacement& placement,
                                const std::array<float, 8>& brightness,
                                const std::vector<std::string>& notices, TerminalWriter& writer);

 private:
  struct Drawn {
    BoardPlacement placement;
    std::array<int, 8> levels{};
    std::vector<std::string> notice_lines;
  };
  void draw_led(const BoardPlacement& placement, int led, int level, TerminalWriter& writer) const;

  ColorDepth depth_;
  std::optional<Drawn> drawn_;
};

}  // namespace pelimora::terminal
