#pragma once
// Pens: the graphic rendition (SGR) of a cell, and sending only what changes between two.

#include <cstdint>
#include <optional>
#include <string>

namespace pelimora::terminal {

// What the terminal can show in colour: 16 colours, the 256-colour palette, or any RGB.
enum class ColorDepth { Basic, Palette256, TrueColor };

// A foreground colour: a PC colour (0..15), a 256-palette index, or an RGB value.
struct Foreground {
  enum class Kind : std::uint8_t { Pc, Palette, Rgb };
  Kind kind = Kind::Pc;
  std::uint32_t value = 7;
  friend bool operator==(const Foreground&, const Foreground&) = default;
};

struct Pen {
  Foreground foreground;
  std::uint8_t background = 0;  // PC colour 0..7
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

constexpr Foreground pc_foreground(std::uint8_t colour) {
  return {Foreground::Kind::Pc, colour};
}
constexpr Foreground palette_foreground(std::uint8_t index) {
  return {Foreground::Kind::Palette, index};
}
constexpr Foreground rgb_foreground(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {Foreground::Kind::Rgb, (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue};
}

// The pen of a console attribute: background x 16 + foreground, plus 128 for blinking.
constexpr Pen pen_of_attribute(std::uint8_t attribute) {
  return {pc_foreground(attribute & 15u), static_cast<std::uint8_t>((attribute >> 4) & 7u),
          (attribute & 128u) != 0};
}

// The terminal's pen as far as this program knows it.
class PenTracker {
 public:
  // Appends the SGR that turns the current pen into pen (nothing when it already is).
  void set(const Pen& pen, std::string& out);
  // A blank shows only its background: keeps the current pen when that one matches.
  void set_for_blank(std::uint8_t background, std::string& out);
  // After output that may have changed the pen behind this tracker's back.
  void forget() { current_.reset(); }

  const std::optional<Pen>& current() const { return current_; }

 private:
  std::optional<Pen> current_;
};

}  // namespace pelimora::terminal
