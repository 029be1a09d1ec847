#include "platform/pixels/picture.hpp"

#include <algorithm>

#include "console/platform.hpp"

namespace pelimora::pixels {

void PixelRect::unite(const PixelRect& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  const int right = std::max(x + width, other.x + other.width);
  const int bottom = std::max(y + height, other.y + other.height);
  x = std::min(x, other.x);
  y = std::min(y, other.y);
  width = right - x;
  height = bottom - y;
}

Picture::Picture(const ConsoleFont& font)
    : font_(font),
      cell_width_(font.width() == 8 ? 9 : font.width()),
      board_x_(kScreenColumns * cell_width_),
      width_((kScreenColumns + kBoardColumns) * cell_width_),
      height_(kScreenRows * font.height()),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              kVgaPalette[0]) {}

void Picture::fill(const PixelRect& area, Rgba colour) {
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(index(area.x, y)), area.width,
                colour);
  }
}

PixelRect Picture::draw_glyph(int x, int y, std::uint8_t code, Rgba foreground, Rgba background) {
  const int font_width = font_.width();
  const bool repeats_last_column = font_width == 8 && code >= 0xC0 && code <= 0xDF;
  for (int row = 0; row < font_.height(); ++row) {
    const std::uint32_t bits = font_.row_bits(code, row);
    Rgba* line = &pixels_[index(x, y + row)];
    for (int column = 0; column < font_width; ++column) {
      line[column] = (bits >> (font_width - 1 - column) & 1) != 0 ? foreground : background;
    }
    if (cell_width_ > font_width) {
      line[font_width] = repeats_last_column && (bits & 1) != 0 ? foreground : background;
    }
  }
  return {x, y, cell_width_, font_.height()};
}

}  // namespace pelimora::pixels
