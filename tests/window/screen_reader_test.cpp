// The screenshot reader of the window tests, on a picture drawn without a window: what it reads
// must be what was drawn, or the window tests would check nothing.

#include "screen_reader.hpp"

#include <gtest/gtest.h>

#include "platform/pixels/console_painter.hpp"

namespace pelimora::e2e {
namespace {

TEST(ScreenReaderTest, ReadsBackTheCellsTheCursorAndTheLedsOfAScaledPicture) {
  const pixels::ConsoleFont font = pixels::ConsoleFont::from_file(pixels::kDefaultFontPath);
  pixels::Picture picture(font);
  CellGrid cells{};
  const std::string text = "Dépassement de capacité ─┬─ √";
  std::size_t column = 0;
  for (const char code : "Dépassement de capacité ─┬─ √"_cp437) {
    cells[2][column++] = {static_cast<std::uint8_t>(code), 0x0E};
  }
  cells[4][0] = {'x', 0x1A};
  pixels::ConsolePainter painter;
  painter.paint({&cells, 4, 10, CursorShape::Insert}, {true, true}, picture);
  pixels::BoardPainter board;
  board.paint({1, 0, 0, 0, 0, 0, 0, 0}, {"LED output: the", "on-screen board"}, picture);

  // Twice the size, off-centre in a larger window, as a screenshot gives it.
  Shot shot{2 * picture.width() + 40, 2 * picture.height() + 10, {}};
  shot.rgb.assign(static_cast<std::size_t>(shot.width * shot.height * 3), 0);
  for (int y = 0; y < 2 * picture.height(); ++y) {
    for (int x = 0; x < 2 * picture.width(); ++x) {
      const pixels::Rgba p = picture.pixel(x / 2, y / 2);
      const auto i = static_cast<std::size_t>(3 * ((y + 5) * shot.width + x + 20));
      shot.rgb[i] = pixels::red_of(p);
      shot.rgb[i + 1] = pixels::green_of(p);
      shot.rgb[i + 2] = pixels::blue_of(p);
    }
  }
  const ReadScreen screen = ScreenReader(font).read(shot);
  EXPECT_EQ(screen.row_text(3), text);
  EXPECT_EQ(screen.cell(3, 1).foreground, 14);
  EXPECT_EQ(screen.cell(3, 1).background, 0);
  EXPECT_EQ(screen.cell(5, 1).foreground, 10);
  EXPECT_EQ(screen.cell(5, 1).background, 1);
  EXPECT_EQ(screen.cursor, CursorShape::Insert);
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 10);
  EXPECT_EQ(screen.leds[0], pixels::led_colour(pixels::kGlowSteps));
  EXPECT_EQ(screen.leds[1], pixels::led_colour(0));
  ASSERT_GE(screen.panel_rows.size(), 2u);
  EXPECT_EQ(screen.panel_rows[0], "LED output: the");
  EXPECT_EQ(screen.panel_rows[1], "on-screen board");
}

}  // namespace
}  // namespace pelimora::e2e
