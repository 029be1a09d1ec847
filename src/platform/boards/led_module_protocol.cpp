#include "platform/boards/led_module_protocol.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace pelimora::boards {
namespace {

constexpr std::uint8_t kFrameStart = 0x10;
constexpr std::uint8_t kLedWrite = 0x0, kProbe = 0x1, kActiveHigh = 0x2, kActiveLow = 0x3;
constexpr std::string_view kHelloStart = "pelimora-leds ";
// The reader keeps the end of a line, where a hello follows what a boot loader sent before.
constexpr std::size_t kLongestLine = 80;

// CRC-4 (x^4 + x + 1, initial value 0) of the three nibbles before the check, high bit first.
std::uint8_t check_of(std::uint8_t command, std::uint8_t high, std::uint8_t low) {
  std::uint8_t crc = 0;
  for (const std::uint8_t nibble : {command, high, low}) {
    crc ^= nibble;
    for (int bit = 0; bit < 4; ++bit)
      crc = static_cast<std::uint8_t>(((crc & 0x08) != 0 ? (crc << 1) ^ 0x03 : crc << 1) & 0x0F);
  }
  return crc;
}

LedModuleFrame frame(std::uint8_t command, std::uint8_t data) {
  const auto high = static_cast<std::uint8_t>(data >> 4);
  const auto low = static_cast<std::uint8_t>(data & 0x0F);
  return {static_cast<std::uint8_t>(kFrameStart | command), high, low,
          check_of(command, high, low)};
}

int number(std::string_view text) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() ? value : -1;
}

// The words of a line, split at spaces (no string stream: the web page's serial module would
// carry the whole of iostream's locales for it, three times its own size).
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// "pelimora-leds 2 firmware N active-high|active-low"; of another protocol, its number alone
// counts.
LedModuleHello parse_hello(std::string_view line) {
  const std::vector<std::string_view> words = words_of(line);
  LedModuleHello hello;
  hello.protocol = words.empty() ? -1 : number(words[0]);
  if (hello.protocol != kLedModuleProtocol) return hello;
  const bool well_formed = words.size() == 4 && words[1] == "firmware" && number(words[2]) >= 0 &&
                           (words[3] == "active-high" || words[3] == "active-low");
  if (!well_formed) {
    hello.protocol = -1;
    return hello;
  }
  hello.firmware = std::string(words[2]);
  hello.wiring = words[3] == "active-low" ? LedWiring::ActiveLow : LedWiring::ActiveHigh;
  return hello;
}

}  // namespace

LedModuleFrame led_write_frame(std::uint8_t value) {
  return frame(kLedWrite, value);
}

LedModuleFrame probe_frame() {
  return frame(kProbe, 0);
}

LedModuleFrame wiring_frame(LedWiring wiring) {
  return frame(wiring == LedWiring::ActiveLow ? kActiveLow : kActiveHigh, 0);
}

LedModuleReplyReader::Replies LedModuleReplyReader::feed(std::span<const std::uint8_t> bytes) {
  Replies replies;
  for (const std::uint8_t byte : bytes) {
    if (byte == kLedModuleAck) {
      ++replies.acks;
    } else if (byte == '\n') {
      if (line_.ends_with('\r')) line_.pop_back();
      const auto start = line_.rfind(kHelloStart);
      if (start != std::string::npos)
        replies.hello = parse_hello(std::string_view(line_).substr(start + kHelloStart.size()));
      line_.clear();
    } else {
      line_ += static_cast<char>(byte);
      if (line_.size() > kLongestLine) line_.erase(0, 1);
    }
  }
  return replies;
}

}  // namespace pelimora::boards
