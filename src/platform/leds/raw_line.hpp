#pragma once
// The line settings that the LED module's firmware and the boards' boot loaders speak: raw bytes,
// 8N1, no flow control, at one speed.

#include <termios.h>

namespace pelimora::leds {

// `found` (the device's settings) made raw at `speed`. Reads wait for one byte (VMIN 1), so that
// a non-blocking read with nothing there gives EAGAIN, and 0 only at a hang-up.
termios raw_line_modes(const termios& found, speed_t speed);

}  // namespace pelimora::leds
