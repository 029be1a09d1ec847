#pragma once
// Copies the picture into a window's 32-bit pixels, scaled to its placement by repeating pixels
// (nearest neighbour: a whole factor keeps every pixel crisp), or, into a placement smaller than
// the picture, smoothed (each output pixel the mean of those under it), in the window's channel
// order. Only the part that changed needs copying.

#include <cstdint>
#include <vector>

#include "platform/pixels/picture.hpp"

namespace pelimora::pixels {

// Where each channel sits in a 32-bit output pixel.
struct OutputFormat {
  int red_shift = 16, green_shift = 8, blue_shift = 0;
  friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

struct OutputPixels {
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  int pitch = 0;  // pixels from one row to the next
  OutputFormat format;
};

class OutputScaler {
 public:
  // The picture goes to placement (inside the output). Returns the output area written: the
  // picture's changed area scaled, or the whole output when the placement or the output
  // or the picture's size changed (then the borders are blackened too).
  PixelRect copy(const Picture& picture, const PixelRect& changed, const PixelRect& placement,
                 const OutputPixels& output);
  // The output was lost (a new window surface): the next copy writes all of it.
  void forget() { known_ = false; }

 private:
  void map_columns(const Picture& picture);

  bool known_ = false;
  PixelRect placement_;
  int picture_width_ = 0, picture_height_ = 0;
  int output_width_ = 0, output_height_ = 0;
  OutputFormat format_;
  std::vector<int> source_x_;  // per placement column
  std::vector<int> source_y_;  // per placement row
};

}  // namespace pelimora::pixels
