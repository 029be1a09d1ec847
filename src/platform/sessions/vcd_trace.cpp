#include "platform/sessions/vcd_trace.hpp"

#include <algorithm>

namespace pelimora::sessions {
namespace {

constexpr int kLeds = 8;

// The identifiers of LED0..LED7, then of the bus.
char led_id(int led) {
  return static_cast<char>('!' + led);
}
constexpr char kBusId = '!' + kLeds;

// Values are appended in place: g++ 12 at -O3 takes "literal" + std::to_string(...) for
// overlapping copies.
std::string bus_value(std::uint8_t byte) {
  std::string text = "r";
  text += std::to_string(byte);
  text += ' ';
  text += kBusId;
  text += '\n';
  return text;
}

}  // namespace

std::string VcdTrace::header(std::string_view program_version) {
  std::string text = "$version pelimora " + std::string(program_version) +
                     " $end\n$timescale 1us $end\n$scope module leds $end\n";
  for (int led = 0; led < kLeds; ++led) {
    text += "$var wire 1 " + std::string(1, led_id(led)) + " LED" + std::to_string(led) + " $end\n";
  }
  text += std::string("$var real 64 ") + kBusId + " LEDS $end\n";
  text += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (int led = 0; led < kLeds; ++led) text += std::string("0") + led_id(led) + "\n";
  return text + bus_value(0) + "$end\n";
}

std::string VcdTrace::time_mark(std::int64_t time_us) {
  // Times only grow in a dump; two writes in one microsecond share its mark.
  if (time_us <= last_us_) return {};
  last_us_ = time_us;
  std::string text = "#";
  text += std::to_string(time_us);
  text += '\n';
  return text;
}

std::string VcdTrace::change(std::int64_t time_us, std::uint8_t byte) {
  if (byte == byte_) return {};
  std::string text = time_mark(time_us);
  for (int led = 0; led < kLeds; ++led) {
    const int bit = byte >> led & 1;
    if (bit != (byte_ >> led & 1)) text += std::string(bit ? "1" : "0") + led_id(led) + "\n";
  }
  byte_ = byte;
  return text + bus_value(byte);
}

std::string VcdTrace::end(std::int64_t time_us) {
  return time_mark(std::max(time_us, last_us_ + 1));
}

}  // namespace pelimora::sessions
