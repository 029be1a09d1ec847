/*
 * Divides a picture between console and board for each view, and draws filled areas and font
 * glyphs into its pixel buffer. set_view() ties the steps together: it settles the size, has
 * picture_parts() place the two areas, then blackens the buffer. Drawing is not clipped, so
 * callers must keep to the picture's bounds.
 */
#include "platform/pixels/picture.hpp"

#include <algorithm>

#include "console/platform.hpp"
#include "platform/pixels/board_layout.hpp"

namespace pelimora::pixels {

namespace {

// Rows of cells that the large board takes under the console in the both view.
constexpr int kLargeBoardRows = 15;

// The first LED's width stands for the whole layout when picture_parts() compares two places for
// the board.
int led_diameter(const PixelRect& area, CellSize cell) {
  return large_board_layout(area, cell, false).leds[0].width;
}

}  // namespace

CellSize cell_size_of(const ConsoleFont& font) {
  return {font.width() == 8 ? 9 : font.width(), font.height()};
}

// With 9x16 cells the console is 720x400, so the natural sizes are 936x400 for the console view,
// 720x640 for both and 960x540 for the board.
PixelSize natural_size(View view, CellSize cell) {
  const int console_width = kScreenColumns * cell.width;
  const int console_height = kScreenRows * cell.height;
  switch (view) {
    case View::Console:
      return {console_width + kBoardColumns * cell.width, console_height};
    case View::Both:
      return {console_width, console_height + kLargeBoardRows * cell.height};
    case View::Board:
      break;
  }
  // 16:9, the shape of most projectors and screens, a third wider than the console.
  return {console_width * 4 / 3, console_width * 4 / 3 * 9 / 16};
}

// Leftover space is not clamped: a size smaller than the console gives negative offsets or
// extents.
PictureParts picture_parts(View view, CellSize cell, PixelSize size) {
  const int console_width = kScreenColumns * cell.width;
  const int console_height = kScreenRows * cell.height;
  switch (view) {
    case View::Console:
      return {{0, 0, console_width, console_height},
              {console_width, 0, size.width - console_width, size.height}};
    case View::Both: {
      const int left = (size.width - console_width) / 2, top = (size.height - console_height) / 2;
      const PixelRect under{left, console_height, console_width, size.height - console_height};
      const PixelRect beside{console_width, top, size.width - console_width, console_height};
      // At 1920x1080 with 9x16 cells the choice is between 1200x400 beside and 720x680 under. A
      // tie keeps the board under the console.
      if (led_diameter(beside, cell) > led_diameter(under, cell)) {
        return {{0, top, console_width, console_height}, beside};
      }
      return {{left, 0, console_width, console_height}, under};
    }
    case View::Board:
      break;
  }
  // The line has half a cell of space above and below it, so with cells 16 high it starts at 8 and
  // the board at 32.
  return {{(size.width - console_width) / 2, cell.height / 2, console_width, cell.height},
          {0, 2 * cell.height, size.width, size.height - 2 * cell.height}};
}

// The font is kept by reference and must outlive the picture.
Picture::Picture(const ConsoleFont& font, View view, std::optional<PixelSize> size)
    : font_(font), cell_(cell_size_of(font)) {
  set_view(view, size);
}

void Picture::set_view(View view, std::optional<PixelSize> size) {
  view_ = view;
  const PixelSize laid_out = size.value_or(natural_size(view, cell_));
  width_ = laid_out.width;
  height_ = laid_out.height;
  parts_ = picture_parts(view, cell_, laid_out);
  // Everything drawn before is lost, even when the size stays the same, and pointers from pixels()
  // may no longer hold.
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                 kVgaPalette[0]);
}

void Picture::fill(const PixelRect& area, Rgba colour) {
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(index(area.x, y)), area.width,
                colour);
  }
}

PixelRect Picture::draw_glyph(int x, int y, std::uint8_t code, Rgba foreground, Rgba background,
                              int scale) {
  const int font_width = font_.width();
  const bool repeats_last_column = font_width == 8 && code >= 0xC0 && code <= 0xDF;
  for (int row = 0; row < font_.height(); ++row) {
    const std::uint32_t bits = font_.row_bits(code, row);
    Rgba* line = &pixels_[index(x, y + row * scale)];
    for (int column = 0; column < cell_.width; ++column) {
      // For an 8-pixel font, column 0 tests bit 7 and column 7 bit 0; column 8 lies past the font
      // and reuses bit 0 for the repeating codes only.
      const bool on = column < font_width ? (bits >> (font_width - 1 - column) & 1) != 0
                                          : repeats_last_column && (bits & 1) != 0;
      std::fill_n(line + column * scale, scale, on ? foreground : background);
    }
    // Only the first pixel row of each font row is worked out; at scale 3 the other two are copies
    // of it.
    for (int copy = 1; copy < scale; ++copy) {
      std::copy_n(line, cell_.width * scale, line + static_cast<std::ptrdiff_t>(copy) * width_);
    }
  }
  return {x, y, cell_.width * scale, font_.height() * scale};
}

}  // namespace pelimora::pixels
