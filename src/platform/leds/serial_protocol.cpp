/*
 * Builds the three-byte frames for the board and picks acknowledgements and hello lines out of its
 * replies. The reader keeps an unfinished line between calls, so a hello may arrive split.
 */
#include "platform/leds/serial_protocol.hpp"

#include <charconv>

namespace pelimora::leds {
namespace {

constexpr std::uint8_t kLedWriteCommand = 0xA0;
constexpr std::uint8_t kHelloCommand = 0xA2;
constexpr std::string_view kHelloStart = "pelimora-leds ";
// The reader keeps the end of a line, where a hello follows what a boot loader sent before.
constexpr std::size_t kLongestLine = 64;

SerialFrame frame(std::uint8_t command, std::uint8_t data) {
  return {command, data, static_cast<std::uint8_t>(~(command ^ data) & 0x7F)};
}

}  // namespace

SerialFrame led_write_frame(std::uint8_t value) {
  // The data byte carries seven bits, so the value's top bit travels in the command: 0x81 gives
  // 0xA1, 0x01 and the check byte 0x5F.
  return frame(static_cast<std::uint8_t>(kLedWriteCommand | (value >> 7)),
               static_cast<std::uint8_t>(value & 0x7F));
}

SerialFrame hello_request_frame() {
  return frame(kHelloCommand, 0);
}

SerialReplyReader::Replies SerialReplyReader::feed(std::string_view bytes) {
  Replies replies;
  for (const char c : bytes) {
    if (static_cast<std::uint8_t>(c) == kSerialAck) {
      ++replies.acks;
    } else if (c == '\n') {
      if (line_.ends_with('\r')) line_.pop_back();
      const auto start = line_.rfind(kHelloStart);
      if (start != std::string::npos) {
        replies.hello = true;
        const std::string_view number = std::string_view(line_).substr(start + kHelloStart.size());
        int version = -1;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), version);
        // The whole rest of the line must be a number: "1" gives 1, while "1x" or nothing gives
        // -1.
        replies.version =
            error == std::errc{} && end == number.data() + number.size() ? version : -1;
      }
      line_.clear();
    } else {
      line_ += c;
      // Drops the oldest byte, so the line stays bounded when no newline comes.
      if (line_.size() > kLongestLine) line_.erase(0, 1);
    }
  }
  return replies;
}

}  // namespace pelimora::leds
