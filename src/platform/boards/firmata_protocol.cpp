/*
 * Builds the host's Firmata messages and takes the board's byte stream apart into version and name
 * messages. The builders keep no state. The reader keeps an unfinished message in message_ and
 * in_sysex_ between calls of feed, so a message may be split anywhere; end_sysex turns a finished
 * sysex into a name.
 */
#include "platform/boards/firmata_protocol.hpp"

namespace pelimora::boards {
namespace {

constexpr std::uint8_t kDigitalMessage = 0x90, kAnalogMessage = 0xE0, kReportAnalog = 0xC0,
                       kReportDigital = 0xD0, kSetPinMode = 0xF4, kReportVersion = 0xF9,
                       kStartSysex = 0xF0, kEndSysex = 0xF7, kReportFirmware = 0x79;
constexpr std::uint8_t kInput = 0, kOutput = 1;
constexpr std::uint8_t kReceivePinBit = 0x01;  // D0's bit in port 0
// Longer sysex messages are none that this reader wants (a name is a few dozen bytes).
constexpr std::size_t kLongestSysex = 160;

// The bits of port's pins that light LEDs.
std::uint8_t port_bits(int port, std::uint8_t value) {
  // The cast drops the LEDs that do not fit port 0: 0xC1 gives 0x04 (D2) there and 0x03 (D8 and
  // D9) on port 1.
  return port == 0 ? static_cast<std::uint8_t>(value << kFirmataFirstLedPin)
                   : static_cast<std::uint8_t>(value >> (8 - kFirmataFirstLedPin));
}

// How many bytes a message from the board takes, its command byte included; 0: unknown.
std::size_t message_size(std::uint8_t command) {
  // The low four bits of these commands hold a port or pin, so they are masked off; commands from
  // 0xF0 up are compared whole.
  switch (command & 0xF0) {
    case kDigitalMessage:
    case kAnalogMessage:
      return 3;
    case kReportAnalog:
    case kReportDigital:
      return 2;
    default:
      return command == kReportVersion || command == kSetPinMode ? 3 : 0;
  }
}

}  // namespace

FirmataBytes firmata_version_query() {
  return {kReportVersion};
}

FirmataBytes firmata_led_pin_modes(bool outputs) {
  FirmataBytes bytes;
  for (int led = 0; led < 8; ++led) {
    bytes.insert(bytes.end(), {kSetPinMode, static_cast<std::uint8_t>(kFirmataFirstLedPin + led),
                               outputs ? kOutput : kInput});
  }
  return bytes;
}

FirmataBytes firmata_led_port(int port, std::uint8_t value) {
  std::uint8_t bits = port_bits(port, value);
  if (port == 0) bits |= kReceivePinBit;
  // Data bytes must stay below 0x80, so bit 7 travels in the third byte: LED 5 alone gives 0x81 on
  // port 0, sent as 0x90 0x01 0x01.
  return {static_cast<std::uint8_t>(kDigitalMessage | port), static_cast<std::uint8_t>(bits & 0x7F),
          static_cast<std::uint8_t>(bits >> 7)};
}

bool firmata_port_differs(int port, std::uint8_t a, std::uint8_t b) {
  return port_bits(port, a) != port_bits(port, b);
}

FirmataReplyReader::Replies FirmataReplyReader::feed(std::span<const std::uint8_t> bytes) {
  Replies replies;
  for (const std::uint8_t byte : bytes) {
    if (in_sysex_) {
      if (byte == kEndSysex) {
        end_sysex(replies);
        continue;
      }
      if (byte < 0x80) {
        // Bytes past the limit are dropped while the sysex is still read to its end, so a long
        // name is cut to 78 characters.
        if (message_.size() < kLongestSysex) message_.push_back(byte);
        continue;
      }
      // A command inside a sysex: the sysex was cut off, the command starts anew.
      in_sysex_ = false;
    }
    if (byte >= 0x80) {
      // A command cuts off whatever was unfinished: 0xF9 0x02 followed by another 0xF9 counts two
      // stray bytes and starts a new report.
      replies.stray_bytes += static_cast<int>(message_.size());
      message_.clear();
      if (byte == kStartSysex) {
        in_sysex_ = true;
      } else if (message_size(byte) == 0) {
        ++replies.stray_bytes;
      } else {
        message_.push_back(byte);
      }
      continue;
    }
    if (message_.empty()) {
      ++replies.stray_bytes;
      continue;
    }
    message_.push_back(byte);
    // Only commands that message_size knows are stored first, so the size here is 2 or 3, never 0.
    if (message_.size() < message_size(message_[0])) continue;
    if (message_[0] == kReportVersion)
      replies.messages.emplace_back(Version{message_[1], message_[2]});
    message_.clear();
  }
  return replies;
}

void FirmataReplyReader::end_sysex(Replies& replies) {
  in_sysex_ = false;
  if (message_.size() >= 3 && message_[0] == kReportFirmware) {
    Name name{.version = {message_[1], message_[2]}, .name = {}};
    for (std::size_t i = 3; i + 1 < message_.size(); i += 2) {
      // Each character comes as two 7-bit halves, the low one first: 0x69 0x01 is 0xE9, shown as
      // '?'. An odd last byte is left out.
      const int code = message_[i] | message_[i + 1] << 7;
      name.name += code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '?';
    }
    replies.messages.emplace_back(std::move(name));
  }
  message_.clear();
}

}  // namespace pelimora::boards
