/*
 * Frames with given LED brightnesses and notices are rendered to terminal bytes, which a virtual
 * terminal obeys, and the tests then look at its cells, title and cursor. Board ties the three
 * steps together: its renderer and terminal live on between calls of show, so a second frame is
 * drawn as a change to the first. The tests cover where the LEDs stand at each terminal size, how
 * a brightness becomes a glyph and colour, how little is redrawn, and where notices go. Rows and
 * columns count from 1.
 */
#include "platform/terminal/led_board.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/renderer.hpp"
#include "render_fixture.hpp"
#include "render_vterm.hpp"

namespace pelimora::terminal {
namespace {

using testing::menu_screen;
using testing::TestScreen;
using testing::VirtualTerminal;

// LEDs 0 and 5 lit: the byte 33.
constexpr std::array<float, 8> kLeds0And5 = {1, 0, 0, 0, 0, 1, 0, 0};

// Use a new Board for each size or colour depth; a second show on the same one tests the update,
// not the first drawing.
struct Board {
  TestScreen screen = menu_screen();
  VirtualTerminal terminal;
  Renderer renderer;

  Board(int rows, int columns, ColorDepth depth = ColorDepth::Basic)
      : terminal(rows, columns), renderer(depth) {
    // The renderer chooses the layout from this size, so it has to be the same as the virtual
    // terminal's.
    renderer.resize(rows, columns);
  }
  // Renders a frame with these LEDs and notices; returns the bytes sent.
  std::string show(const std::array<float, 8>& brightness,
                   const std::vector<std::string>& notices = {}) {
    // The cursor stands just after "Choix : ? ", which takes columns 35 to 44 of row 21.
    Frame frame = screen.frame(CursorShape::Overwrite, 21, 45);
    frame.led_brightness = brightness;
    frame.notices = notices;
    std::string out;
    renderer.render(frame, out);
    terminal.feed(out);
    return out;
  }
};

TEST(LedBoardTest, StandsBelowFrom27RowsElseRightFrom96ColumnsElseInRow26ElseInTheTitle) {
  struct Case {
    int rows, columns;
    int led_row, led_column;  // 0: in the title
  };
  // A negative led_row means the one-row form in that row, without a second row of numbers. The
  // sizes sit on the limits: 96 columns are just enough for a board of 15 at column 82, so 26x95
  // falls back to row 26. Where both places would do, as in 40x120, the board goes below.
  const Case cases[] = {{27, 80, 26, 1},  {40, 120, 26, 1}, {26, 96, 1, 82},  {25, 200, 1, 82},
                        {24, 100, 1, 82}, {26, 80, -26, 1}, {26, 95, -26, 1}, {25, 80, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
    Board board(c.rows, c.columns);
    board.show(kLeds0And5);
    if (c.led_row == 0) {
      EXPECT_EQ(board.terminal.title(),
                "pelimora ○○●○○○○● the LED board needs 80x27, or 96 columns");
      continue;
    }
    EXPECT_EQ(board.terminal.title(), "pelimora");
    if (c.led_row < 0) {
      // The one free row: each LED after its bit number.
      EXPECT_EQ(board.terminal.text(-c.led_row, c.led_column, 23), "7○ 6○ 5● 4○ 3○ 2○ 1○ 0●");
      continue;
    }
    EXPECT_EQ(board.terminal.text(c.led_row, c.led_column, 15), "○ ○ ● ○ ○ ○ ○ ●");
    EXPECT_EQ(board.terminal.text(c.led_row + 1, c.led_column, 15), "7 6 5 4 3 2 1 0");
  }
}

TEST(LedBoardTest, ShowsTheShareOfTimeLitAsTheColourDepthAllows) {
  struct Case {
    ColorDepth depth;
    float share;
    char32_t glyph;
    bool rgb;
    int colour;  // palette index, or 0xRRGGBB
  };
  // With basic colours the glyph changes only above a half. With 256 colours any share above 0
  // leaves the unlit 52, so a brief flash still shows. True colour mixes 0x400000 and 0xFF2020: at
  // a half, red is 64 + 191 / 2, cut to 159 or 0x9F. A share of 0.1249 expects the mix for exactly
  // 1/8, where green is 32 / 8 = 4; taken as it is and cut, it would give 3.
  const Case cases[] = {
      {ColorDepth::Basic, 0.0f, U'○', false, 1},
      {ColorDepth::Basic, 0.5f, U'○', false, 1},
      {ColorDepth::Basic, 0.51f, U'●', false, 9},
      {ColorDepth::Basic, 1.0f, U'●', false, 9},
      {ColorDepth::Palette256, 0.0f, U'●', false, 52},
      {ColorDepth::Palette256, 0.1249f, U'●', false, 88},
      {ColorDepth::Palette256, 0.1251f, U'●', false, 88},
      {ColorDepth::Palette256, 0.01f, U'●', false, 88},
      {ColorDepth::Palette256, 1.0f, U'●', false, 196},
      {ColorDepth::TrueColor, 0.0f, U'●', true, 0x400000},
      {ColorDepth::TrueColor, 0.5f, U'●', true, 0x9F1010},
      {ColorDepth::TrueColor, 0.1249f, U'●', true, 0x570404},
      {ColorDepth::TrueColor, 1.0f, U'●', true, 0xFF2020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.depth) << " share " << c.share);
    Board board(27, 80, c.depth);
    std::array<float, 8> brightness{};
    brightness[7] = c.share;  // the leftmost LED
    board.show(brightness);
    const VTermScreenCell cell = board.terminal.cell(26, 1);
    EXPECT_EQ(board.terminal.glyph(26, 1), c.glyph);
    if (c.rgb) {
      // The colour is a union, so its kind has to be settled before either member is read.
      ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.fg));
      EXPECT_EQ(cell.fg.rgb.red << 16 | cell.fg.rgb.green << 8 | cell.fg.rgb.blue, c.colour);
    } else {
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
      EXPECT_EQ(cell.fg.indexed.idx, c.colour);
    }
  }
}

