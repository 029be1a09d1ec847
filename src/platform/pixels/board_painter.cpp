/*
 * Draws the board into a Picture and remembers in drawn_ what it last drew, so that a later paint
 * touches only the LEDs, weights, value and notice rows that changed and returns the rectangle
 * around them. Places are never stored: they are worked out from the picture's view, area and cell
 * size at each call, which is why a view change needs forget() before the next paint. Notices go
 * through board_notice_lines first, which turns them into one byte per glyph, the form that paint
 * compares and draws.
 */
#include "platform/pixels/board_painter.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "console/cp437.hpp"
#include "platform/front_end/notice_lines.hpp"
#include "platform/front_end/utf8.hpp"

namespace pelimora::pixels {
namespace {

constexpr Rgba kCircuitBoard = rgb(0x0B, 0x4D, 0x2C);
constexpr Rgba kSilkScreen = rgb(0xE8, 0xE8, 0xE0);
constexpr Rgba kLedRim = rgb(0x30, 0x08, 0x08);
// A lit LED's weight stands out by its lightness, not its hue alone, for colour-blind readers.
constexpr Rgba kLitWeight = rgb(0xFF, 0xFF, 0xFF);
constexpr Rgba kUnlitWeight = rgb(0x7A, 0x9A, 0x88);
// value_wanted moves the LEDs of the large board only; the console panel ignores it. Whoever asks
// for an LED's place must pass the painter's own setting, or the answer may be off from what was
// painted.
BoardLayout layout_of(const Picture& picture, bool value_wanted) {
  const CellSize cell = picture.cell_size();
  return picture.view() == View::Console
             ? panel_layout(picture.board_area(), cell)
             : large_board_layout(picture.board_area(), cell, value_wanted);
}

// A label centred under a part (an LED, the module), on the module; returns the area drawn.
PixelRect draw_label(const PixelRect& part, int y, int scale, std::string_view text, Rgba colour,
                     Picture& picture) {
  // One byte is one glyph, so the byte count gives the width: "128" at scale 2 in cells 8 pixels
  // wide takes 3 * 8 * 2 = 48 pixels and starts 24 left of the part's centre.
  const int width = static_cast<int>(text.size()) * picture.cell_width() * scale;
  int x = part.x + part.width / 2 - width / 2;
  PixelRect drawn;
  for (const char c : text) {
    drawn.unite(
        picture.draw_glyph(x, y, static_cast<std::uint8_t>(c), colour, kCircuitBoard, scale));
    x += picture.cell_width() * scale;
  }
  return drawn;
}

bool looks_lit(int level) {
  return level > kGlowSteps / 2;
}

// A round LED filling its square, with a darker rim; pixel centres inside the circle are lit.
void draw_led(const PixelRect& square, int level, Picture& picture) {
  const int diameter = square.width;
  const Rgba glow = led_colour(level);
  for (int dy = 0; dy < diameter; ++dy) {
    for (int dx = 0; dx < diameter; ++dx) {
      // Doubled coordinates from the centre, so that the centre needs no fraction.
      const int u = 2 * dx + 1 - diameter, v = 2 * dy + 1 - diameter;
      // In doubled units the circle's radius equals the diameter, so squares are compared without
      // a root. For a diameter of 8, u and v run from -7 to 7 in steps of 2; a corner gives 98,
      // above 64, and stays board. The rim is in doubled units too: 3 means one and a half pixels.
      const int distance2 = u * u + v * v;
      const int rim = std::max(3, diameter / 12);
      const int outer = diameter * diameter, inner = (diameter - rim) * (diameter - rim);
      Rgba colour = kCircuitBoard;
      if (distance2 <= inner) {
        colour = glow;
      } else if (distance2 <= outer) {
        colour = kLedRim;
      }
      // The corners outside the circle are painted as well, so a redraw replaces the whole square
      // and nothing has to be erased first.
      picture.set_pixel(square.x + dx, square.y + dy, colour);
    }
  }
}

// One notice row, in the console's light grey, blanks to the board's edge; returns its area.
PixelRect draw_notice_line(const BoardLayout& layout, int row, std::string_view text,
                           Picture& picture) {
  const int width = picture.cell_width();
  const int y = layout.notice_y + row * picture.cell_height();
  // Runs over the full width whatever the text's length: the blanks wipe what a longer earlier
  // line left, and text beyond the last column is cut.
  for (int column = 0; column < layout.notice_columns; ++column) {
    const auto code = column < static_cast<int>(text.size())
                          ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(column)])
                          : std::uint8_t{' '};
    picture.draw_glyph(layout.notice_x + column * width, y, code, kVgaPalette[7], kVgaPalette[0]);
  }
  return {layout.notice_x, y, layout.notice_columns * width, picture.cell_height()};
}

}  // namespace

Rgba led_colour(int level) {
  // The eye sees a LED lit an eighth of the time as far brighter than an eighth of its full
  // glow: the display's gamma (2.2) turns the share of light into the channel's value.
  const double glow =
      std::pow(std::clamp(level, 0, kGlowSteps) / static_cast<double>(kGlowSteps), 1 / 2.2);
  // Level 4 of 32 is a share of 0.125, which the gamma turns into about 0.39; red then goes from
  // 80 to 80 + 175 * 0.39, about 148, well above an eighth of the way.
  const auto channel = [glow](int dark, int bright) {
    return static_cast<std::uint8_t>(std::lround(dark + (bright - dark) * glow));
  };
  return rgb(channel(0x50, 0xFF), channel(0x06, 0x50), channel(0x06, 0x30));
}

