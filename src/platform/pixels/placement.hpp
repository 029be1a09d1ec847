#pragma once
// How the picture is shown in a window: its console at the largest whole factor at which the
// view fits, so that its pixels stay crisp, the picture laid out for the window's size at that
// factor (the large board taking the room that the console leaves) and centred on black. Only
// in a window too small for the view at a factor of 1 is the picture shrunk to fit, at its
// natural size, aspect kept. The window's size, where the program picks it, is the picture's
// at that factor in the room the screen gives.

#include <optional>

#include "platform/pixels/picture.hpp"

namespace pelimora::pixels {

// window_width x window_height in the window system's units, pixel_ratio the display's pixels
// per unit (2 on a HiDPI display that doubles); the result is in display pixels: the picture
// at the largest whole factor that fits, centred; shrunk to fit, aspect kept, when it does not.
PixelRect place_picture(int picture_width, int picture_height, int window_width, int window_height,
                        float pixel_ratio);

// The largest whole factor at which the picture fits in an area (at least 1).
int whole_scale(int picture_width, int picture_height, int area_width, int area_height);

struct OutputLayout {
  PixelSize picture;    // the size to lay the picture out at
  PixelRect placement;  // where it goes in the output
  int scale = 0;        // the whole factor; 0 when it is shrunk, or stretched to 4:3
  friend bool operator==(const OutputLayout&, const OutputLayout&) = default;
};

// The picture of a view in an output of the given size (pixels). The console view at 4:3 keeps
// its natural size, stretched to the CRT's shape.
OutputLayout lay_out(View view, ConsoleAspect aspect, CellSize cell, PixelSize output);

// The size at which the picture of a view can be laid out in a room (picture pixels), its
// console at a factor of 1; nothing if the room is too small. Console view: the console and
// a panel of kLeastBoardColumns to kBoardColumns cells. Both: the console and a large board
// at least kLeastBoardColumns cells wide whose LEDs are at least two cells high. Board: the
// console's line and a 16:9 board as wide.
std::optional<PixelSize> picture_size_in(View view, CellSize cell, PixelSize room);

// The window's size for a view in a room (pixels): the picture at the factor lay_out gives the
// room, no larger than its parts take (the both view's board under the console as wide as it,
// or beside it as high; the board view 16:9).
PixelSize window_size(View view, ConsoleAspect aspect, CellSize cell, PixelSize room);

// The room for a window on a screen, from the screen's size and its usable area (what the
// desktop's panels leave, when the window system tells): room for panels even where it tells
// none, and for the window's frame and title.
PixelSize window_room(PixelSize screen, PixelRect usable);

}  // namespace pelimora::pixels
