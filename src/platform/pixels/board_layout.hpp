#pragma once
// Where the LED board's parts go. The small board fills the console view's panel: its LEDs in a
// row, the notices under them. The large board (both and board views) takes whatever area its
// view gives it: its LEDs in a row of eight, or, where that would make them less than two cells
// high (a narrow board beside the console), in two rows of four, a nibble each, bit 7 first as
// the byte is read; each LED with its bit number and its weight under it, the notices at the
// bottom.

#include <array>

#include "platform/pixels/pixel_geometry.hpp"

namespace pelimora::pixels {

struct BoardLayout {
  PixelRect circuit_board;
  std::array<PixelRect, 8> leds;  // LED 0 first
  int number_gap = 0;             // from an LED's bottom to its number
  int number_scale = 1;
  bool weights = false;
  int weight_gap = 0;  // from a number's top to its weight's
  int weight_scale = 1;
  bool value = false;  // the byte's decimal value, centred under the weights
  int value_y = 0;
  int notice_x = 0, notice_y = 0, notice_columns = 0, notice_rows = 0;

  int number_y(int led) const {
    const PixelRect& square = leds[static_cast<std::size_t>(led)];
    return square.y + square.height + number_gap;
  }
  int weight_y(int led) const { return number_y(led) + weight_gap; }
};

// The console view's panel, its notices from panel row kNoticeRow.
inline constexpr int kNoticeRow = 4;
BoardLayout panel_layout(const PixelRect& panel, CellSize cell);

// The large board in an area; the value under the weights when wanted and there is room.
BoardLayout large_board_layout(const PixelRect& area, CellSize cell, bool value_wanted);

}  // namespace pelimora::pixels
