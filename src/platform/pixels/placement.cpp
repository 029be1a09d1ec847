/*
 * Turns a window's or screen's size into the size to lay a picture out at and the rectangle it
 * goes in. lay_out tries whole factors from the largest down, divides the output by each and asks
 * picture_size_in whether the view fits in that room; the first that fits wins. When none does,
 * and for the 4:3 console, place_picture places the natural size and the layout carries a scale of
 * 0. window_size runs the same search on the room for a window, then trims what the view would
 * leave black.
 */
#include "platform/pixels/placement.hpp"

#include <algorithm>
#include <cmath>

#include "console/platform.hpp"
#include "platform/pixels/board_layout.hpp"

namespace pelimora::pixels {
namespace {

// What a desktop's panels and dock take, about, on a screen whose window system tells none.
constexpr int kPanelRoom = 64;
// What a desktop's window frame and title bar take, about.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

// A ratio of zero or less counts as 1. Rounds to the nearest pixel: 801 units at 1.25 give 1001.
int output_size(int window_size, float pixel_ratio) {
  const float ratio = pixel_ratio > 0 ? pixel_ratio : 1.0f;
  return static_cast<int>(std::lround(static_cast<float>(window_size) * ratio));
}

// The picture as large as fits in the output, the side that limits filling it, centred.
PixelRect fitted(int picture_width, int picture_height, int output_width, int output_height) {
  // The smaller ratio limits: 720x400 in 360x300 gives min(0.5, 0.75), so 360x200 at (0, 50). Both
  // picture sides must be above zero.
  const double scale = std::min(static_cast<double>(output_width) / picture_width,
                                static_cast<double>(output_height) / picture_height);
  // Truncating keeps the picture inside the output; the floor of 1 keeps the rectangle from being
  // empty in a tiny one.
  const int width = std::max(1, static_cast<int>(picture_width * scale));
  const int height = std::max(1, static_cast<int>(picture_height * scale));
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

}  // namespace

// Integer division drops the part factor: 720x400 in 1500x900 gives min(2, 2) = 2. In 700x900 it
// gives 0, raised to 1, so callers must still check that the picture fits.
int whole_scale(int picture_width, int picture_height, int area_width, int area_height) {
  if (picture_width <= 0 || picture_height <= 0) return 1;
  return std::max(1, std::min(area_width / picture_width, area_height / picture_height));
}

PixelRect place_picture(int picture_width, int picture_height, int window_width, int window_height,
                        float pixel_ratio) {
  const int output_width = output_size(window_width, pixel_ratio);
  const int output_height = output_size(window_height, pixel_ratio);
  const int width =
      picture_width * whole_scale(picture_width, picture_height, output_width, output_height);
  // width is a multiple of picture_width, so the division gives back the whole factor exactly.
  const int height = width / picture_width * picture_height;
  // Shrunk when it does not fit.
  if (width > output_width || height > output_height) {
    // Reached only at a factor of 1, since a larger one is chosen only when both sides fit.
    return fitted(picture_width, picture_height, output_width, output_height);
  }
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

std::optional<PixelSize> picture_size_in(View view, CellSize cell, PixelSize room) {
  const int console_width = kScreenColumns * cell.width;
  const int console_height = kScreenRows * cell.height;
  if (room.width < console_width || room.height < console_height) return std::nullopt;
  switch (view) {
    case View::Console:
      if (room.width < console_width + kLeastBoardColumns * cell.width) return std::nullopt;
      // The panel takes what the console leaves, up to kBoardColumns cells; spare height is not
      // used.
      return PixelSize{
          console_width + std::min(kBoardColumns * cell.width, room.width - console_width),
          console_height};
    case View::Both: {
      // A board that shows the notices in lines as long as the panel's does.
      const PixelRect board = picture_parts(view, cell, room).board;
      // The width is tested first, so a board that is too narrow is never laid out. With 9x16
      // cells the first LED must be 32 pixels wide.
      if (board.width < kLeastBoardColumns * cell.width ||
          large_board_layout(board, cell, false).leds[0].width < 2 * cell.height) {
        return std::nullopt;
      }
      return room;
    }
    case View::Board:
      break;
  }
  if (room.height < console_width * 9 / 16) return std::nullopt;
  return room;
}

OutputLayout lay_out(View view, ConsoleAspect aspect, CellSize cell, PixelSize output) {
  const PixelSize natural = natural_size(view, cell);
  if (view == View::Console && aspect == ConsoleAspect::Crt4x3) {
    const int console_width = kScreenColumns * cell.width;
    const int console_height = kScreenRows * cell.height;
    // The height grows by the console's own ratio, not the whole picture's, because the panel
    // beside it is stretched along. With 9x16 cells a natural height of 400 becomes 400 * 720 * 3
    // / 1600 = 540, and 720x540 is 4:3.
    const int shown_height = natural.height * console_width * 3 / (4 * console_height);
    return {natural, place_picture(natural.width, shown_height, output.width, output.height, 1.0f),
            0};
  }
  // The factor at which the console alone fits, an upper bound as a view may need more room:
  // 1920x1080 with 9x16 cells gives min(2, 2) = 2. An output smaller than the console gives 0 and
  // skips the loop.
  const int most = std::min(output.width / (kScreenColumns * cell.width),
                            output.height / (kScreenRows * cell.height));
  for (int scale = most; scale >= 1; --scale) {
    // The room is rounded down, so the size times the scale cannot exceed the output: 1921 / 2 =
    // 960, shown 1920 wide.
    const std::optional<PixelSize> size =
        picture_size_in(view, cell, {output.width / scale, output.height / scale});
    if (!size) continue;
    const int width = scale * size->width, height = scale * size->height;
    return {
        *size, {(output.width - width) / 2, (output.height - height) / 2, width, height}, scale};
  }
  return {natural, place_picture(natural.width, natural.height, output.width, output.height, 1.0f),
          0};
}

PixelSize window_size(View view, ConsoleAspect aspect, CellSize cell, PixelSize room) {
  const OutputLayout layout = lay_out(view, aspect, cell, room);
  // At scale 0 the placement already has its final size in pixels, so there is no factor to
  // multiply by.
  if (layout.scale == 0) return {layout.placement.width, layout.placement.height};
  PixelSize picture = layout.picture;
  if (view == View::Both) {
    const PictureParts parts = picture_parts(view, cell, picture);
    // The both view fills its whole room, so the side on which the board does not lie is cut to
    // the console's. Equal tops mean that the board is beside it.
    if (parts.board.y == parts.console.y) {
      picture.height = parts.console.height;  // the board beside the console
    } else {
      picture.width = parts.console.width;
    }
  } else if (view == View::Board) {
    // The largest 16:9 picture inside: 960x600 keeps its width and becomes 960x540, while 1000x500
    // is limited by its height and becomes 888x499.
    picture.width = std::min(picture.width, picture.height * 16 / 9);
    picture.height = picture.width * 9 / 16;
  }
  return {layout.scale * picture.width, layout.scale * picture.height};
}

// Taking the minimum avoids counting panels twice: on a screen 1080 high, a usable height of 1000
// gives 1000 - 48 = 952, while a usable 1080 gives 1016 - 48 = 968.
PixelSize window_room(PixelSize screen, PixelRect usable) {
  return {std::min(usable.width, screen.width - kPanelRoom) - kFrameWidth,
          std::min(usable.height, screen.height - kPanelRoom) - kFrameHeight};
}

}  // namespace pelimora::pixels
