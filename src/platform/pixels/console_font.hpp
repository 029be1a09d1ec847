#pragma once
// The console's glyphs: a PC screen font (PSF1 or PSF2, plain or gzip'd) read at run time and
// arranged by code page 437 code through the font's own Unicode table, so any font that has
// every glyph of the code page serves, whatever order it keeps them in.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelimora::pixels {

// The VGA's font, from Debian's console-data.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ConsoleFont {
 public:
  static constexpr int kMaxWidth = 32;

  // Reads a font file's contents (gzip'd or not). Throws FontError, naming source, when it is
  // not a PSF font or when a code page 437 code has no glyph in it.
  static ConsoleFont from_bytes(std::span<const std::uint8_t> bytes, const std::string& source);
  // Reads the font at path; throws FontError when it cannot be read or is not usable.
  static ConsoleFont from_file(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  // The pixels of one row of the glyph of a code page 437 code: bit (width - 1 - x) is set
  // when pixel x is lit, so the leftmost pixel is the highest bit.
  std::uint32_t row_bits(std::uint8_t code, int row) const {
    return rows_[static_cast<std::size_t>(code) * static_cast<std::size_t>(height_) +
                 static_cast<std::size_t>(row)];
  }

 private:
  ConsoleFont(int width, int height, std::vector<std::uint32_t> rows)
      : width_(width), height_(height), rows_(std::move(rows)) {}

  int width_;
  int height_;
  std::vector<std::uint32_t> rows_;  // 256 glyphs of height_ rows each
};

}  // namespace pelimora::pixels
