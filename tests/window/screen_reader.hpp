#pragma once
// Reads a screenshot of the window back into what it shows in a view: the cells of the console
// (code page 437 code, foreground and background colour; in the board view its one line), the
// cursor, the LEDs' glow and the panel's text. The picture is laid out for the screenshot's size
// as the window lays it out. Each cell is matched against the font's glyphs in the palette's
// colours, so a test states the cells it expects and the check is what the font and palette
// make of them; at a whole factor a cell is exact when every pixel of the font is a square of
// that many pixels in the screenshot.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/platform.hpp"
#include "platform/front_end/utf8.hpp"
#include "platform/pixels/board_painter.hpp"
#include "platform/pixels/picture.hpp"
#include "platform/pixels/placement.hpp"

namespace pelimora::e2e {

// A screenshot in 8-bit RGB, row after row.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  pixels::Rgba at(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x));
    return pixels::rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
  }
};

// A binary PPM (P6, maxval 255) as ImageMagick writes it; nothing if it is not one.
inline std::optional<Shot> shot_of_ppm(const std::string& bytes) {
  std::size_t at = 0;
  const auto token = [&]() -> std::string {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    const std::size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  if (token() != "P6") return std::nullopt;
  Shot shot;
  shot.width = std::stoi(token());
  shot.height = std::stoi(token());
  if (token() != "255") return std::nullopt;
  ++at;
  const auto size =
      static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3;
  if (bytes.size() < at + size) return std::nullopt;
  shot.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return shot;
}

struct ReadCell {
  std::uint8_t code = '?';
  int foreground = -1;  // palette index; -1 when not shown (a blank cell)
  int background = -1;
  bool known = false;
  bool exact = false;  // each of its font's pixels a whole square of the shot's, at the factor
};

struct ReadScreen {
  std::array<std::array<ReadCell, kScreenColumns>, kScreenRows> cells{};
  CursorShape cursor = CursorShape::Hidden;  // as seen in this shot (it blinks)
  int cursor_row = 0, cursor_column = 0;
  std::array<pixels::Rgba, 8> leds{};   // LED 0 first
  std::vector<std::string> panel_rows;  // UTF-8, trailing blanks cut (console view)
  pixels::OutputLayout layout;
  int rows = kScreenRows;  // the console's rows shown: the board view shows one, as row 1

  const ReadCell& cell(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  // A row as UTF-8 with trailing blanks cut; cells not recognised show as '?'.
  std::string row_text(int row) const {
    std::string text;
    for (const ReadCell& c : cells[static_cast<std::size_t>(row - 1)]) {
      front_end::append_utf8(c.known ? kCp437Glyphs[c.code] : U'?', text);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string text() const {
    std::string all;
    for (int row = 1; row <= rows; ++row) all += row_text(row) + "\n";
    return all;
  }
  bool shows(const std::string& utf8) const { return text().find(utf8) != std::string::npos; }
  // The cells shown that are not the font's at a whole factor, as " row:column" each.
  std::string inexact_cells() const {
    std::string found;
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        if (!cell(row, column).known || !cell(row, column).exact) {
          found += " " + std::to_string(row) + ":" + std::to_string(column);
        }
      }
    }
    return found;
  }
};

class ScreenReader {
 public:
  explicit ScreenReader(const pixels::ConsoleFont& font, pixels::View view = pixels::View::Console)
      : font_(font), view_(view) {
    // When glyphs look alike (blanks), the plainer code is the one read.
    std::vector<int> order;
    for (int code = 32; code < 127; ++code) order.push_back(code);
    for (int code = 128; code < 255; ++code) order.push_back(code);
    for (int code = 1; code < 32; ++code) order.push_back(code);
    for (int code : {127, 0, 255}) order.push_back(code);
    for (int code : order) glyphs_.try_emplace(bitmap_of(static_cast<std::uint8_t>(code)), code);
  }

  void set_view(pixels::View view) { view_ = view; }

  ReadScreen read(const Shot& shot) const {
    ReadScreen screen;
    screen.layout = pixels::lay_out(view_, pixels::ConsoleAspect::SquarePixels,
                                    pixels::cell_size_of(font_), {shot.width, shot.height});
    const pixels::Picture picture(font_, view_, screen.layout.picture);
    const pixels::PixelRect& p = screen.layout.placement;
    const auto sample = [&](int x, int y) {
      return shot.at(p.x + (2 * x + 1) * p.width / (2 * picture.width()),
                     p.y + (2 * y + 1) * p.height / (2 * picture.height()));
    };
    // Whether the picture's pixel (x, y) is a square of one colour, scale pixels wide.
    const int scale = screen.layout.scale;
    const auto whole_square = [&](int x, int y) {
      if (scale == 0) return false;
      const pixels::Rgba colour = shot.at(p.x + x * scale, p.y + y * scale);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          if (shot.at(p.x + x * scale + dx, p.y + y * scale + dy) != colour) return false;
        }
      }
      return true;
    };
    const pixels::PixelRect& console = picture.console_area();
    screen.rows = console.height / font_.height();
    for (int row = 0; row < screen.rows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        read_cell(sample, whole_square, console.x + column * picture.cell_width(),
                  console.y + row * font_.height(), row, column, screen);
      }
    }
    for (int led = 0; led < 8; ++led) {
      const pixels::PixelPoint centre = pixels::led_centre(picture, led);
      screen.leds[static_cast<std::size_t>(led)] = sample(centre.x, centre.y);
    }
    if (view_ != pixels::View::Console) return screen;
    const pixels::PixelRect& panel = picture.board_area();
    for (int row = pixels::kNoticeRow; row < panel.height / font_.height(); ++row) {
      std::string text;
      for (int column = 0; column < panel.width / picture.cell_width(); ++column) {
        ReadScreen scratch;
        read_cell(sample, whole_square, panel.x + column * picture.cell_width(),
                  panel.y + row * font_.height(), 0, 0, scratch);
        const ReadCell& c = scratch.cells[0][0];
        front_end::append_utf8(c.known ? kCp437Glyphs[c.code] : U'?', text);
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      screen.panel_rows.push_back(text);
    }
    return screen;
  }

 private:
  using Bitmap = std::string;  // one '#' or '.' per pixel of a cell

  Bitmap bitmap_of(std::uint8_t code) const {
    Bitmap bitmap;
    for (int row = 0; row < font_.height(); ++row) {
      const std::uint32_t bits = font_.row_bits(code, row);
      for (int x = 0; x < 8; ++x) bitmap += (bits >> (7 - x) & 1) != 0 ? '#' : '.';
      bitmap += code >= 0xC0 && code <= 0xDF && (bits & 1) != 0 ? '#' : '.';
    }
    return bitmap;
  }

  static int palette_index(pixels::Rgba colour) {
    for (int i = 0; i < 16; ++i) {
      if (pixels::kVgaPalette[static_cast<std::size_t>(i)] == colour) return i;
    }
    return -1;
  }

  template <class Sample, class WholeSquare>
  void read_cell(const Sample& sample, const WholeSquare& whole_square, int left, int top, int row,
                 int column, ReadScreen& screen) const {
    const int width = pixels::cell_size_of(font_).width, height = font_.height();
    std::vector<int> colours;
    std::vector<int> seen;
    bool whole = true;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        whole = whole && whole_square(left + x, top + y);
        const int colour = palette_index(sample(left + x, top + y));
        colours.push_back(colour);
        if (std::find(seen.begin(), seen.end(), colour) == seen.end()) seen.push_back(colour);
      }
    }
    ReadCell& cell = screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    if (seen.size() == 1 && seen[0] >= 0) {
      cell = {' ', -1, seen[0], true, whole};
      return;
    }
    if (seen.size() != 2 || seen[0] < 0 || seen[1] < 0) return;
    const auto bitmap_with = [&](int foreground) {
      Bitmap bitmap;
      for (int colour : colours) bitmap += colour == foreground ? '#' : '.';
      return bitmap;
    };
    // A glyph as drawn, in either of the two colours.
    for (int pick = 0; pick < 2; ++pick) {
      const int foreground = seen[static_cast<std::size_t>(pick)];
      if (const auto found = glyphs_.find(bitmap_with(foreground)); found != glyphs_.end()) {
        cell = {static_cast<std::uint8_t>(found->second), foreground,
                seen[static_cast<std::size_t>(1 - pick)], true, whole};
        return;
      }
    }
    // Else the cursor: its rows all in the foreground, the others the glyph's.
    for (int pick = 0; pick < 2; ++pick) {
      const int foreground = seen[static_cast<std::size_t>(pick)];
      const Bitmap bitmap = bitmap_with(foreground);
      for (const CursorShape shape : {CursorShape::Insert, CursorShape::Overwrite}) {
        const int first = shape == CursorShape::Insert ? height / 2 : height - 3;
        const int last = shape == CursorShape::Insert ? height - 1 : height - 2;
        const auto rows = [&](const Bitmap& b, int from, int to) {
          return b.substr(static_cast<std::size_t>(from * width),
                          static_cast<std::size_t>((to - from) * width));
        };
        const auto outside = [&](const Bitmap& b) {
          return rows(b, 0, first) + rows(b, last + 1, height);
        };
        if (rows(bitmap, first, last + 1).find('.') != std::string::npos) continue;
        for (const auto& [glyph, code] : glyphs_) {
          if (outside(glyph) != outside(bitmap)) continue;
          cell = {static_cast<std::uint8_t>(code), foreground,
                  seen[static_cast<std::size_t>(1 - pick)], true, whole};
          screen.cursor = shape;
          screen.cursor_row = row + 1;
          screen.cursor_column = column + 1;
          return;
        }
      }
    }
  }

  const pixels::ConsoleFont& font_;
  pixels::View view_;
  std::map<Bitmap, int> glyphs_;
};

}  // namespace pelimora::e2e
