/*
 * Feeds hand-built 80x25 grids to a Renderer and checks the bytes it returns, mostly by playing
 * them into a libvterm emulator and comparing the emulated cells with the grid. The renderer
 * remembers what it last drew and sends only differences, so an emulator must receive the frames
 * in order, starting with a full one. When the size changes midway, the new size has to be set on
 * both sides before the next frame is rendered.
 */
#include "platform/terminal/renderer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "console/cp437.hpp"
#include "render_fixture.hpp"
#include "render_vterm.hpp"

namespace pelimora::terminal {
namespace {

using pelimora::CursorShape;
using testing::menu_screen;
using testing::TestScreen;
using testing::VirtualTerminal;

// The terminal's palette index of each PC colour (ANSI orders red before blue).
int ansi_index(int pc_colour) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The low three bits pick the hue and bit 3, the light variant, is carried over: 12 gives
  // kAnsi[4] + 8 = 9, light red.
  return kAnsi[pc_colour & 7] + (pc_colour & 8);
}

bool is_palette_colour(const VTermColor& colour, int index) {
  // The type is tested first because idx means something only for an indexed colour. An RGB colour
  // fails, however close it looks.
  return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == index;
}

// Every cell of the terminal's top-left 80x25 (or its first rows) looks as the grid says: glyph,
// colours, blinking.
::testing::AssertionResult shows(const VirtualTerminal& terminal, const pelimora::CellGrid& grid,
                                 int rows = kScreenRows) {
  // A terminal with fewer than 25 rows must pass its own height as rows, since the rows below have
  // no cells to compare.
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const auto& expected =
          grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      const VTermScreenCell cell = terminal.cell(row, column);
      const char32_t glyph = terminal.glyph(row, column);
      const bool blank = glyph == U' ';
      // The attribute holds the foreground in bits 0-3, the background in bits 4-6 and blinking in
      // bit 7: 142 is light yellow on black, blinking. The background must have been set
      // explicitly, because the default one need not be black. On a blank neither foreground nor
      // blinking can be seen, so the renderer may leave them at any value.
      const bool ok = glyph == pelimora::kCp437Glyphs[expected.character] &&
                      is_palette_colour(cell.bg, ansi_index((expected.attribute >> 4) & 7)) &&
                      !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
                      (blank || (is_palette_colour(cell.fg, ansi_index(expected.attribute & 15)) &&
                                 cell.attrs.blink == ((expected.attribute & 128) != 0)));
      if (!ok) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << column << " shows U+" << std::hex
               << static_cast<unsigned>(glyph) << " fg " << std::dec
               << static_cast<int>(cell.fg.indexed.idx) << " bg "
               << static_cast<int>(cell.bg.indexed.idx) << " blink " << cell.attrs.blink
               << ", expected code " << static_cast<int>(expected.character) << " attribute "
               << static_cast<int>(expected.attribute);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string render(Renderer& renderer, const Frame& frame) {
  // Holds this frame's bytes alone, but the renderer has moved on: dropping the result leaves it
  // believing that the frame is on the screen.
  std::string out;
  renderer.render(frame, out);
  return out;
}

TEST(RendererTest, ShowsEveryCodeAsItsGlyphAtItsCellInItsColour) {
  TestScreen screen;
  for (int code = 0; code < 256; ++code) {
    // Every foreground, blinking or not, over the 256 codes.
    const auto attribute = static_cast<std::uint8_t>((code % 16) | (code / 16 % 2 ? 128 : 0));
    // Eighty codes to a row: code 27 goes to row 1, column 28 with attribute 11 + 128, and code
    // 255 ends at row 4, column 16.
    screen.at(1 + code / 80, 1 + code % 80) = {static_cast<std::uint8_t>(code), attribute};
  }
  screen.put(25, 1, "ligne 25", 12);
  // Eight characters from column 73 fill the bottom right cell, where a careless line wrap would
  // scroll the whole picture up.
  screen.put(25, 73, "colonne8", 15);
  VirtualTerminal terminal(25, 80);
  Renderer renderer(ColorDepth::Basic);
  terminal.feed(render(renderer, screen.frame()));
  EXPECT_TRUE(shows(terminal, screen.cells));
}

TEST(RendererTest, SendsThePcColoursAsTheirSgrCodesOnBlack) {
  struct Case {
    std::uint8_t attribute;
    std::string sgr;
  };
  // Each sequence resets, sets black explicitly, then adds 30 or 90 to the hue: 12 is light red,
  // hence 91. Blinking appends 5.
  const Case cases[] = {{7, "\x1b[0;40;37m"},  {10, "\x1b[0;40;92m"}, {11, "\x1b[0;40;96m"},
                        {12, "\x1b[0;40;91m"}, {14, "\x1b[0;40;93m"}, {15, "\x1b[0;40;97m"},
                        {1, "\x1b[0;40;34m"},  {6, "\x1b[0;40;33m"},  {142, "\x1b[0;40;93;5m"}};
  for (const Case& c : cases) {
    TestScreen screen;
    screen.at(1, 1) = {'X', c.attribute};
    Renderer renderer(ColorDepth::Basic);
    // Searching for the sequence joined to the X proves that the colour is set directly before the
    // glyph.
    EXPECT_NE(render(renderer, screen.frame()).find(c.sgr + "X"), std::string::npos)
        << "attribute " << static_cast<int>(c.attribute);
  }
}

TEST(RendererTest, SendsNothingWhenNothingChanged) {
  const TestScreen screen = menu_screen();
  Renderer renderer(ColorDepth::TrueColor);
  const std::string first = render(renderer, screen.frame(CursorShape::Overwrite, 21, 45));
  // Mode 2026 is synchronized output: the terminal holds back drawing until the closing sequence,
  // so no half-drawn frame appears. An unchanged frame must not send even this pair.
  EXPECT_TRUE(first.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
  EXPECT_EQ(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)), "");
}

// Random edits (runs of text, recoloured blanks, the last column, cursor moves) rendered one
// frame after another: the terminal always shows exactly the latest grid.
TEST(RendererTest, FollowsEveryChangeFrameAfterFrame) {
  // A fixed seed repeats the same edits on each run, so a failing frame number can be reproduced.
  std::mt19937 random(4);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  TestScreen screen = menu_screen();
  VirtualTerminal terminal(25, 80);
  Renderer renderer(ColorDepth::Palette256);
  for (int step = 0; step < 300; ++step) {
    // Zero edits are possible too, which leaves a frame where at most the cursor differs.
    for (int edit = pick(0, 6); edit > 0; --edit) {
      const int row = pick(1, 25);
      int column = pick(1, 80);
      const auto attribute = static_cast<std::uint8_t>(pick(0, 255));
      // The run is cut at the right edge: 12 cells from column 75 stop after 6.
      for (int length = pick(1, 12); length > 0 && column <= 80; --length, ++column) {
        const int kind = pick(0, 3);
        const auto code = static_cast<std::uint8_t>(kind == 0 ? 32 : pick(0, 255));
        // Kind 0 writes a space in a new colour, kind 1 changes the character but keeps the cell's
        // colours, and the others replace both.
        screen.at(row, column) = {code, kind == 1 ? screen.at(row, column).attribute : attribute};
      }
    }
    const auto shape = static_cast<CursorShape>(pick(0, 2));
    const int cursor_row = pick(1, 25);
    const int cursor_column = pick(1, 80);
    terminal.feed(render(renderer, screen.frame(shape, cursor_row, cursor_column)));
    // Stops at the first wrong frame, since later frames build on it and would only repeat the
    // error.
    ASSERT_TRUE(shows(terminal, screen.cells)) << "after frame " << step;
    if (shape != CursorShape::Hidden) {
      ASSERT_EQ(terminal.cursor().row, cursor_row) << "after frame " << step;
      ASSERT_EQ(terminal.cursor().col, cursor_column) << "after frame " << step;
    }
  }
}

TEST(RendererTest, ShowsTheCursorOnlyWhileALineIsReadInTheShapeOfTheMode) {
  struct Case {
    CursorShape shape;
    bool visible;
    int terminal_shape;
  };
  // One renderer goes through all cases, so the order matters: it covers a change of shape,
  // hiding, and showing again after hiding. The 0 for Hidden is never compared.
  const Case cases[] = {{CursorShape::Overwrite, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
                        {CursorShape::Insert, true, VTERM_PROP_CURSORSHAPE_BLOCK},
                        {CursorShape::Hidden, false, 0},
                        {CursorShape::Insert, true, VTERM_PROP_CURSORSHAPE_BLOCK},
                        {CursorShape::Overwrite, true, VTERM_PROP_CURSORSHAPE_UNDERLINE}};
  const TestScreen screen = menu_screen();
  VirtualTerminal terminal(25, 80);
  Renderer renderer(ColorDepth::Basic);
  int column = 45;
  for (const Case& c : cases) {
    // The column advances from 46 to 50, so each frame also has to move the cursor.
    terminal.feed(render(renderer, screen.frame(c.shape, 21, ++column)));
    EXPECT_EQ(terminal.cursor_visible(), c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(terminal.cursor_shape(), c.terminal_shape);
    EXPECT_EQ(terminal.cursor().row, 21);
    EXPECT_EQ(terminal.cursor().col, column);
  }
}

TEST(RendererTest, RedrawsEverythingAfterAResize) {
  const TestScreen screen = menu_screen();
  Renderer renderer(ColorDepth::Basic);
  // These bytes are dropped on purpose. Without the resize that follows, the identical second
  // frame would come out empty and the fresh terminal would stay blank.
  render(renderer, screen.frame(CursorShape::Overwrite, 21, 45));
  renderer.resize(25, 80);
  VirtualTerminal fresh(25, 80);  // knows nothing of the first frame
  fresh.feed(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)));
  EXPECT_TRUE(shows(fresh, screen.cells));
  EXPECT_TRUE(fresh.cursor_visible());
  EXPECT_EQ(fresh.cursor().col, 45);
}

TEST(RendererTest, ShowsANoticeBelow80x24AndThePictureOnceLargeEnough) {
  const TestScreen screen = menu_screen();
  VirtualTerminal terminal(25, 80);
  Renderer renderer(ColorDepth::Basic);
  terminal.feed(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)));

  renderer.resize(20, 70);
  terminal.resize(20, 70);
  terminal.feed(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)));
  // The notice gives columns before rows, whereas resize takes rows first: resize(20, 70) reads as
  // 70x20.
  EXPECT_EQ(terminal.text(1, 1, 41), "pelimora needs 80x24 or more (now 70x20) ");
  EXPECT_EQ(terminal.text(2, 1, 41), "the LED board needs 80x27, or 96 columns ");
  EXPECT_EQ(terminal.text(3, 1, 70), std::string(70, ' '));
  EXPECT_FALSE(terminal.cursor_visible());
  // The notice is subject to the same rule as the picture: once shown, it is not sent again.
  EXPECT_EQ(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)), "");

  // Narrower, the notice takes more rows, and the sizes come first.
  renderer.resize(10, 30);
  terminal.resize(10, 30);
  terminal.feed(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)));
  // Lines break between words: adding "(now" to the first 28 characters would make 33, too many
  // for 30 columns.
  const char* const narrow[] = {"pelimora needs 80x24 or more", "(now 30x10)",
                                "the LED board needs 80x27, or", "96 columns"};
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(terminal.text(row, 1, 30).substr(0, std::strlen(narrow[row - 1])), narrow[row - 1]);
  }

  renderer.resize(25, 80);
  terminal.resize(25, 80);
  // The grid is the same as before the notice, yet the whole picture has to be sent again because
  // the notice overwrote it.
  terminal.feed(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)));
  EXPECT_TRUE(shows(terminal, screen.cells));
  EXPECT_TRUE(terminal.cursor_visible());
}

