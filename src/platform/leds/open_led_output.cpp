#include "platform/leds/led_output.hpp"

namespace pelimora::leds {

std::unique_ptr<LedOutput> open_led_output(const std::string& mode) {
  if (mode == "auto" || mode == "board") return nullptr;
  throw SetupError("unknown LED output: " + mode);
}

}  // namespace pelimora::leds
