/*
 * Turns a screen's cells, cursor and blink phase into pixels, remembering in drawn_ the look last
 * given to each cell so that paint() can skip matching ones. paint() takes the cursor's bar and
 * colour from cursor_mark(), and both clamp the one-based cursor position alike, so the bar lands
 * in the cell being drawn. The memory holds only while the picture keeps its pixels: once the
 * picture is laid out anew, forget() must run before the next paint(), or unchanged cells stay
 * black.
 */
#include "platform/pixels/console_painter.hpp"

#include <algorithm>

namespace pelimora::pixels {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;

Rgba foreground_of(std::uint8_t attribute) {
  return kVgaPalette[attribute & 0x0F];
}
// With blinking on, the attribute's top bit blinks instead of brightening the background.
Rgba background_of(std::uint8_t attribute) {
  // The mask drops the blink bit: attribute 0x9F gives background 1 under foreground 15.
  return kVgaPalette[(attribute >> 4) & 0x07];
}

// The cursor's rows within a cell of the given height: the VGA's scan lines 13 and 14 of 16
// for overwrite, the lower half for insert.
void cursor_rows(CursorShape shape, int cell_height, int& first, int& last) {
  // Both ends are inclusive and count from 0: a cell 8 high gives rows 5 to 6 for overwrite and 4
  // to 7 for insert.
  last = shape == CursorShape::Insert ? cell_height - 1 : cell_height - 2;
  first = shape == CursorShape::Insert ? cell_height / 2 : cell_height - 3;
}

// The row that the board view shows, from 0.
int current_line(const ScreenView& view) {
  if (view.cursor != CursorShape::Hidden) return std::clamp(view.cursor_row, 1, kScreenRows) - 1;
  // Only the space character counts as blank, whatever its attribute. Row 0 is not tested because
  // it is the answer anyway when nothing lower holds text.
  for (int row = kScreenRows - 1; row > 0; --row) {
    const auto& cells = (*view.cells)[static_cast<std::size_t>(row)];
    if (std::ranges::any_of(cells, [](const Cell& cell) { return cell.character != ' '; })) {
      return row;
    }
  }
  return 0;
}

}  // namespace

bool ConsolePainter::blinks(const ScreenView& view) {
  return view.cursor != CursorShape::Hidden || blinking_cells(view);
}

bool ConsolePainter::blinking_cells(const ScreenView& view) {
  if (view.cells == nullptr) return false;
  return std::ranges::any_of(*view.cells, [](const auto& row) {
    return std::ranges::any_of(row, [](const Cell& cell) { return cell.attribute & kBlinkBit; });
  });
}

CursorMark ConsolePainter::cursor_mark(const ScreenView& view, const Picture& picture) {
  const int row = std::clamp(view.cursor_row, 1, kScreenRows) - 1;
  const int column = std::clamp(view.cursor_column, 1, kScreenColumns) - 1;
  const int width = picture.cell_width();
  const int height = picture.cell_height();
  // In the board view the cursor's row is the one line drawn.
  const PixelRect& area = picture.console_area();
  const int y = area.y + (picture.view() == View::Board ? 0 : row * height);
  CursorMark mark;
  mark.cell = {area.x + column * width, y, width, height};
  // A hidden cursor still reports its cell; only the bar and colour keep their defaults.
  if (view.cursor == CursorShape::Hidden || view.cells == nullptr) return mark;
  int first = 0, last = 0;
  cursor_rows(view.cursor, height, first, last);
  mark.bar = {mark.cell.x, mark.cell.y + first, width, last - first + 1};
  const Cell& cell = (*view.cells)[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  mark.colour = foreground_of(cell.attribute);
  return mark;
}

PixelRect ConsolePainter::paint(const ScreenView& view, BlinkPhase phase, Picture& picture) {
  PixelRect changed;
  if (view.cells == nullptr) return changed;
  const bool line_only = picture.view() == View::Board;
  const int line = line_only ? current_line(view) : -1;
  // In the board view every row is drawn in the same strip of pixels, so looks remembered for
  // another row, or for the full screen (-1), say nothing about what is there now.
  if (line != line_shown_) drawn_.reset();
  line_shown_ = line;
  // Fresh looks hold default values that a real cell might equal, so this flag, not the
  // comparison, forces the first drawing.
  const bool everything = !drawn_;
  if (everything) drawn_ = Looks{};
  const int cursor_row = std::clamp(view.cursor_row, 1, kScreenRows) - 1;
  const int cursor_column = std::clamp(view.cursor_column, 1, kScreenColumns) - 1;
  const CursorMark cursor = cursor_mark(view, picture);
  const int width = picture.cell_width();
  const int height = picture.cell_height();
  const PixelRect& area = picture.console_area();
  for (int row = line_only ? line : 0; row < (line_only ? line + 1 : kScreenRows); ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const Cell& cell =
          (*view.cells)[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      Look look{cell, (cell.attribute & kBlinkBit) == 0 || phase.text_on, CursorShape::Hidden};
      // The cursor is part of the look, so when it moves or blinks off, its old cell differs and
      // is redrawn without the bar.
      if (row == cursor_row && column == cursor_column && phase.cursor_on)
        look.cursor = view.cursor;
      Look& drawn = (*drawn_)[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      if (!everything && look == drawn) continue;
      drawn = look;

      const Rgba background = background_of(cell.attribute);
      const Rgba foreground = look.foreground_shown ? foreground_of(cell.attribute) : background;
      const int x = area.x + column * width;
      const int y = area.y + (line_only ? 0 : row * height);
      changed.unite(picture.draw_glyph(x, y, cell.character, foreground, background));
      // The bar goes on after the glyph, which would otherwise cover it. It lies inside the cell,
      // so the changed area already includes it.
      if (look.cursor != CursorShape::Hidden) picture.fill(cursor.bar, cursor.colour);
    }
  }
  return changed;
}

}  // namespace pelimora::pixels
