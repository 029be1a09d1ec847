#pragma once
// The host's side of a board that shows the LEDs, whatever firmware it runs (our LED module's,
// StandardFirmata, a micro:bit's MicroPython), as a machine of bytes and time (see byte_link.hpp):
// the Linux serial output and the page drive every kind through this, and only the machine knows
// its protocol.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/boards/byte_link.hpp"

namespace pelimora::boards {

class LedBoardLink : public LinkProtocol {
 public:
  enum class State {
    AwaitingHello,  // the firmware has not announced itself yet
    Ready,          // LED writes go
    Silent,         // the board stopped answering: asked again once a second where allowed
    Refused,        // the firmware speaks another version: nothing is ever sent again
  };

  // The LEDs wanted now; sent as soon as the line allows.
  virtual void show(std::uint8_t value, std::int64_t now_ns) = 0;
  virtual State state() const = 0;
  // The board has been sent the LEDs wanted (and acknowledged them, where it acknowledges).
  virtual bool settled() const = 0;
  // A change of the LEDs wanted would go out at once (the board is ready, the line has room).
  virtual bool takes_a_frame() const = 0;
  // The firmware, for notices ("StandardFirmata 2.4"); empty before it announced itself.
  virtual std::string firmware() const = 0;
  // Why the firmware is refused, once state() is Refused; `device` is where it is.
  virtual std::string refusal(const std::string& device) const = 0;
  // The line's speed that the firmware talks at, which may change while it is being recognised.
  virtual std::uint32_t baud() const = 0;
  // How many times the firmware started again while it was in use.
  virtual int restarts() const { return 0; }
  // Leaving: the board is put back as it was found, where its firmware lets the host (pins back
  // to inputs). True when that sends something, which settled() then says has been sent; false
  // where the LEDs keep the last value shown.
  virtual bool leave(std::int64_t /*now_ns*/) { return false; }
  // How long leaving may take at most (the last frame's way, or the exchanges that leaving needs).
  virtual std::int64_t leave_wait_ns() const { return 250'000'000; }
  // What the notice says of a board that does not answer where the generic words fall short (a
  // micro:bit without MicroPython: how to put it there); empty: the generic words.
  virtual std::string silence(const std::string& /*device*/) const { return {}; }
};

}  // namespace pelimora::boards
