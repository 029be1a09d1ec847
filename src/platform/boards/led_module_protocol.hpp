#pragma once
// The bytes of the USB LED module's serial protocol, version 2 (firmware/README.md has the table):
// four-byte frames from the host, every byte below 0x20 so that no boot loader takes one for a
// command; a hello line and one acknowledgement per LED write from the board.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelimora::boards {

inline constexpr int kLedModuleProtocol = 2;
inline constexpr std::uint8_t kLedModuleAck = 0x06;

enum class LedWiring { ActiveHigh, ActiveLow };

using LedModuleFrame = std::array<std::uint8_t, 4>;

// The frame that lights the LEDs as the bits of value.
LedModuleFrame led_write_frame(std::uint8_t value);
// The frame that asks the board for its hello line.
LedModuleFrame probe_frame();
// The frame that sets the board's wiring (kept in its EEPROM); the board answers with its hello.
LedModuleFrame wiring_frame(LedWiring wiring);

// A hello line of the module's firmware.
struct LedModuleHello {
  int protocol = -1;     // -1: a version that this program cannot read
  std::string firmware;  // the firmware's version, for protocol 2
  LedWiring wiring = LedWiring::ActiveHigh;
  friend bool operator==(const LedModuleHello&, const LedModuleHello&) = default;
};

// What the board's bytes say, taken apart as they come, in pieces of any size.
class LedModuleReplyReader {
 public:
  struct Replies {
    int acks = 0;
    // The last hello line among the bytes: the firmware has just started, or was probed.
    std::optional<LedModuleHello> hello;
  };
  Replies feed(std::span<const std::uint8_t> bytes);

 private:
  std::string line_;
};

}  // namespace pelimora::boards
