#include "platform/pixels/output_scaler.hpp"

#include <algorithm>

namespace pelimora::pixels {
namespace {

std::uint32_t converted(Rgba pixel, const OutputFormat& format) {
  return std::uint32_t{red_of(pixel)} << format.red_shift |
         std::uint32_t{green_of(pixel)} << format.green_shift |
         std::uint32_t{blue_of(pixel)} << format.blue_shift;
}

// The first output offset (within the placement) whose source lies at or past `source`.
int first_at_or_past(const std::vector<int>& source_of, int source) {
  return static_cast<int>(std::ranges::lower_bound(source_of, source) - source_of.begin());
}

// The source pixels under output offset k: from its own source to the next one's.
int source_end(const std::vector<int>& source_of, int k, int source_size) {
  const auto next = static_cast<std::size_t>(k) + 1;
  const int end = next < source_of.size() ? source_of[next] : source_size;
  return std::max(end, source_of[static_cast<std::size_t>(k)] + 1);
}

// The mean of the picture's pixels in [x0, x1) x [y0, y1), in the output's format: a picture
// shrunk this way keeps its thin strokes, lighter, where picking one pixel would drop them.
std::uint32_t mean_of(const Picture& picture, int x0, int x1, int y0, int y1,
                      const OutputFormat& format) {
  int red = 0, green = 0, blue = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgba pixel = picture.pixel(x, y);
      red += red_of(pixel);
      green += green_of(pixel);
      blue += blue_of(pixel);
    }
  }
  const int count = (x1 - x0) * (y1 - y0);
  const auto mean = [count](int sum) {
    return static_cast<std::uint8_t>((sum + count / 2) / count);
  };
  return converted(rgb(mean(red), mean(green), mean(blue)), format);
}

}  // namespace

void OutputScaler::map_columns(const Picture& picture) {
  const auto map = [](int output_size, int source_size, std::vector<int>& out) {
    out.resize(static_cast<std::size_t>(std::max(0, output_size)));
    for (int k = 0; k < output_size; ++k) {
      out[static_cast<std::size_t>(k)] =
          static_cast<int>(static_cast<std::int64_t>(k) * source_size / std::max(1, output_size));
    }
  };
  map(placement_.width, picture.width(), source_x_);
  map(placement_.height, picture.height(), source_y_);
}

PixelRect OutputScaler::copy(const Picture& picture, const PixelRect& changed,
                             const PixelRect& placement, const OutputPixels& output) {
  PixelRect source = changed;
  const bool whole_output = !known_ || placement != placement_ || output.width != output_width_ ||
                            output.height != output_height_ || output.format != format_ ||
                            picture.width() != picture_width_ ||
                            picture.height() != picture_height_;
  if (whole_output) {
    known_ = true;
    placement_ = placement;
    picture_width_ = picture.width();
    picture_height_ = picture.height();
    output_width_ = output.width;
    output_height_ = output.height;
    format_ = output.format;
    map_columns(picture);
    for (int y = 0; y < output.height; ++y) {
      std::fill_n(output.pixels + static_cast<std::ptrdiff_t>(y) * output.pitch, output.width, 0u);
    }
    source = {0, 0, picture.width(), picture.height()};
  }
  if (source.empty()) return {};

  // The output rows and columns whose source pixels lie in the changed area, clipped to the
  // output. Shrunk, the picture is smoothed: an output pixel shows the mean of the pixels under
  // it, and the one before the change's first may hold some of them.
  const bool shrunk = placement.width < picture.width() || placement.height < picture.height();
  const int before = shrunk ? 1 : 0;
  const int x_begin = std::max(0, first_at_or_past(source_x_, source.x) - before);
  const int x_end = first_at_or_past(source_x_, source.x + source.width);
  const int y_begin = std::max(0, first_at_or_past(source_y_, source.y) - before);
  const int y_end = first_at_or_past(source_y_, source.y + source.height);
  const int left = std::max(x_begin, -placement.x);
  const int right = std::min(x_end, output.width - placement.x);
  const int top = std::max(y_begin, -placement.y);
  const int bottom = std::min(y_end, output.height - placement.y);
  if (left >= right || top >= bottom) {
    return whole_output ? PixelRect{0, 0, output.width, output.height} : PixelRect{};
  }

  const int picture_width = picture.width();
  for (int y = top; y < bottom && shrunk; ++y) {
    std::uint32_t* out =
        output.pixels + static_cast<std::ptrdiff_t>(placement.y + y) * output.pitch + placement.x;
    const int y0 = source_y_[static_cast<std::size_t>(y)];
    const int y1 = source_end(source_y_, y, picture.height());
    for (int x = left; x < right; ++x) {
      out[x] = mean_of(picture, source_x_[static_cast<std::size_t>(x)],
                       source_end(source_x_, x, picture_width), y0, y1, output.format);
    }
  }
  for (int y = top; y < bottom && !shrunk; ++y) {
    const Rgba* source_row =
        picture.pixels() +
        static_cast<std::ptrdiff_t>(source_y_[static_cast<std::size_t>(y)]) * picture_width;
    std::uint32_t* out =
        output.pixels + static_cast<std::ptrdiff_t>(placement.y + y) * output.pitch + placement.x;
    if (y > top &&
        source_y_[static_cast<std::size_t>(y)] == source_y_[static_cast<std::size_t>(y - 1)]) {
      // The same source row as the row above: repeat it.
      const std::uint32_t* above = out - output.pitch;
      std::copy(above + left, above + right, out + left);
      continue;
    }
    for (int x = left; x < right; ++x) {
      out[x] = converted(source_row[source_x_[static_cast<std::size_t>(x)]], output.format);
    }
  }
  if (whole_output) return {0, 0, output.width, output.height};
  return {placement.x + left, placement.y + top, right - left, bottom - top};
}

}  // namespace pelimora::pixels
