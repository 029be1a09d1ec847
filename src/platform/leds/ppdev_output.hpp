#pragma once
// LED bytes through Linux's parallel-port devices: either one named device for every write, or
// the device at the port address each write names.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/leds/led_output.hpp"
#include "platform/leds/ppdev_port.hpp"

namespace pelimora::leds {

class PpdevOutput final : public LedOutput {
 public:
  // Every write goes to this device, whatever its port; claims it at once (SetupError).
  explicit PpdevOutput(PpdevPort device);
  // Each write goes to the device at its port address, claimed at its first write. `unusable`
  // holds, per address, why it has no device; `automatic` says that auto chose this.
  PpdevOutput(std::map<std::uint16_t, PpdevPort> by_address,
              std::map<std::uint16_t, std::string> unusable, bool automatic);

  void write(std::uint16_t port, std::uint8_t value) override;
  std::string description() const override;

 private:
  PpdevPort& device_for(std::uint16_t port);

  std::optional<PpdevPort> fixed_;
  std::map<std::uint16_t, PpdevPort> by_address_;
  std::map<std::uint16_t, std::string> unusable_;
  bool automatic_ = false;
};

}  // namespace pelimora::leds
