#pragma once
// How light a colour looks, as the contrast of lit and unlit LEDs is measured: the sRGB
// relative luminance, and the contrast ratio of two luminances with the room's flare.

#include <cmath>

#include "platform/pixels/rgba.hpp"

namespace pelimora::pixels {

inline double luminance(Rgba colour) {
  const auto linear = [](std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(red_of(colour)) + 0.7152 * linear(green_of(colour)) +
         0.0722 * linear(blue_of(colour));
}

inline double contrast(double lighter, double darker) {
  return (lighter + 0.05) / (darker + 0.05);
}

}  // namespace pelimora::pixels