PixelRect led_square(const Picture& picture, int led, bool value_wanted) {
  return layout_of(picture, value_wanted).leds[static_cast<std::size_t>(led)];
}

PixelPoint led_centre(const Picture& picture, int led, bool value_wanted) {
  const PixelRect square = led_square(picture, led, value_wanted);
  return {square.x + square.width / 2, square.y + square.height / 2};
}

int glow_level(float share_lit) {
  // NaN is caught first because clamp would let it through, and converting it to int is undefined.
  // A share of 0.01 gives 0.32 and rounds up to level 1; only a share of zero or less, or NaN,
  // gives 0.
  const float share = std::isnan(share_lit) ? 0.0f : std::clamp(share_lit, 0.0f, 1.0f);
  return static_cast<int>(std::ceil(share * kGlowSteps));
}

PixelRect BoardPainter::paint(const std::array<float, 8>& brightness,
                              const std::vector<std::string>& notice_lines, Picture& picture) {
  const BoardLayout layout = layout_of(picture, value_wanted_);
  PixelRect changed;
  // Taken before drawn_ is filled: a fresh Drawn holds level 0 and value 0, which would otherwise
  // pass for LEDs and a value already on the picture.
  const bool everything = !drawn_;
  if (everything) {
    drawn_ = Drawn{};
    // The module's place moves as its value comes or goes.
    if (picture.view() != View::Console) {
      picture.fill(picture.board_area(), kVgaPalette[0]);
      changed.unite(picture.board_area());
    }
    picture.fill(layout.circuit_board, kCircuitBoard);
    for (int led = 0; led < 8; ++led) {
      // The bit numbers never change, so they are drawn in a full paint only; their area lies in
      // the circuit board's, which is added below.
      draw_label(layout.leds[static_cast<std::size_t>(led)], layout.number_y(led),
                 layout.number_scale, std::string(1, static_cast<char>('0' + led)), kSilkScreen,
                 picture);
    }
    changed.unite(layout.circuit_board);
  }
  int value = 0;
  for (int led = 0; led < 8; ++led) {
    const auto index = static_cast<std::size_t>(led);
    const int level = glow_level(brightness[index]);
    // The byte as the weights read: the sum of the lit ones.
    if (looks_lit(level)) value += 1 << led;
    int& drawn = drawn_->levels[index];
    // Levels are compared, not shares, so a brightness that moves within one step costs no
    // drawing.
    if (!everything && level == drawn) continue;
    // Must come before the next line, since drawn refers to the stored level that is about to be
    // overwritten.
    const bool lighting_changed = everything || looks_lit(level) != looks_lit(drawn);
    drawn = level;
    draw_led(layout.leds[index], level, picture);
    changed.unite(layout.leds[index]);
    // A weight has only two colours, so it is redrawn when its LED crosses the half-way level, not
    // at each step of the glow.
    if (layout.weights && lighting_changed) {
      changed.unite(draw_label(layout.leds[index], layout.weight_y(led), layout.weight_scale,
                               std::to_string(1 << led),
                               looks_lit(level) ? kLitWeight : kUnlitWeight, picture));
    }
  }

  if (layout.value && (everything || value != drawn_->value)) {
    drawn_->value = value;
    const int scale = layout.weight_scale;
    const int width = 3 * picture.cell_width() * scale;  // room for "255"
    const PixelRect line = {layout.circuit_board.x + (layout.circuit_board.width - width) / 2,
                            layout.value_y, width, picture.cell_height() * scale};
    // The room for three digits is cleared first: a centred "7" would not cover the outer digits
    // of an earlier "128".
    picture.fill(line, kCircuitBoard);
    draw_label(layout.circuit_board, layout.value_y, scale, std::to_string(value), kLitWeight,
               picture);
    changed.unite(line);
  }

  std::vector<std::string> lines(
      notice_lines.begin(),
      notice_lines.begin() +
          std::min<std::ptrdiff_t>(std::ssize(notice_lines), layout.notice_rows));
  // A reference into drawn_, so the new lines may be stored only after the loop has compared them
  // all.
  const std::vector<std::string>& old_lines = drawn_->notice_lines;
  // Runs to the longer of the two lists, so that a row whose notice has gone is drawn once more,
  // as blanks.
  for (std::size_t k = 0; k < std::max(lines.size(), old_lines.size()); ++k) {
    const std::string_view line = k < lines.size() ? lines[k] : std::string_view{};
    if (!everything && k < old_lines.size() && line == old_lines[k]) continue;
    changed.unite(draw_notice_line(layout, static_cast<int>(k), line, picture));
  }
  drawn_->notice_lines = std::move(lines);
  return changed;
}

std::vector<std::string> board_notice_lines(const std::vector<std::string>& notices,
                                            const Picture& picture) {
  // The number of columns does not depend on whether the value is shown, so false serves for both
  // settings.
  const int columns = layout_of(picture, false).notice_columns;
  std::vector<std::string> utf8_lines;
  for (const std::string& notice : notices) front_end::wrap_notice(notice, columns, utf8_lines);
  std::vector<std::string> texts;
  for (const std::string& utf8 : utf8_lines) {
    std::string text;
    front_end::Utf8Decoder decoder;
    for (const char byte : utf8) {
      decoder.feed(static_cast<unsigned char>(byte), [&](char32_t c) {
        // Control characters become '?' without being looked up. Each decoded character adds
        // exactly one byte, which keeps the text's size equal to its columns.
        const std::optional<std::uint8_t> code = c >= 32 ? cp437_from_unicode(c) : std::nullopt;
        text += static_cast<char>(code ? *code : '?');
      });
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace pelimora::pixels
