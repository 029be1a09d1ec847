#pragma once
// The serial protocol of the USB LED module's firmware (firmware/leds.c describes it in full):
// three-byte frames from the host, a hello line and one acknowledgement byte per LED write from
// the board.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelimora::leds {

inline constexpr int kSerialProtocolVersion = 1;
inline constexpr std::uint8_t kSerialAck = 0x06;

using SerialFrame = std::array<std::uint8_t, 3>;

// The frame that lights the LEDs as the bits of value.
SerialFrame led_write_frame(std::uint8_t value);
// The frame that asks the board for its hello line.
SerialFrame hello_request_frame();

// What the board's bytes say, taken apart as they come, in pieces of any size.
class SerialReplyReader {
 public:
  struct Replies {
    int acks = 0;
    // A hello line came: the firmware has just started (or was asked). Its version, or -1 when
    // the line names no version this reader understands.
    bool hello = false;
    int version = -1;
  };
  Replies feed(std::string_view bytes);

 private:
  std::string line_;
};

}  // namespace pelimora::leds
