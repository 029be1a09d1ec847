/*
 * Builds serial line settings from the device's current ones, changing only the copy it returns.
 */
#include "platform/leds/raw_line.hpp"

namespace pelimora::leds {

termios raw_line_modes(const termios& found, speed_t speed) {
  termios modes = found;
  ::cfmakeraw(&modes);
  // CSIZE is a mask of several bits, so it is cleared before CS8 is set.
  modes.c_cflag &= static_cast<tcflag_t>(~(CRTSCTS | CSTOPB | PARENB | CSIZE));
  modes.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
  modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::cfsetispeed(&modes, speed);
  ::cfsetospeed(&modes, speed);
  return modes;
}

}  // namespace pelimora::leds
