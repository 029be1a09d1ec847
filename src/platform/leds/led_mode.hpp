#pragma once
// The --leds value, taken apart before anything is opened.

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "platform/boards/led_module_protocol.hpp"

namespace pelimora::leds {

struct AutoMode {
  friend bool operator==(const AutoMode&, const AutoMode&) = default;
};
struct BoardMode {
  friend bool operator==(const BoardMode&, const BoardMode&) = default;
};
struct PpdevMode {
  std::optional<std::string> device;  // none: the port whose base address is the typed one
  friend bool operator==(const PpdevMode&, const PpdevMode&) = default;
};
struct IoportMode {
  friend bool operator==(const IoportMode&, const IoportMode&) = default;
};
struct GpioMode {
  std::string chip;
  std::array<unsigned, 8> lines{};  // lines[k] drives LED k
  bool active_low = false;
  friend bool operator==(const GpioMode&, const GpioMode&) = default;
};

struct SerialMode {
  std::string device;
  std::optional<boards::LedWiring> wiring;  // none: the board's own
  friend bool operator==(const SerialMode&, const SerialMode&) = default;
};

// An Arduino with StandardFirmata.
struct MicrobitMode {
  std::string device;
  bool pins = false;  // the edge pins light LEDs too
  friend bool operator==(const MicrobitMode&, const MicrobitMode&) = default;
};

struct FirmataMode {
  std::string device;
  friend bool operator==(const FirmataMode&, const FirmataMode&) = default;
};

using LedMode = std::variant<AutoMode, BoardMode, PpdevMode, IoportMode, GpioMode, SerialMode,
                             FirmataMode, MicrobitMode>;

// Throws SetupError saying what a valid value looks like.
LedMode parse_led_mode(const std::string& text);

}  // namespace pelimora::leds
