/*
 * Checks the drawn LED panel by painting into a picture in memory and reading its pixels back. A
 * share of time lit becomes a glow level, the level a colour, and the painter puts that colour at
 * the LED's place, with bit numbers and notice lines below. The painter remembers what it last
 * drew and returns the rectangle it changed, so the order of the paint calls within a test
 * matters.
 */
#include "platform/pixels/board_painter.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "font_fixture.hpp"

namespace pelimora::pixels {
namespace {

class BoardPainterTest : public ::testing::Test {
 protected:
  BoardPainterTest() : picture(test_font()) {}

  Rgba led_at(int led) const {
    const PixelPoint centre = led_centre(picture, led);
    return picture.pixel(centre.x, centre.y);
  }

  Picture picture;
  BoardPainter painter;
};

// The lowest step is kept for any light above zero, so a brief flash is not lost to rounding.
// Shares above 1 are held at the top, and a NaN counts as dark.
TEST(GlowLevelTest, AnyLightShowsAndFullLightIsTheTop) {
  EXPECT_EQ(glow_level(0.0f), 0);
  EXPECT_EQ(glow_level(1e-6f), 1);
  EXPECT_EQ(glow_level(0.125f), 4);
  EXPECT_EQ(glow_level(1.0f), kGlowSteps);
  EXPECT_EQ(glow_level(2.0f), kGlowSteps);
  EXPECT_EQ(glow_level(std::nanf("")), 0);
}

TEST_F(BoardPainterTest, EachLedGlowsWithItsShareOfTimeLitLed7OnTheLeft) {
  // The shares are indexed by bit number, so the first entry is LED 0, drawn rightmost.
  painter.paint({1, 0, 0, 0, 0, 0, 0, 0.125f}, {}, picture);
  const Rgba lit = led_at(0), faint = led_at(7), dark = led_at(3);
  EXPECT_EQ(lit, rgb(0xFF, 0x50, 0x30));
  EXPECT_EQ(faint, led_colour(4));
  EXPECT_GT(red_of(lit), red_of(faint));
  EXPECT_GT(red_of(faint), red_of(dark));
  for (int led : {1, 2, 4, 5, 6}) EXPECT_EQ(led_at(led), dark) << led;
  // LED 0 at the right: the right half of the panel holds the lit one.
  const int block0 = picture.board_area().x + 21 * picture.cell_width();
  EXPECT_EQ(picture.pixel(block0 + 13, 20), lit);
}

TEST_F(BoardPainterTest, BitNumbersUnderTheLedsAndTheNoticesUnderTheBoard) {
  painter.paint({}, {"LED output: the", "on-screen board"}, picture);
  // Compares an 8 by 16 glyph both ways: set bits must have the foreground colour and clear ones
  // must not. Bit 7 is the leftmost column.
  const auto cell_is = [&](int x, int y, std::uint8_t code, Rgba foreground) {
    for (int row = 0; row < 16; ++row) {
      const std::uint32_t bits = test_font().row_bits(code, row);
      for (int column = 0; column < 8; ++column) {
        const bool on = (bits >> (7 - column) & 1) != 0;
        if ((picture.pixel(x + column, y + row) == foreground) != on) return false;
      }
    }
    return true;
  };
  const Rgba silk = rgb(0xE8, 0xE8, 0xE0);
  const int numbers_y = 34;
  EXPECT_TRUE(cell_is(picture.board_area().x + 9, numbers_y, '7', silk));
  EXPECT_TRUE(cell_is(picture.board_area().x + 21 * 9 + 9, numbers_y, '0', silk));
  const int first = kNoticeRow * 16, second = first + 16;
  EXPECT_TRUE(cell_is(picture.board_area().x, first, 'L', kVgaPalette[7]));
  EXPECT_TRUE(cell_is(picture.board_area().x + 14 * 9, first, 'e', kVgaPalette[7]))
      << "the first line's last character";
  EXPECT_TRUE(cell_is(picture.board_area().x, second, 'o', kVgaPalette[7]));
}

TEST_F(BoardPainterTest, DrawsOnlyWhatChanged) {
  painter.paint({}, {"one"}, picture);
  // The same shares and notices again must give an empty rectangle.
  EXPECT_TRUE(painter.paint({}, {"one"}, picture).empty());
  const PixelRect led2 = painter.paint({0, 0, 1}, {"one"}, picture);
  // Each LED takes three cells of 9 pixels, so LED 2 starts at cell (7 - 2) * 3 = 15.
  EXPECT_EQ(led2, (PixelRect{picture.board_area().x + 15 * 9 + 4, 12, 18, 18}));
  const PixelRect notice = painter.paint({0, 0, 1}, {"one", "two"}, picture);
  // The unchanged first line stays out, and the changed one counts at the full panel width of 24
  // cells, however short its text.
  EXPECT_EQ(notice, (PixelRect{picture.board_area().x, (kNoticeRow + 1) * 16, 24 * 9, 16}));
  EXPECT_EQ(painter.paint({0, 0, 1}, {}, picture),
            (PixelRect{picture.board_area().x, kNoticeRow * 16, 24 * 9, 32}))
      << "both lines blanked";
}

}  // namespace
}  // namespace pelimora::pixels
