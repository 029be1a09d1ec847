#pragma once
// LED bytes on eight GPIO lines through libgpiod: line k carries bit k, all eight set at once.

#include <memory>
#include <string>

#include "platform/leds/led_mode.hpp"
#include "platform/leds/led_output.hpp"

namespace pelimora::leds {

inline constexpr const char* kGpioConsumer = "pelimora";

class GpioOutput final : public LedOutput {
 public:
  // Requests the lines as outputs, all LEDs off; throws SetupError for a missing chip, a missing
  // or busy line, or a chip that cannot be opened.
  explicit GpioOutput(const GpioMode& mode);
  // Releases the lines; what they do then is up to the driver.
  ~GpioOutput() override;
  GpioOutput(const GpioOutput&) = delete;
  GpioOutput& operator=(const GpioOutput&) = delete;

  // The port does not matter: the lines are the LEDs.
  void write(std::uint16_t port, std::uint8_t value) override;
  std::string description() const override { return description_; }

 private:
  struct Request;  // the open chip and the lines requested from it
  std::unique_ptr<Request> request_;
  std::string description_;
};

}  // namespace pelimora::leds
