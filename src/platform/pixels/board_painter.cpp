#include "platform/pixels/board_painter.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "console/cp437.hpp"
#include "platform/shared/notice_lines.hpp"
#include "platform/shared/utf8.hpp"

namespace pelimora::pixels {
namespace {

constexpr Rgba kCircuitBoard = rgb(0x0B, 0x4D, 0x2C);
constexpr Rgba kSilkScreen = rgb(0xE8, 0xE8, 0xE0);
constexpr Rgba kLedRim = rgb(0x30, 0x08, 0x08);
constexpr int kColumnsPerLed = 3;

struct Geometry {
  int cell_width, cell_height, left;
  // The LED of bit `led` sits in the panel's three columns from 3 * (7 - led).
  int led_left(int led) const { return left + kColumnsPerLed * (7 - led) * cell_width; }
  int led_diameter() const { return 2 * cell_width; }
  int led_top() const { return cell_height / 2 + cell_height / 4; }
  PixelRect led_rect(int led) const {
    return {led_left(led) + cell_width / 2, led_top(), led_diameter(), led_diameter()};
  }
  int numbers_y() const { return led_top() + led_diameter() + cell_height / 4; }
  // The module around the LEDs and their numbers, a quarter cell beyond them.
  PixelRect circuit_board() const {
    const int margin_x = cell_width / 4, top = cell_height / 4;
    return {left + margin_x, top, kBoardColumns * cell_width - 2 * margin_x,
            numbers_y() + cell_height + cell_height / 4 - top};
  }
};

// A round LED filling its square, with a darker rim; pixel centres inside the circle are lit.
void draw_led(const PixelRect& square, int level, Picture& picture) {
  const int diameter = square.width;
  const Rgba glow = led_colour(level);
  for (int dy = 0; dy < diameter; ++dy) {
    for (int dx = 0; dx < diameter; ++dx) {
      // Doubled coordinates from the centre, so that the centre needs no fraction.
      const int u = 2 * dx + 1 - diameter, v = 2 * dy + 1 - diameter;
      const int distance2 = u * u + v * v;
      const int outer = diameter * diameter, inner = (diameter - 3) * (diameter - 3);
      Rgba colour = kCircuitBoard;
      if (distance2 <= inner) {
        colour = glow;
      } else if (distance2 <= outer) {
        colour = kLedRim;
      }
      picture.set_pixel(square.x + dx, square.y + dy, colour);
    }
  }
}

// One row of the panel's text grid, in the console's light grey, blanks to the panel's edge.
void draw_text_line(int row, std::string_view text, Picture& picture) {
  const int width = picture.cell_width();
  const int y = row * picture.cell_height();
  for (int column = 0; column < kBoardColumns; ++column) {
    const auto code = column < static_cast<int>(text.size())
                          ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(column)])
                          : std::uint8_t{' '};
    picture.draw_glyph(picture.board_x() + column * width, y, code, kVgaPalette[7], kVgaPalette[0]);
  }
}

}  // namespace

Rgba led_colour(int level) {
  // The eye sees a LED lit an eighth of the time as far brighter than an eighth of its full
  // glow: the display's gamma (2.2) turns the share of light into the channel's value.
  const double glow =
      std::pow(std::clamp(level, 0, kGlowSteps) / static_cast<double>(kGlowSteps), 1 / 2.2);
  const auto channel = [glow](int dark, int bright) {
    return static_cast<std::uint8_t>(std::lround(dark + (bright - dark) * glow));
  };
  return rgb(channel(0x50, 0xFF), channel(0x06, 0x50), channel(0x06, 0x30));
}

PixelPoint led_centre(const Picture& picture, int led) {
  const Geometry geometry{picture.cell_width(), picture.cell_height(), picture.board_x()};
  const PixelRect square = geometry.led_rect(led);
  return {square.x + square.width / 2, square.y + square.height / 2};
}

int glow_level(float share_lit) {
  const float share = std::isnan(share_lit) ? 0.0f : std::clamp(share_lit, 0.0f, 1.0f);
  return static_cast<int>(std::ceil(share * kGlowSteps));
}

PixelRect BoardPainter::paint(const std::array<float, 8>& brightness,
                              const std::vector<std::string>& notice_lines, Picture& picture) {
  const Geometry geometry{picture.cell_width(), picture.cell_height(), picture.board_x()};
  PixelRect changed;
  const bool everything = !drawn_;
  if (everything) {
    drawn_ = Drawn{};
    const PixelRect board = geometry.circuit_board();
    picture.fill(board, kCircuitBoard);
    for (int led = 0; led < 8; ++led) {
      const PixelRect square = geometry.led_rect(led);
      picture.draw_glyph(square.x + square.width / 2 - picture.cell_width() / 2,
                         geometry.numbers_y(), static_cast<std::uint8_t>('0' + led), kSilkScreen,
                         kCircuitBoard);
    }
    changed.unite(board);
  }
  for (int led = 0; led < 8; ++led) {
    const int level = glow_level(brightness[static_cast<std::size_t>(led)]);
    int& drawn = drawn_->levels[static_cast<std::size_t>(led)];
    if (!everything && level == drawn) continue;
    drawn = level;
    draw_led(geometry.led_rect(led), level, picture);
    changed.unite(geometry.led_rect(led));
  }

  std::vector<std::string> lines(
      notice_lines.begin(),
      notice_lines.begin() + std::min<std::ptrdiff_t>(std::ssize(notice_lines), kNoticeRows));
  const std::vector<std::string>& old_lines = drawn_->notice_lines;
  for (std::size_t k = 0; k < std::max(lines.size(), old_lines.size()); ++k) {
    const std::string_view line = k < lines.size() ? lines[k] : std::string_view{};
    if (!everything && k < old_lines.size() && line == old_lines[k]) continue;
    const int row = kNoticeRow + static_cast<int>(k);
    draw_text_line(row, line, picture);
    changed.unite({picture.board_x(), row * picture.cell_height(),
                   kBoardColumns * picture.cell_width(), picture.cell_height()});
  }
  drawn_->notice_lines = std::move(lines);
  return changed;
}

std::vector<std::string> board_notice_lines(const std::vector<std::string>& notices) {
  std::vector<std::string> utf8_lines;
  for (const std::string& notice : notices) {
    shared::wrap_notice(notice, kBoardColumns, utf8_lines);
  }
  std::vector<std::string> texts;
  for (const std::string& utf8 : utf8_lines) {
    std::string text;
    shared::Utf8Decoder decoder;
    for (const char byte : utf8) {
      decoder.feed(static_cast<unsigned char>(byte), [&](char32_t c) {
        const std::optional<std::uint8_t> code = c >= 32 ? cp437_from_unicode(c) : std::nullopt;
        text += static_cast<char>(code ? *code : '?');
      });
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace pelimora::pixels
