#pragma once
// The 80x25 cells drawn into the picture as the VGA shows them: the palette's colours, blinking
// cells (attribute 128 up) showing their background alone in the off phase, and the cursor in
// the foreground colour of its cell, blinking: an underline in overwrite mode, the lower half
// of the cell in insert mode. Only the cells whose look changed are drawn again. In the board
// view only the current line is drawn, above the board: the cursor's row while the cursor is
// shown (a prompt and what is typed), else the lowest row that holds text.

#include <array>
#include <optional>

#include "console/platform.hpp"
#include "platform/pixels/blink.hpp"
#include "platform/pixels/picture.hpp"

namespace pelimora::pixels {

// Where the cursor stands in the picture: its cell, and the bar that its shape fills there in
// the cell's foreground colour (empty while the cursor is hidden).
struct CursorMark {
  PixelRect cell;
  PixelRect bar;
  Rgba colour = 0;
};

class ConsolePainter {
 public:
  // Draws what differs from the last paint; returns the area drawn (empty when nothing changed).
  PixelRect paint(const ScreenView& view, BlinkPhase phase, Picture& picture);
  // The picture was lost or its view changed: the next paint draws every cell.
  void forget() { drawn_.reset(); }

  // True when the view's look depends on the blink phase (a visible cursor or a blinking cell).
  static bool blinks(const ScreenView& view);
  // True when a cell blinks (attribute 128 up).
  static bool blinking_cells(const ScreenView& view);
  // The cursor of the view as paint() draws it in its on phase.
  static CursorMark cursor_mark(const ScreenView& view, const Picture& picture);

 private:
  struct Look {
    Cell cell;
    bool foreground_shown = true;
    CursorShape cursor = CursorShape::Hidden;
    friend bool operator==(const Look&, const Look&) = default;
  };
  using Looks = std::array<std::array<Look, kScreenColumns>, kScreenRows>;

  std::optional<Looks> drawn_;
  int line_shown_ = -1;  // the row shown in the board view
};

}  // namespace pelimora::pixels
