#pragma once
// A line of the LED log, as --led-log writes it and the web page saves it:
// "<seconds since start, 6 decimals> <byte 0 to 255>\n".

#include <array>
#include <cstdint>
#include <string_view>

namespace pelimora {

using LedLogLineBuffer = std::array<char, 40>;

// The line, newline included, written into buffer.
std::string_view format_led_log_line(std::int64_t elapsed_ns, std::uint8_t byte,
                                     LedLogLineBuffer& buffer);

}  // namespace pelimora
