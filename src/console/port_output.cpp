#include "console/console.hpp"

namespace pelimora {

void Console::write_leds(float value, float port_address, std::source_location where) {
  // The value is converted before the port, so an overflow in either writes nothing.
  const std::int16_t leds = to_int16(value, where);
  const std::uint16_t port = to_port_number(port_address, where);
  platform_.write_port(port, static_cast<std::uint8_t>(static_cast<std::uint16_t>(leds) & 0xFFu));
}

}  // namespace pelimora
