// The LED module's firmware, run in simavr: its hello and blink, every LED value on the eight
// pins at once, the bytes it must ignore, and the wiring kept in its EEPROM.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/boards/led_module_protocol.hpp"
#include "simulated_board.hpp"

namespace pelimora::serial_test {
namespace {

using boards::LedModuleFrame;

constexpr std::int64_t kMs = 1'000'000;
constexpr const char* kHello = "pelimora-leds 2 firmware 2 active-high\r\n";
constexpr const char* kHelloActiveLow = "pelimora-leds 2 firmware 2 active-low\r\n";

std::string bytes_of(const boards::LedModuleFrame& frame) {
  return std::string(frame.begin(), frame.end());
}

class Firmware : public ::testing::Test {
 protected:
  // The board after its reset, once it has said hello.
  void SetUp() override { ASSERT_EQ(await_hello(), kHello); }

  std::string await_hello() {
    output_.clear();
    board_.run_until([&] { return collect().ends_with('\n'); }, 50 * kMs);
    board_.clear_samples();
    return std::exchange(output_, {});
  }

  const std::string& collect() { return output_ += board_.take_output(); }

  // Sends bytes and runs until the board has taken them all and answered what it would.
  std::string exchange(const std::string& bytes) {
    output_.clear();
    board_.send(bytes);
    // The line's time for the bytes, and the board's answers, with room to spare.
    board_.run_for(static_cast<std::int64_t>(bytes.size() + 50) * 100'000);
    return collect();
  }

  std::string light(std::uint8_t value) {
    return exchange(bytes_of(boards::led_write_frame(value)));
  }

  // Whether D13 blinks after what was done: on now, off within 150 ms.
  bool blinks() {
    if (!board_.on_board_led()) return false;
    return board_.run_until([&] { return !board_.on_board_led(); }, 150 * kMs);
  }

  SimulatedBoard board_{PELIMORA_LED_FIRMWARE_ELF};
  std::string output_;
};

TEST_F(Firmware, StartsWithItsLedsOffAHelloAndABlinkOfTheOnBoardLed) {
  EXPECT_EQ(board_.pins(), 0);
  EXPECT_TRUE(blinks());
  EXPECT_EQ(exchange(bytes_of(boards::probe_frame())), kHello) << "probed";
  EXPECT_FALSE(board_.on_board_led());
  EXPECT_EQ(board_.pins(), 0);
}

TEST_F(Firmware, EveryValueReachesTheEightPinsAtOnceAndIsAcknowledged) {
  // The cycles from each write of PORTD to the write of PORTB that follows it.
  std::vector<std::uint64_t> skews;
  std::optional<std::uint64_t> port_d_at;
  board_.on_port_write([&](std::uint16_t address, std::uint8_t) {
    if (address == 0x2B) {
      port_d_at = board_.cycles();
    } else if (port_d_at) {
      skews.push_back(board_.cycles() - *std::exchange(port_d_at, std::nullopt));
    }
  });
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    ASSERT_EQ(light(byte), "\x06") << value;
    ASSERT_EQ(board_.pins(), byte) << value;
    ASSERT_EQ(board_.samples().back(), byte) << value;
  }
  // Both ports written one cycle (62.5 ns) apart, for every value.
  EXPECT_EQ(skews, std::vector<std::uint64_t>(256, 1));
}

TEST_F(Firmware, FramesWrittenAsTheTableSaysAreObeyed) {
  // Written out by hand, apart from the host's encoder (firmware/README.md).
  EXPECT_EQ(exchange(std::string("\x10\x0F\x0F\x04", 4)), "\x06");
  EXPECT_EQ(board_.pins(), 0xFF);
  EXPECT_EQ(exchange(std::string("\x10\x0A\x05\x0B", 4)), "\x06");
  EXPECT_EQ(board_.pins(), 0xA5);
  EXPECT_EQ(exchange(std::string("\x11\x00\x00\x0F", 4)), kHello);
}

TEST_F(Firmware, FramesSentBackToBackAllArrive) {
  std::string burst;
  for (int value = 1; value <= 100; ++value)
    burst += bytes_of(boards::led_write_frame(static_cast<std::uint8_t>(value)));
  EXPECT_EQ(exchange(burst), std::string(100, '\x06'));
  EXPECT_EQ(board_.pins(), 100);
  EXPECT_EQ(board_.samples().size(), 100u);
}

TEST_F(Firmware, BytesOutsideAValidFrameAreIgnoredAndAFrameErrorBlinks) {
  const boards::LedModuleFrame five = boards::led_write_frame(5);
  boards::LedModuleFrame bad_check = five;
  bad_check[3] ^= 0x01;
  boards::LedModuleFrame bad_data = five;
  bad_data[2] ^= 0x04;
  const struct {
    const char* name;
    std::string bytes;
    bool frame_error;
  } garbage[] = {
      {"a modem manager's AT commands", "AT\r\nATE0\r\nAT+GCAP\r\nAT+CGMI\r\n", false},
      {"text", "pelimora-leds 2\r\nhello", false},
      {"a check that does not match", bytes_of(bad_check), true},
      {"a data nibble changed", bytes_of(bad_data), true},
      {"an unknown command", std::string("\x1F\x00\x00\x00", 4), true},
      {"a probe with data", std::string("\x11\x00\x01\x0C", 4), true},
      {"a frame cut short by text", std::string("\x10\x00", 2) + "AT\r\n", true},
      {"data bytes without a start", std::string("\x05\x0A\x0F\x00", 4), false},
      {"bytes from 0x20 up", "\x20\x7F\x80\xA0\xFF", false},
  };
  ASSERT_EQ(light(0x3C), "\x06");
  board_.run_for(150 * kMs);  // the start's blink is over
  for (const auto& [name, bytes, frame_error] : garbage) {
    EXPECT_EQ(exchange(bytes), "") << name;
    EXPECT_EQ(board_.pins(), 0x3C) << name;
    EXPECT_EQ(blinks(), frame_error) << name;
  }
  // A frame cut short by the start of another: the second one counts.
  EXPECT_EQ(exchange(std::string("\x10\x0F", 2) + bytes_of(five)), "\x06");
  EXPECT_EQ(board_.pins(), 5);
}

TEST_F(Firmware, AResetSwitchesTheLedsOffAndSaysHelloAgain) {
  ASSERT_EQ(light(0xFF), "\x06");
  board_.reset();
  EXPECT_EQ(await_hello(), kHello);
  EXPECT_EQ(board_.pins(), 0);
}

TEST_F(Firmware, ActiveLowWiringIsSetByTheHostAndKeptInTheEepromAcrossResets) {
  EXPECT_EQ(exchange(bytes_of(boards::wiring_frame(boards::LedWiring::ActiveLow))),
            kHelloActiveLow);
  EXPECT_EQ(board_.pins(), 0xFF) << "all LEDs off: the pins high";
  ASSERT_EQ(light(0x81), "\x06");
  EXPECT_EQ(board_.pins(), 0x7E);
  board_.reset();
  EXPECT_EQ(await_hello(), kHelloActiveLow);
  EXPECT_EQ(board_.pins(), 0xFF);
  EXPECT_EQ(exchange(bytes_of(boards::wiring_frame(boards::LedWiring::ActiveHigh))), kHello);
  EXPECT_EQ(board_.pins(), 0);
  board_.reset();
  EXPECT_EQ(await_hello(), kHello);
}

}  // namespace
}  // namespace pelimora::serial_test
