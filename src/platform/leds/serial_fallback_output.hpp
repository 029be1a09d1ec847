#pragma once
// Auto mode with USB serial devices about: the parallel port at the address written to if it is
// usable, else the USB LED module that the search found meanwhile, else the board alone. The
// choice is made at the first write, which waits for the search if it is still running.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/leds/led_output.hpp"
#include "platform/leds/serial_discovery.hpp"
#include "platform/leds/serial_output.hpp"

namespace pelimora::leds {

class SerialFallbackOutput final : public LedOutput {
 public:
  // `parallel` is auto's parallel-port output, which throws NoDeviceAtPort where it has no port.
  // `replug` says where to look for the board chosen once it is unplugged.
  SerialFallbackOutput(std::unique_ptr<LedOutput> parallel, std::vector<SerialCandidate> devices,
                       SerialReplug replug, const SerialTimings& timings);

  void write(std::uint16_t port, std::uint8_t value) override;
  std::string description() const override;
  std::optional<std::string> take_new_description() override;
  // Passed on to the board, once chosen.
  void on_description_changed(std::function<void()> changed) override;

 private:
  std::unique_ptr<LedOutput> parallel_;
  SerialReplug replug_;
  SerialTimings timings_;
  std::optional<SerialDiscovery> discovery_;  // until the choice is made
  std::unique_ptr<SerialOutput> serial_;
  bool chosen_ = false;
  bool description_changed_ = false;
  std::function<void()> description_listener_;
};

}  // namespace pelimora::leds
