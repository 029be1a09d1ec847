#pragma once
// The window's picture, one RGBA pixel buffer laid out for its view. The console view: the 80x25
// console on the left, drawn as the VGA draws it (cells 9 pixels wide for an 8-pixel font), and
// the LED board's panel on its right, a grid of kBoardColumns cells of the same size. The both
// view: the console with the large board under it. The board view: the large board alone, 16:9,
// under the console's current line.

#include <cstdint>
#include <vector>

#include "platform/pixels/console_font.hpp"
#include "platform/pixels/rgba.hpp"
#include "platform/pixels/view.hpp"

namespace pelimora::pixels {

inline constexpr int kBoardColumns = 24;

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  // The smallest rectangle holding both.
  void unite(const PixelRect& other);
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelPoint {
  int x = 0, y = 0;
};

class Picture {
 public:
  explicit Picture(const ConsoleFont& font, View view = View::Console);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row after row, width() pixels each.
  const Rgba* pixels() const { return pixels_.data(); }
  Rgba pixel(int x, int y) const { return pixels_[index(x, y)]; }

  const ConsoleFont& font() const { return font_; }
  int cell_width() const { return cell_width_; }
  int cell_height() const { return font_.height(); }
  // Where the board's panel starts (console view).
  int board_x() const { return board_x_; }

  View view() const { return view_; }
  // Lays the picture out for another view, all black.
  void set_view(View view);
  // Where the large board goes; empty in the console view.
  PixelRect large_board_area() const;
  // Where the console's current line goes in the board view.
  PixelPoint console_line_origin() const;

  void fill(const PixelRect& area, Rgba colour);
  void set_pixel(int x, int y, Rgba colour) { pixels_[index(x, y)] = colour; }
  // One cell's glyph with its top-left pixel at (x, y), each font pixel a square of scale
  // pixels; returns the cell's rectangle. An 8-pixel font gets the VGA's ninth column: blank,
  // except for the line-drawing codes 0xC0 to 0xDF, which repeat their eighth so that
  // horizontal lines join.
  PixelRect draw_glyph(int x, int y, std::uint8_t code, Rgba foreground, Rgba background,
                       int scale = 1);

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  const ConsoleFont& font_;
  int cell_width_;
  int board_x_;
  View view_;
  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

}  // namespace pelimora::pixels
