#pragma once
// The bytes of the Firmata protocol (version 2) that the LEDs need, as StandardFirmata speaks it:
// pin modes, digital port messages and the version query from the host; the version report and
// the firmware's name (REPORT_FIRMWARE, sent at its start) from the board. LED k is on pin
// D(2+k): D2 to D7 are on port 0, D8 and D9 on port 1.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pelimora::boards {

inline constexpr std::uint32_t kFirmataBaud = 57'600;
inline constexpr int kFirmataProtocolMajor = 2;
inline constexpr int kFirmataFirstLedPin = 2;
inline constexpr int kFirmataLedPorts = 2;

using FirmataBytes = std::vector<std::uint8_t>;

// REPORT_VERSION: asks for the protocol version.
FirmataBytes firmata_version_query();
// SET_PIN_MODE for the eight LED pins: outputs, or back to inputs.
FirmataBytes firmata_led_pin_modes(bool outputs);
// DIGITAL_MESSAGE for `port` (0 or 1) with the LEDs as the bits of value. Port 0's message also
// sets the bit of D0 (the serial line's receive pin, which Firmata never writes), so that its
// data byte is odd and never one of the boot loaders' page write (0x64), sync (0x30) or end of
// command (0x20): no data byte that the host ever sends is one of these.
FirmataBytes firmata_led_port(int port, std::uint8_t value);
// Whether the two values light port's LEDs alike.
bool firmata_port_differs(int port, std::uint8_t a, std::uint8_t b);

// What the board's bytes say, taken apart as they come, in pieces of any size.
class FirmataReplyReader {
 public:
  struct Version {
    int major = 0;
    int minor = 0;
    friend bool operator==(const Version&, const Version&) = default;
  };
  struct Name {
    Version version;
    std::string name;  // as sent ("StandardFirmata.ino"), bytes above 0x7E shown as '?'
    friend bool operator==(const Name&, const Name&) = default;
  };
  using Message = std::variant<Version, Name>;
  struct Replies {
    std::vector<Message> messages;  // in the order they came
    // Bytes that are no Firmata message (another firmware, or another line speed).
    int stray_bytes = 0;
  };
  Replies feed(std::span<const std::uint8_t> bytes);

 private:
  void end_sysex(Replies& replies);

  std::vector<std::uint8_t> message_;  // the message being read; empty between messages
  bool in_sysex_ = false;
};

}  // namespace pelimora::boards
