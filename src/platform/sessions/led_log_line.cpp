/*
 * Writes one log line into the caller's buffer and returns a view of it, valid until the buffer
 * changes or goes. 1234567890 ns and byte 7 give "1.234567 7" and a newline.
 */
#include "platform/sessions/led_log_line.hpp"

#include <charconv>

namespace pelimora {
namespace {

// Writes digits of value, zero-padded to width, at out; returns the end.
char* put_padded(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

std::string_view format_led_log_line(std::int64_t elapsed_ns, std::uint8_t byte,
                                     LedLogLineBuffer& buffer) {
  const std::int64_t micros = elapsed_ns / 1000;
  // The largest elapsed time has 10 digits of seconds, so a line takes at most 22 of the 40
  // characters.
  char* end = std::to_chars(buffer.data(), buffer.data() + 24, micros / 1000000).ptr;
  *end++ = '.';
  end = put_padded(end, micros % 1000000, 6);
  *end++ = ' ';
  end = std::to_chars(end, buffer.data() + buffer.size() - 1, byte).ptr;
  *end++ = '\n';
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

}  // namespace pelimora
