#pragma once
// Rectangles, points and sizes in the picture's pixels (or an output's).

#include <algorithm>

namespace pelimora::pixels {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  // The smallest rectangle holding both.
  void unite(const PixelRect& other) {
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
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelPoint {
  int x = 0, y = 0;
};

struct PixelSize {
  int width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A console cell: the VGA's 9x16 for the default font.
struct CellSize {
  int width = 9, height = 16;
};

}  // namespace pelimora::pixels
