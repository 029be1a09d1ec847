// The window's size where the program picks it, on the screens that users have, in each view:
// it fits the screen with room for a desktop's panels, its console at a whole factor filling
// it exactly, the board in the room that the console leaves.

#include <gtest/gtest.h>

#include "platform/pixels/board_layout.hpp"
#include "platform/pixels/picture.hpp"
#include "platform/pixels/placement.hpp"

namespace pelimora::pixels {
namespace {

// The default cell, shared by the sizes expected below.
constexpr CellSize kCell;

// Names the view in the traces of failed cases.
const char* name_of(View view) {
  return view == View::Console ? "console" : view == View::Both ? "both" : "board";
}

// On 1920x1080 the room is 1840x968. Twice the narrowest console, 900x400, fits in it, three times
// does not; the picture then widens to 920, so that 2 * 920 fills the 1840.
TEST(WindowSizeTest, OnEachScreenEachViewOpensAtAWholeFactorWithRoomForTheDesktopsPanels) {
  const struct {
    PixelSize screen;
    View view;
    PixelSize window;
    // Output pixels per picture pixel.
    int scale;
  } cases[] = {
      {{1366, 768}, View::Console, {936, 400}, 1},   {{1366, 768}, View::Both, {720, 656}, 1},
      {{1366, 768}, View::Board, {1166, 655}, 1},    {{1920, 1080}, View::Console, {1840, 800}, 2},
      {{1920, 1080}, View::Both, {1840, 800}, 2},    {{1920, 1080}, View::Board, {1720, 966}, 2},
      {{2560, 1440}, View::Console, {1872, 800}, 2}, {{2560, 1440}, View::Both, {1440, 1328}, 2},
      {{2560, 1440}, View::Board, {2355, 1323}, 3},  {{3840, 2160}, View::Console, {3744, 1600}, 4},
      {{3840, 2160}, View::Both, {3760, 1600}, 4},   {{3840, 2160}, View::Board, {3635, 2040}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + " " +
                 name_of(c.view));
    // A screen whose window system tells no panels.
    const PixelSize room = window_room(c.screen, {0, 0, c.screen.width, c.screen.height});
    const PixelSize window = window_size(c.view, ConsoleAspect::SquarePixels, kCell, room);
    EXPECT_EQ(window, c.window);
    EXPECT_LE(window.width, c.screen.width - 64);
    EXPECT_LE(window.height, c.screen.height - 96) << "a panel and the window's title";
    // lay_out() finds the factor again from the window's size alone, so it must agree with
    // window_size(), or a border would appear.
    const OutputLayout layout = lay_out(c.view, ConsoleAspect::SquarePixels, kCell, window);
    EXPECT_EQ(layout.scale, c.scale);
    EXPECT_EQ(layout.placement, (PixelRect{0, 0, window.width, window.height})) << "no border";
    const PictureParts parts = picture_parts(c.view, kCell, layout.picture);
    // The LED's width in output pixels, as the picture's own pixels are enlarged by the factor.
    const int led = layout.scale * large_board_layout(parts.board, kCell, false).leds[0].width;
    if (c.view == View::Board) {
      EXPECT_GE(12 * led, window.width) << "LEDs a twelfth of the width, for a class";
    } else if (c.view == View::Both) {
      // Both sides carry the factor, so this compares sizes within the picture.
      EXPECT_GE(led, 2 * kCell.height * layout.scale) << "LEDs two rows of the console high";
    }
    // Full screen: a whole factor too.
    const OutputLayout full = lay_out(c.view, ConsoleAspect::SquarePixels, kCell, c.screen);
    EXPECT_GE(full.scale, layout.scale);
    // The screen need not be a multiple of the picture, so a border is allowed here, unlike in the
    // window above.
    EXPECT_EQ(full.placement.width, full.scale * full.picture.width);
  }
}

// Each side is the smaller of two limits: the usable area less a frame of 16 by 48, and the screen
// less 80 by 112. With 900 usable rows the first decides, 900 - 48 = 852; with 1048 the second
// does, 1080 - 112 = 968. The area's position does not count.
TEST(WindowSizeTest, TheRoomIsWhatThePanelsLeaveOrRoomForThemLessTheWindowsFrame) {
  EXPECT_EQ(window_room({1920, 1080}, {0, 0, 1920, 1080}), (PixelSize{1840, 968}));
  EXPECT_EQ(window_room({1920, 1080}, {0, 0, 1920, 900}), (PixelSize{1840, 852}));
  EXPECT_EQ(window_room({1920, 1080}, {70, 32, 1850, 1048}), (PixelSize{1834, 968}));
}

// The cases sit on both sides of each limit: 1800 is twice the console's least width of 900, so
// 1799 drops to 1 and 899 to none. For the board alone 720 is the least width, and a height of
// 1000 does not make up for 719.
TEST(WindowSizeTest, AWindowResizedByHandKeepsAWholeFactorUntilNoneFits) {
  const struct {
    View view;
    PixelSize output;
    int scale;
  } cases[] = {
      {View::Console, {1800, 800}, 2}, {View::Console, {1799, 800}, 1},
      {View::Console, {899, 400}, 0},  {View::Both, {720, 516}, 1},
      {View::Both, {720, 515}, 0},     {View::Board, {720, 405}, 1},
      {View::Board, {719, 1000}, 0},   {View::Both, {1000, 1000}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.output.width) + "x" + std::to_string(c.output.height) + " " +
                 name_of(c.view));
    const OutputLayout layout = lay_out(c.view, ConsoleAspect::SquarePixels, kCell, c.output);
    EXPECT_EQ(layout.scale, c.scale);
    // 0 means that no whole factor fits; the placement then has no exact size to meet, just the
    // output's bounds.
    if (c.scale == 0) {
      EXPECT_LE(layout.placement.width, c.output.width) << "shrunk to fit";
      EXPECT_LE(layout.placement.height, c.output.height);
    } else {
      // Compared with the layout's own picture, not a fixed size, because the picture's size
      // varies with the output.
      EXPECT_EQ(layout.placement.width, c.scale * layout.picture.width);
      EXPECT_EQ(layout.placement.height, c.scale * layout.picture.height);
    }
  }
}

}  // namespace
}  // namespace pelimora::pixels
