#pragma once
// Where the picture goes in a window: scaled by the largest whole factor that fits, so that
// its pixels stay crisp, and centred on black. A window smaller than the picture gets it
// shrunk to fit, aspect kept. The large board's views fill the window instead, as large as
// fits: they are read from across a room.

#include "platform/pixels/picture.hpp"

namespace pelimora::pixels {

// window_width x window_height in the window system's units, pixel_ratio the display's pixels
// per unit (2 on a HiDPI display that doubles); the result is in display pixels.
PixelRect place_picture(int picture_width, int picture_height, int window_width, int window_height,
                        float pixel_ratio);

// Where the picture goes for its view: the console view as place_picture places it (4:3 when
// asked), the other views as large as fits, square pixels.
PixelRect place_view(const Picture& picture, ConsoleAspect aspect, int window_width,
                     int window_height, float pixel_ratio);

// The largest whole factor at which the picture fits in an area (at least 1).
int whole_scale(int picture_width, int picture_height, int area_width, int area_height);

}  // namespace pelimora::pixels
