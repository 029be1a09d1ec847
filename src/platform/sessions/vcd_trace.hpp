#pragma once
// The LED byte as a Value Change Dump (IEEE 1364) for a logic analyser's viewer: eight one-bit
// signals LED0 to LED7 and the byte as a whole, LEDS, with times in microseconds since the start
// (of the LED log's clock). LEDS is a real-valued signal rather than an 8-bit vector: libsigrok 0.5
// (PulseView and sigrok-cli on Debian 12) stops reading a dump at the first vector value of more
// than one bit, and skips a real one.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelimora::sessions {

class VcdTrace {
 public:
  // The definitions and the LEDs off at time 0.
  static std::string header(std::string_view program_version);

  // The lines of a write of the byte at the time (nothing when no LED changes).
  std::string change(std::int64_t time_us, std::uint8_t byte);
  // The time that ends the trace, so that viewers show the last state for its length.
  std::string end(std::int64_t time_us);

 private:
  std::string time_mark(std::int64_t time_us);

  std::uint8_t byte_ = 0;
  std::int64_t last_us_ = 0;
};

}  // namespace pelimora::sessions