TEST(LedBoardTest, RedrawsOnlyTheLedsThatChanged) {
  Board board(27, 80, ColorDepth::Palette256);
  board.show(kLeds0And5);
  std::array<float, 8> chaser = kLeds0And5;
  // LED n stands in column 1 + 2 * (7 - n), so LED 3 is in column 9 and LED 5 in column 5.
  chaser[3] = 0.125f;
  const std::string change = board.show(chaser);
  // Without this, the next check would also pass when no LED was drawn, as both searches would
  // find nothing. At this depth unlit LEDs are drawn with the same glyph, so a full redraw would
  // show eight.
  ASSERT_NE(change.find("●"), std::string::npos);
  EXPECT_EQ(change.find("●"), change.rfind("●"));  // one LED drawn
  EXPECT_EQ(board.terminal.cell(26, 9).fg.indexed.idx, 88);
  EXPECT_EQ(board.terminal.cell(26, 5).fg.indexed.idx, 196);
  // An unchanged frame sends nothing at all, not even a cursor movement.
  EXPECT_EQ(board.show(chaser), "");
  // The cursor goes back to where the line is read.
  EXPECT_EQ(board.terminal.cursor().row, 21);
  EXPECT_EQ(board.terminal.cursor().col, 45);
}

TEST(LedBoardTest, ShowsNoticesBesideTheBoardOrInTheTitleWhenTheyFindNoRoom) {
  // Notices begin in column 19, right of the board, and have the 62 columns up to 80.
  Board below(27, 80);
  below.show(kLeds0And5, {"Sortie des LED : port 888", "Pas d'imprimante"});
  EXPECT_EQ(below.terminal.text(26, 19, 26), "Sortie des LED : port 888 ");
  EXPECT_EQ(below.terminal.text(27, 19, 17), "Pas d'imprimante ");
  below.show(kLeds0And5, {"X\x1b[2J\xc2\x9b"
                          "1m"});  // a control character is shown, not obeyed
  // Escape and the two-byte control character U+009B each become one "?", which leaves 8
  // characters and 54 blanks. The blanks, here and in row 27, also show that the longer notices
  // before them were wiped.
  EXPECT_EQ(below.terminal.text(26, 19, 62), "X?[2J?1m" + std::string(54, ' '));
  EXPECT_EQ(below.terminal.text(27, 19, 62), std::string(62, ' '));
  EXPECT_EQ(below.terminal.text(21, 35, 10), "Choix : ? ");
  // Too many: the newest that fit stay beside the board, and all of them go into the title.
  below.show(kLeds0And5, {"un", "deux", "trois"});
  EXPECT_EQ(below.terminal.title(), "pelimora un deux trois");
  EXPECT_EQ(below.terminal.text(26, 19, 6), "deux  ");
  EXPECT_EQ(below.terminal.text(27, 19, 6), "trois ");

  // On the right, notices go below the board in its 15 columns and break between words: "Sortie
  // des LED :" would need 16.
  Board right(25, 96);
  right.show(kLeds0And5, {"Sortie des LED : port parallèle 888"});
  EXPECT_EQ(right.terminal.text(4, 82, 15), "Sortie des LED ");
  EXPECT_EQ(right.terminal.text(5, 82, 15), ": port         ");
  EXPECT_EQ(right.terminal.text(6, 82, 15), "parallèle 888  ");

  // The one-row form ends in column 23, and notices have columns 27 to 80, 54 in all. One that
  // fits stays out of the title; with two, the row keeps the newest and the title carries both.
  Board row(26, 80);
  row.show(kLeds0And5, {"Sortie des LED : port 888"});
  EXPECT_EQ(row.terminal.text(26, 27, 54), "Sortie des LED : port 888" + std::string(29, ' '));
  EXPECT_EQ(row.terminal.title(), "pelimora");
  row.show(kLeds0And5, {"Sortie des LED : port 888", "LED log: No space left on device"});
  EXPECT_EQ(row.terminal.title(),
            "pelimora Sortie des LED : port 888 LED log: No space left on device");
  EXPECT_EQ(row.terminal.text(26, 1, 80),
            "7○ 6○ 5● 4○ 3○ 2○ 1○ 0●   LED log: No space left on device" + std::string(22, ' '));
  // A newest notice longer than the row: its start, cut where the row ends.
  const std::string long_notice = "printer echo goes nowhere: " + std::string(40, 'x');
  row.show(kLeds0And5, {"Sortie des LED : port 888", long_notice});
  // The notice has 27 + 40 = 67 characters, so 53 remain and the ellipsis takes the last column.
  EXPECT_EQ(row.terminal.text(26, 27, 54), long_notice.substr(0, 53) + "…");

  // With no room for board or notices, the title carries the LEDs, the size they need and the
  // notice, in that order.
  Board title(25, 80);
  title.show(kLeds0And5, {"Pas d'imprimante"});
  EXPECT_EQ(title.terminal.title(),
            "pelimora ○○●○○○○● the LED board needs 80x27, or 96 columns Pas d'imprimante");
}

}  // namespace
}  // namespace pelimora::terminal