TEST(RendererTest, OneRowShortShowsRows1To24AndRow25InTheTitle) {
  TestScreen screen = menu_screen();
  screen.put(24, 1, "row 24", 7);
  screen.put(25, 1, "1       2       3", 7);  // the Ctrl+T legend
  VirtualTerminal terminal(24, 80);
  Renderer renderer(ColorDepth::Basic);
  renderer.resize(24, 80);
  terminal.feed(render(renderer, screen.frame(CursorShape::Overwrite, 21, 45)));
  EXPECT_TRUE(shows(terminal, screen.cells, 24));
  EXPECT_EQ(terminal.cursor().row, 21);
  // The runs of blanks in row 25 shrink to single ones, so the legend reads "1 2 3" in the title.
  EXPECT_EQ(terminal.title(),
            "pelimora ○○○○○○○○ 1 2 3 terminal one row short of 80x25: row 25 goes into the "
            "title the LED board needs 80x27, or 96 columns");
}

TEST(RendererTest, DrawsTheMenuInAFewKilobytesAndEchoesAKeyInUnder40Bytes) {
  TestScreen screen = menu_screen();
  Renderer renderer(ColorDepth::TrueColor);
  renderer.resize(30, 100);
  VirtualTerminal terminal(30, 100);
  const std::string menu = render(renderer, screen.frame(CursorShape::Overwrite, 21, 45));
  terminal.feed(menu);
  EXPECT_LT(menu.size(), 4096u);

  // The prompt ends at column 44, so the key lands where the cursor stood. One changed cell and a
  // cursor step must not cause a larger redraw.
  screen.put(21, 45, "3", 15);
  const std::string echo = render(renderer, screen.frame(CursorShape::Overwrite, 21, 46));
  terminal.feed(echo);
  EXPECT_LT(echo.size(), 40u);
  // Even at TrueColor the cells must arrive as palette colours, as the comparison refuses RGB
  // ones.
  EXPECT_TRUE(shows(terminal, screen.cells));
  EXPECT_EQ(terminal.cursor().col, 46);
}

}  // namespace
}  // namespace pelimora::terminal
