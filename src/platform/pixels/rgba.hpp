#pragma once
// Pixels as the picture holds them: four bytes red, green, blue, alpha in memory order, the
// layout of a browser's ImageData and of SDL's RGBA32 texture format.

#include <array>
#include <bit>
#include <cstdint>

namespace pelimora::pixels {

static_assert(std::endian::native == std::endian::little, "pixels are packed for little endian");

using Rgba = std::uint32_t;

constexpr Rgba rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return Rgba{red} | Rgba{green} << 8 | Rgba{blue} << 16 | Rgba{0xFF} << 24;
}

constexpr std::uint8_t red_of(Rgba pixel) {
  return static_cast<std::uint8_t>(pixel);
}
constexpr std::uint8_t green_of(Rgba pixel) {
  return static_cast<std::uint8_t>(pixel >> 8);
}
constexpr std::uint8_t blue_of(Rgba pixel) {
  return static_cast<std::uint8_t>(pixel >> 16);
}

// The VGA's 16 text colours; colour 6 is brown, not dark yellow, as the VGA's palette sets it.
inline constexpr std::array<Rgba, 16> kVgaPalette = {
    rgb(0x00, 0x00, 0x00), rgb(0x00, 0x00, 0xAA), rgb(0x00, 0xAA, 0x00), rgb(0x00, 0xAA, 0xAA),
    rgb(0xAA, 0x00, 0x00), rgb(0xAA, 0x00, 0xAA), rgb(0xAA, 0x55, 0x00), rgb(0xAA, 0xAA, 0xAA),
    rgb(0x55, 0x55, 0x55), rgb(0x55, 0x55, 0xFF), rgb(0x55, 0xFF, 0x55), rgb(0x55, 0xFF, 0xFF),
    rgb(0xFF, 0x55, 0x55), rgb(0xFF, 0x55, 0xFF), rgb(0xFF, 0xFF, 0x55), rgb(0xFF, 0xFF, 0xFF),
};

}  // namespace pelimora::pixels
