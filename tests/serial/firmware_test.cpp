// The LED module's firmware, run in simavr: its hello, every LED value on the eight pins, and
// the bytes it must ignore.

#include <gtest/gtest.h>

#include <string>

#include "platform/leds/serial_protocol.hpp"
#include "simulated_board.hpp"

namespace pelimora::serial_test {
namespace {

using leds::SerialFrame;

constexpr std::int64_t kMs = 1'000'000;
constexpr const char* kHello = "pelimora-leds 1\r\n";

std::string bytes_of(const SerialFrame& frame) {
  return std::string(frame.begin(), frame.end());
}

class Firmware : public ::testing::Test {
 protected:
  // The board after its reset, once it has said hello.
  void SetUp() override {
    ASSERT_TRUE(board_.run_until([&] { return collect().ends_with('\n'); }, 50 * kMs));
    ASSERT_EQ(output_, kHello);
    output_.clear();
    board_.clear_samples();
  }

  const std::string& collect() { return output_ += board_.take_output(); }

  // Sends bytes and runs until the board has taken them all and answered what it would.
  std::string exchange(const std::string& bytes) {
    output_.clear();
    board_.send(bytes);
    // The line's time for the bytes, and the board's answers, with room to spare.
    board_.run_for(static_cast<std::int64_t>(bytes.size() + 20) * 100'000);
    return collect();
  }

  std::string light(std::uint8_t value) { return exchange(bytes_of(leds::led_write_frame(value))); }

  SimulatedBoard board_{PELIMORA_LED_FIRMWARE_ELF};
  std::string output_;
};

TEST_F(Firmware, StartsWithItsLedsOffAndAHello) {
  EXPECT_EQ(board_.pins(), 0);
  EXPECT_EQ(exchange(bytes_of(leds::hello_request_frame())), kHello) << "asked again";
  EXPECT_EQ(board_.pins(), 0);
}

TEST_F(Firmware, EveryValueReachesThePinsAndIsAcknowledged) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    ASSERT_EQ(light(byte), "\x06") << value;
    ASSERT_EQ(board_.pins(), byte) << value;
    // Both registers are written by the time PORTB is: the sample is the whole value.
    ASSERT_EQ(board_.samples().back(), byte) << value;
  }
}

TEST_F(Firmware, FramesWrittenAsTheFormatSaysAreObeyed) {
  // Written out by hand, apart from the host's encoder: 0xA0 | bit 7, the low 7 bits, and
  // ~(byte 0 ^ byte 1) & 0x7F.
  EXPECT_EQ(exchange("\xA1\x7F\x21"), "\x06");
  EXPECT_EQ(board_.pins(), 255);
  EXPECT_EQ(exchange(std::string("\xA0\x05\x5A", 3)), "\x06");
  EXPECT_EQ(board_.pins(), 5);
}

TEST_F(Firmware, FramesSentBackToBackAllArrive) {
  std::string burst;
  for (int value = 1; value <= 100; ++value)
    burst += bytes_of(leds::led_write_frame(static_cast<std::uint8_t>(value)));
  EXPECT_EQ(exchange(burst), std::string(100, '\x06'));
  EXPECT_EQ(board_.pins(), 100);
  EXPECT_EQ(board_.samples().size(), 100u);
}

TEST_F(Firmware, BytesOutsideAValidFrameAreIgnored) {
  const SerialFrame five = leds::led_write_frame(5);
  SerialFrame bad_check = five;
  bad_check[2] ^= 0x01;
  SerialFrame wrong_bit7 = five;
  wrong_bit7[0] |= 0x01;
  const struct {
    const char* name;
    std::string bytes;
  } garbage[] = {
      {"a modem manager's AT commands", "AT\r\nATE0\r\nAT+GCAP\r\nAT+CGMI\r\n"},
      {"text", "pelimora-leds 1\r\nhello"},
      {"a check that does not match", bytes_of(bad_check)},
      {"bit 7 flipped in the command byte", bytes_of(wrong_bit7)},
      {"an unknown command", std::string("\xB0\x05\x4A", 3)},
      {"a frame cut short", std::string("\xA0\x05", 2)},
      {"data bytes without a command", std::string("\x05\x5A\x7F\x00", 4)},
      {"a hello request with data", std::string("\xA2\x01\x5C", 3)},
      {"command bytes alone", "\xA0\xA1\xA2\xFF\x80"},
  };
  ASSERT_EQ(light(0x3C), "\x06");
  for (const auto& [name, bytes] : garbage) {
    EXPECT_EQ(exchange(bytes), "") << name;
    EXPECT_EQ(board_.pins(), 0x3C) << name;
  }
  // A frame cut short by the start of another: the second one counts.
  EXPECT_EQ(exchange(std::string("\xA1\x7F", 2) + bytes_of(five)), "\x06");
  EXPECT_EQ(board_.pins(), 5);
}

TEST_F(Firmware, AResetSwitchesTheLedsOffAndSaysHelloAgain) {
  ASSERT_EQ(light(0xFF), "\x06");
  board_.reset();
  output_.clear();
  ASSERT_TRUE(board_.run_until([&] { return collect().ends_with('\n'); }, 50 * kMs));
  EXPECT_EQ(output_, kHello);
  EXPECT_EQ(board_.pins(), 0);
}

}  // namespace
}  // namespace pelimora::serial_test
