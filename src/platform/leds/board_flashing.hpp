#pragma once
// Putting the LED module's firmware on a board from Linux: the serial device opened and locked
// with a message for each way it can fail, the board reset into its boot loader through DTR and
// RTS, the STK500 flasher run at each boot loader's speed in turn, and the new firmware's hello
// awaited, all within one time limit.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/boards/intel_hex.hpp"
#include "platform/boards/led_module_protocol.hpp"

namespace pelimora::leds {

// The Uno's optiboot, then the older Nanos' ATmegaBOOT.
inline const std::vector<int> kBootLoaderBauds{115200, 57600};

struct FlashRequest {
  std::string device;
  std::vector<int> bauds = kBootLoaderBauds;
  std::int64_t time_limit_ns = 15'000'000'000;
  boards::FlashImage image;
};

// Writes and verifies the image, telling its progress on `out`, and returns the new firmware's
// hello, which speaks this program's protocol. Throws SetupError with one line that says what
// went wrong and what to do.
boards::LedModuleHello flash_board(const FlashRequest& request, std::ostream& out);

}  // namespace pelimora::leds
