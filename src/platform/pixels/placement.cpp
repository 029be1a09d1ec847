#include "platform/pixels/placement.hpp"

#include <algorithm>
#include <cmath>

namespace pelimora::pixels {

int whole_scale(int picture_width, int picture_height, int area_width, int area_height) {
  if (picture_width <= 0 || picture_height <= 0) return 1;
  return std::max(1, std::min(area_width / picture_width, area_height / picture_height));
}

PixelRect place_picture(int picture_width, int picture_height, int window_width, int window_height,
                        float pixel_ratio) {
  const float ratio = pixel_ratio > 0 ? pixel_ratio : 1.0f;
  const int output_width = static_cast<int>(std::lround(static_cast<float>(window_width) * ratio));
  const int output_height =
      static_cast<int>(std::lround(static_cast<float>(window_height) * ratio));
  int width =
      picture_width * whole_scale(picture_width, picture_height, output_width, output_height);
  int height = width / picture_width * picture_height;
  if (width > output_width || height > output_height) {
    // Shrunk: the side that limits fills the window, the other follows the aspect.
    const double shrink = std::min(static_cast<double>(output_width) / picture_width,
                                   static_cast<double>(output_height) / picture_height);
    width = std::max(1, static_cast<int>(picture_width * shrink));
    height = std::max(1, static_cast<int>(picture_height * shrink));
  }
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

}  // namespace pelimora::pixels
