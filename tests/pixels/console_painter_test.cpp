/*
 * Checks the console painter by reading back the pixels it draws. A test sets cells, the cursor or
 * the blink phase, calls paint and compares a cell's pixels with the font's own bits, both written
 * as rows of '#' and '.'. The painter remembers its last paint and returns the rectangle that
 * changed, so the order of paint calls within a test is part of what it checks.
 */
#include "platform/pixels/console_painter.hpp"

#include <gtest/gtest.h>

#include "font_fixture.hpp"

namespace pelimora::pixels {
namespace {

// The first flag shows the cursor, the second the blinking text.
constexpr BlinkPhase kBothOn{true, true};
constexpr BlinkPhase kCursorOff{false, true};
constexpr BlinkPhase kTextOff{true, false};

class ConsolePainterTest : public ::testing::Test {
 protected:
  ConsolePainterTest() : picture(test_font()) {}

  PixelRect paint(BlinkPhase phase = kBothOn) { return painter.paint(view, phase, picture); }
  // Rows and columns count from 1, as the cursor's do, and so lie one above the grid's indexes.
  Cell& cell(int row, int column) {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  // Cells are 9 by 16 pixels: (25, 80) starts at (711, 384) and ends at the corner of the 720 by
  // 400 picture.
  PixelRect cell_rect(int row, int column) const {
    return {(column - 1) * 9, (row - 1) * 16, 9, 16};
  }
  // The cell's pixels as '#' for the colour given, '.' for the other, '?' for any third.
  std::vector<std::string> cell_pixels(int row, int column, Rgba lit, Rgba unlit) const {
    std::vector<std::string> out;
    const PixelRect r = cell_rect(row, column);
    for (int y = r.y; y < r.y + r.height; ++y) {
      std::string line;
      for (int x = r.x; x < r.x + r.width; ++x) {
        const Rgba p = picture.pixel(x, y);
        line += p == lit ? '#' : p == unlit ? '.' : '?';
      }
      out.push_back(line);
    }
    return out;
  }
  // The glyph of a code as the font has it, in the same form, with the ninth column given.
  std::vector<std::string> font_pixels(std::uint8_t code, bool ninth_repeats) const {
    std::vector<std::string> out;
    for (int row = 0; row < 16; ++row) {
      const std::uint32_t bits = test_font().row_bits(code, row);
      std::string line;
      for (int x = 0; x < 8; ++x) line += (bits >> (7 - x) & 1) ? '#' : '.';
      // The ninth column has no bit in the font: it repeats the eighth pixel, bit 0, or stays
      // blank.
      line += ninth_repeats && (bits & 1) ? '#' : '.';
      out.push_back(line);
    }
    return out;
  }

  CellGrid cells{};
  // Points at the fixture's cells, so a changed cell is seen by the next paint without touching
  // the view.
  ScreenView view{&cells, 1, 1, CursorShape::Hidden};
  Picture picture;
  ConsolePainter painter;
};

TEST_F(ConsolePainterTest, DrawsEachCellsGlyphInItsAttributesVgaColours) {
  // The low four bits are the text's colour, 14, and the next three the background's, 1.
  cell(3, 5) = {'A', 0x1E};   // yellow on blue
  cell(3, 6) = {0xC4, 0x0A};  // ─, light green: its ninth column repeats the eighth
  cell(3, 7) = {0xB3, 0x0C};  // │, outside 0xC0..0xDF: a blank ninth column
  cell(3, 8) = {130, 0x07};   // é
  EXPECT_EQ(paint(), (PixelRect{0, 0, 720, 400}));
  EXPECT_EQ(cell_pixels(3, 5, kVgaPalette[14], kVgaPalette[1]), font_pixels('A', false));
  EXPECT_EQ(cell_pixels(3, 6, kVgaPalette[10], kVgaPalette[0]), font_pixels(0xC4, true));
  EXPECT_EQ(cell_pixels(3, 7, kVgaPalette[12], kVgaPalette[0]), font_pixels(0xB3, false));
  EXPECT_EQ(cell_pixels(3, 8, kVgaPalette[7], kVgaPalette[0]), font_pixels(130, false));
  EXPECT_EQ(kVgaPalette[14], rgb(0xFF, 0xFF, 0x55));
  EXPECT_EQ(kVgaPalette[6], rgb(0xAA, 0x55, 0x00));
}

TEST_F(ConsolePainterTest, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
  cell(1, 1) = {'X', 0x8E};  // blinking yellow
  // 0xF0 is the blink bit, background 7 and text colour 0.
  cell(1, 2) = {'X', 0xF0};  // blinking: the top bit of the background does not brighten it
  cell(1, 3) = {'X', 0x0E};  // steady
  paint(kTextOff);
  const std::vector<std::string> blank(16, std::string(9, '.'));
  EXPECT_EQ(cell_pixels(1, 1, kVgaPalette[14], kVgaPalette[0]), blank);
  EXPECT_EQ(cell_pixels(1, 2, kVgaPalette[0], kVgaPalette[7]), blank);
  EXPECT_EQ(cell_pixels(1, 3, kVgaPalette[14], kVgaPalette[0]), font_pixels('X', false));
  EXPECT_EQ(paint(kBothOn), (PixelRect{0, 0, 18, 16})) << "the two blinking cells";
  EXPECT_EQ(cell_pixels(1, 2, kVgaPalette[0], kVgaPalette[7]), font_pixels('X', false));
}

TEST_F(ConsolePainterTest, TheCursorIsAnUnderlineOrTheLowerHalfInItsCellsColourAndBlinks) {
  cell(2, 10) = {' ', 0x0B};
  view.cursor_row = 2;
  view.cursor_column = 10;
  // The cell holds a space, so a lit row can only come from the cursor. The underline is rows 13
  // and 14 counted from 0, the insert cursor rows 8 to 15.
  const auto rows_lit = [&] {
    std::string lit;
    for (const std::string& line : cell_pixels(2, 10, kVgaPalette[11], kVgaPalette[0])) {
      lit += line == std::string(9, '#') ? '#' : line == std::string(9, '.') ? '.' : '?';
    }
    return lit;
  };
  view.cursor = CursorShape::Overwrite;
  paint();
  EXPECT_EQ(rows_lit(), ".............##.");
  view.cursor = CursorShape::Insert;
  paint();
  EXPECT_EQ(rows_lit(), "........########");
  paint(kCursorOff);
  EXPECT_EQ(rows_lit(), "................");
  // Brings the cursor back first, so that the blank cell below is due to the Hidden shape and not
  // to the off phase.
  paint();
  view.cursor = CursorShape::Hidden;
  paint();
  EXPECT_EQ(rows_lit(), "................");
  EXPECT_TRUE(ConsolePainter::blinks({&cells, 1, 1, CursorShape::Overwrite}));
  EXPECT_FALSE(ConsolePainter::blinks(view));
  // With the cursor hidden, one cell with the blink bit, here the last of the grid, is enough.
  cell(25, 80).attribute = 0x87;
  EXPECT_TRUE(ConsolePainter::blinks(view));
}

TEST_F(ConsolePainterTest, DrawsOnlyWhatChangedSinceTheLastPaint) {
  view.cursor = CursorShape::Overwrite;
  paint();
  EXPECT_TRUE(paint().empty());
  cell(25, 80) = {'Z', 0x07};
  EXPECT_EQ(paint(), cell_rect(25, 80));
  view.cursor_row = 5;  // the cursor leaves (1, 1) for (5, 1)
  // The rectangle bounds both the cell left and the cell entered, with the unchanged rows between:
  // 5 * 16 = 80 high.
  EXPECT_EQ(paint(), (PixelRect{0, 0, 9, 80}));
  EXPECT_EQ(paint(kCursorOff), cell_rect(5, 1));
  // After this the painter has nothing to compare with, so the same view and phase are drawn in
  // full again.
  painter.forget();
  EXPECT_EQ(paint(kCursorOff), (PixelRect{0, 0, 720, 400}));
}

}  // namespace
}  // namespace pelimora::pixels
