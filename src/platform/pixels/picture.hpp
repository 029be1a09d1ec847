#pragma once
// The window's picture, one RGBA pixel buffer laid out for its view and its size. The console
// view: the 80x25 console on the left, drawn as the VGA draws it (cells 9 pixels wide for an
// 8-pixel font), and the LED board's panel on its right, 20 to 24 cells wide. The both view: the
// console with the large board under it, or beside it where that gives larger LEDs. The board
// view: the large board alone under the console's current line. Each view has a natural size
// (the page's, and the window's when it is small); a window lays the picture out for its own
// size at a whole factor (placement.hpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pixels/console_font.hpp"
#include "platform/pixels/pixel_geometry.hpp"
#include "platform/pixels/rgba.hpp"
#include "platform/pixels/view.hpp"

namespace pelimora::pixels {

// The console view's panel, in cells: its natural width and the least that holds eight LEDs.
inline constexpr int kBoardColumns = 24;
inline constexpr int kLeastBoardColumns = 20;

// The cell of a font: the VGA's ninth column added to an 8-pixel font.
CellSize cell_size_of(const ConsoleFont& font);

// The size of a view's picture on the page, and in a window too small for a whole factor.
PixelSize natural_size(View view, CellSize cell);

// Where the console and the board go in a picture of a view and size: the console's 80x25
// cells (in the board view its one line), and the board's area (the console view's panel, or
// the large board).
struct PictureParts {
  PixelRect console, board;
};
PictureParts picture_parts(View view, CellSize cell, PixelSize size);

class Picture {
 public:
  // At the view's natural size unless a size is given.
  explicit Picture(const ConsoleFont& font, View view = View::Console,
                   std::optional<PixelSize> size = std::nullopt);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row after row, width() pixels each.
  const Rgba* pixels() const { return pixels_.data(); }
  Rgba pixel(int x, int y) const { return pixels_[index(x, y)]; }

  const ConsoleFont& font() const { return font_; }
  CellSize cell_size() const { return cell_; }
  int cell_width() const { return cell_.width; }
  int cell_height() const { return cell_.height; }
  PixelSize size() const { return {width_, height_}; }

  View view() const { return view_; }
  // Lays the picture out for a view (at its natural size unless a size is given), all black.
  void set_view(View view, std::optional<PixelSize> size = std::nullopt);
  // Where the console's cells go (in the board view, its current line).
  const PixelRect& console_area() const { return parts_.console; }
  // Where the board goes: the console view's panel, else the large board.
  const PixelRect& board_area() const { return parts_.board; }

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
  CellSize cell_;
  View view_;
  PictureParts parts_;
  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

}  // namespace pelimora::pixels
