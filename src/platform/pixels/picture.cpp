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

namespace {

// Rows of cells that the large board takes under the console in the both view.
constexpr int kLargeBoardRows = 15;

}  // namespace

Picture::Picture(const ConsoleFont& font, View view)
    : font_(font),
      cell_width_(font.width() == 8 ? 9 : font.width()),
      board_x_(kScreenColumns * cell_width_) {
  set_view(view);
}

void Picture::set_view(View view) {
  view_ = view;
  const int console_width = kScreenColumns * cell_width_;
  const int console_height = kScreenRows * font_.height();
  switch (view) {
    case View::Console:
      width_ = console_width + kBoardColumns * cell_width_;
      height_ = console_height;
      break;
    case View::Both:
      width_ = console_width;
      height_ = console_height + kLargeBoardRows * font_.height();
      break;
    case View::Board:
      // 16:9, the shape of most projectors and screens, a third wider than the console.
      width_ = console_width * 4 / 3;
      height_ = width_ * 9 / 16;
      break;
  }
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                 kVgaPalette[0]);
}

PixelRect Picture::large_board_area() const {
  const int console_height = kScreenRows * font_.height();
  switch (view_) {
    case View::Console:
      break;
    case View::Both:
      return {0, console_height, width_, height_ - console_height};
    case View::Board: {
      const int top = 2 * font_.height();
      return {0, top, width_, height_ - top};
    }
  }
  return {};
}

PixelPoint Picture::console_line_origin() const {
  return {(width_ - kScreenColumns * cell_width_) / 2, font_.height() / 2};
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
    for (int column = 0; column < cell_width_; ++column) {
      const bool on = column < font_width ? (bits >> (font_width - 1 - column) & 1) != 0
                                          : repeats_last_column && (bits & 1) != 0;
      std::fill_n(line + column * scale, scale, on ? foreground : background);
    }
    for (int copy = 1; copy < scale; ++copy) {
      std::copy_n(line, cell_width_ * scale, line + static_cast<std::ptrdiff_t>(copy) * width_);
    }
  }
  return {x, y, cell_width_ * scale, font_.height() * scale};
}

}  // namespace pelimora::pixels
