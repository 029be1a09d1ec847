#pragma once
// Where LED bytes go besides the on-screen board: a parallel port, direct port I/O, GPIO lines or
// a USB LED module on a serial port.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace pelimora::leds {

// A set-up failure, reported before the program's screen takes over.
struct SetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A device that failed during the run; the program goes on with the board alone.
struct DeviceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Auto mode writing to an address where it found no usable port: the board was its choice
// there, so this is no failure of a device.
struct NoDeviceAtPort : DeviceError {
  using DeviceError::DeviceError;
};

class LedOutput {
 public:
  virtual ~LedOutput() = default;
  // Writes one byte to the given port number; throws DeviceError when the device fails.
  virtual void write(std::uint16_t port, std::uint8_t value) = 0;
  // What is in use, for the notice beside the board ("ppdev /dev/parport0", say).
  virtual std::string description() const = 0;
  // The new description once a write has changed what is in use (auto choosing at its first
  // write), else nothing.
  virtual std::optional<std::string> take_new_description() { return std::nullopt; }
  // An output whose description changes on its own, between writes (a USB module unplugged,
  // then back), calls `changed` from its own thread at each change, so that a program waiting
  // for a key takes the new description at once. Called once, before the first write.
  virtual void on_description_changed(std::function<void()> /*changed*/) {}
};

// Opens the output that a --leds value names ("auto", "board", "ppdev[:DEVICE]", "ioport",
// "gpio:CHIP:L0,...,L7[:active-low]", "serial:DEVICE"). Returns nullptr for "board". "auto"
// always gives an output, whose description says what it found; without a usable port at the
// address written to it takes a USB LED module that said hello, and without one either its
// write throws NoDeviceAtPort saying why, and the program goes on with the board.
// Throws SetupError.
std::unique_ptr<LedOutput> open_led_output(const std::string& mode);

}  // namespace pelimora::leds
