#include "platform/pixels/board_layout.hpp"

#include <algorithm>

namespace pelimora::pixels {
namespace {

constexpr int kLargeNoticeRows = 2;
// The least LED worth a row of eight, in cell heights.
constexpr int kLeastLed = 2;
// A narrow board (beside the console) wraps the notices more: it may give them more rows.
constexpr int kMostNoticeRows = 6;
constexpr int kNarrowColumns = 40;

// A large board's LEDs: how many in a row, their size and their labels' scales.
struct LedGrid {
  int columns = 8;
  int slot = 0;  // the width given to each LED
  int diameter = 0;
  int number_scale = 1, weight_scale = 1;
};

int rows_of(const LedGrid& grid) {
  return 8 / grid.columns;
}

// The height of one row of LEDs with their numbers and weights, and the gap between rows.
int row_height(const LedGrid& grid, CellSize cell) {
  return grid.diameter + cell.height / 2 + grid.number_scale * cell.height + cell.height / 4 +
         grid.weight_scale * cell.height;
}

int grid_height(const LedGrid& grid, CellSize cell) {
  return rows_of(grid) * row_height(grid, cell) + (rows_of(grid) - 1) * (cell.height / 2);
}

// The largest LEDs of a grid of `columns` that fit in width x height. Each LED takes four
// fifths of its slot, its weight as large as "128" fits under it; where the height is short,
// the LEDs shrink and their labels with them (a weight no taller than half its LED).
LedGrid grid_that_fits(int columns, int width, int height, CellSize cell) {
  LedGrid grid;
  grid.columns = columns;
  grid.slot = width / columns;
  const int widest = grid.slot * 4 / 5;
  const int full_weight = std::max(1, grid.slot * 9 / 10 / (3 * cell.width));
  for (int diameter = widest; diameter > 0; --diameter) {
    grid.diameter = diameter;
    grid.weight_scale = diameter == widest
                            ? full_weight
                            : std::max(1, std::min(full_weight, diameter / (2 * cell.height)));
    grid.number_scale = std::max(1, grid.weight_scale - 1);
    if (grid_height(grid, cell) <= height) return grid;
  }
  grid.diameter = 0;
  return grid;
}

}  // namespace

BoardLayout panel_layout(const PixelRect& panel, CellSize cell) {
  const int slot = panel.width / 8, diameter = 2 * cell.width;
  const int led_top = panel.y + cell.height / 2 + cell.height / 4;
  BoardLayout layout;
  for (int led = 0; led < 8; ++led) {
    layout.leds[static_cast<std::size_t>(led)] = {
        panel.x + (7 - led) * slot + (slot - diameter) / 2, led_top, diameter, diameter};
  }
  layout.number_gap = cell.height / 4;
  const int margin_x = cell.width / 4, top = panel.y + cell.height / 4;
  layout.circuit_board = {panel.x + margin_x, top, panel.width - 2 * margin_x,
                          layout.number_y(0) + cell.height + cell.height / 4 - top};
  layout.notice_x = panel.x;
  layout.notice_y = panel.y + kNoticeRow * cell.height;
  layout.notice_columns = panel.width / cell.width;
  layout.notice_rows = panel.height / cell.height - kNoticeRow;
  return layout;
}

BoardLayout large_board_layout(const PixelRect& area, CellSize cell, bool value_wanted) {
  BoardLayout layout;
  layout.weights = true;
  layout.notice_columns = area.width / cell.width;
  layout.notice_x = area.x + (area.width - layout.notice_columns * cell.width) / 2;
  const int bottom = area.y + area.height - cell.height / 2;
  const int module_height = bottom - kLargeNoticeRows * cell.height - area.y;
  // A row of eight, as the byte is read, unless its LEDs would be less than two cells high and
  // two rows of four give larger ones.
  LedGrid grid = grid_that_fits(8, area.width, module_height, cell);
  if (grid.diameter < kLeastLed * cell.height) {
    const LedGrid nibbles = grid_that_fits(4, area.width, module_height, cell);
    if (nibbles.diameter > grid.diameter) grid = nibbles;
  }
  int block = grid_height(grid, cell);
  const int value_block = cell.height / 2 + grid.weight_scale * cell.height;
  layout.value = value_wanted && block + value_block <= module_height;
  if (layout.value) block += value_block;
  layout.notice_rows = kLargeNoticeRows;
  if (layout.notice_columns < kNarrowColumns) {
    // Half of the height left over, as more rows of notices.
    const int spare_rows = std::max(0, module_height - block) / 2 / cell.height;
    layout.notice_rows += std::min(kMostNoticeRows - kLargeNoticeRows, spare_rows);
  }
  layout.notice_y = bottom - layout.notice_rows * cell.height;
  const int margin = std::max(0, (layout.notice_y - area.y - block) / 2);
  const int led_top = area.y + margin;
  const int grid_left = area.x + (area.width - grid.columns * grid.slot) / 2;
  for (int led = 0; led < 8; ++led) {
    const int place = 7 - led;  // bit 7 first
    const int row = place / grid.columns, column = place % grid.columns;
    layout.leds[static_cast<std::size_t>(led)] = {
        grid_left + column * grid.slot + (grid.slot - grid.diameter) / 2,
        led_top + row * (row_height(grid, cell) + cell.height / 2), grid.diameter, grid.diameter};
  }
  layout.number_gap = cell.height / 2;
  layout.number_scale = grid.number_scale;
  layout.weight_gap = grid.number_scale * cell.height + cell.height / 4;
  layout.weight_scale = grid.weight_scale;
  layout.value_y = led_top + grid_height(grid, cell) + cell.height / 2;
  layout.circuit_board = {area.x, area.y + margin / 2, area.width, block + margin};
  return layout;
}

}  // namespace pelimora::pixels
