#include "platform/pixels/placement.hpp"

#include <algorithm>
#include <cmath>

#include "console/platform.hpp"

namespace pelimora::pixels {
namespace {

int output_size(int window_size, float pixel_ratio) {
  const float ratio = pixel_ratio > 0 ? pixel_ratio : 1.0f;
  return static_cast<int>(std::lround(static_cast<float>(window_size) * ratio));
}

// The picture as large as fits in the output, the side that limits filling it, centred.
PixelRect fitted(int picture_width, int picture_height, int output_width, int output_height) {
  const double scale = std::min(static_cast<double>(output_width) / picture_width,
                                static_cast<double>(output_height) / picture_height);
  const int width = std::max(1, static_cast<int>(picture_width * scale));
  const int height = std::max(1, static_cast<int>(picture_height * scale));
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

}  // namespace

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
  const int height = width / picture_width * picture_height;
  // Shrunk when it does not fit.
  if (width > output_width || height > output_height) {
    return fitted(picture_width, picture_height, output_width, output_height);
  }
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

PixelRect place_view(const Picture& picture, ConsoleAspect aspect, int window_width,
                     int window_height, float pixel_ratio) {
  if (picture.view() == View::Console) {
    const int console_width = kScreenColumns * picture.cell_width();
    const int console_height = kScreenRows * picture.cell_height();
    const int shown_height = aspect == ConsoleAspect::Crt4x3
                                 ? picture.height() * console_width * 3 / (4 * console_height)
                                 : picture.height();
    return place_picture(picture.width(), shown_height, window_width, window_height, pixel_ratio);
  }
  return fitted(picture.width(), picture.height(), output_size(window_width, pixel_ratio),
                output_size(window_height, pixel_ratio));
}

}  // namespace pelimora::pixels
