// The firmware as a real board has it: behind the boot loader that the board came with, which
// each reset starts and which hands over to the firmware.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/boards/led_module_protocol.hpp"
#include "simulated_board.hpp"

namespace pelimora::serial_test {
namespace {

constexpr std::int64_t kMs = 1'000'000;

struct BootLoader {
  const char* name;
  const char* hex;
  std::uint32_t baud;
  std::uint32_t address;
  std::int64_t listening_after_ms;  // after a reset: its blinks of D13 are over
};

const BootLoader kBootLoaders[] = {
    {"optiboot", PELIMORA_BOOT_LOADERS "/optiboot/optiboot_atmega328.hex", 115'200, 0x7E00, 400},
    {"ATmegaBOOT", PELIMORA_BOOT_LOADERS "/atmega/ATmegaBOOT_168_atmega328.hex", 57'600, 0x7800,
     200},
};

// Each reset costs a boot loader's wait (optiboot blinks for 375 ms first): the suite tries 100
// points; PELIMORA_RESETS=1000 tries more.
int reset_count() {
  const char* count = std::getenv("PELIMORA_RESETS");
  return count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : 100;
}

class BehindBootLoader : public ::testing::TestWithParam<BootLoader> {
 protected:
  void SetUp() override {
    if (!std::ifstream(GetParam().hex)) GTEST_SKIP() << GetParam().hex << " (arduino-core-avr)";
  }
  BoardFlash flash() const { return {GetParam().hex, PELIMORA_LED_FIRMWARE_HEX, GetParam().baud}; }
};

TEST_P(BehindBootLoader, EachResetStartsTheBootLoaderWhichHandsOverToTheFirmware) {
  SimulatedBoard board(flash());
  EXPECT_EQ(board.reset_address(), GetParam().address);
  EXPECT_EQ(board.pc(), GetParam().address);
  const std::vector<std::uint8_t> flashed = board.flash();
  ASSERT_EQ(flashed.size(), 32768u);
  EXPECT_NE(flashed[0], 0xFF) << "the firmware's vectors at 0";
  EXPECT_NE(flashed[GetParam().address], 0xFF) << "the boot loader";

  std::string output;
  const auto hello = [&] { return (output += board.take_output()).ends_with('\n'); };
  // Power-on: the boot loaders hand over at once, or after their wait.
  ASSERT_TRUE(board.run_until(hello, 3000 * kMs)) << output;
  EXPECT_TRUE(output.starts_with("pelimora-leds ")) << output;
  for (int round = 0; round < 2; ++round) {
    output.clear();
    board.reset();
    EXPECT_EQ(board.pc(), GetParam().address);
    ASSERT_TRUE(board.run_until(hello, 3000 * kMs)) << output;
    EXPECT_TRUE(output.starts_with("pelimora-leds ")) << output;
  }
  EXPECT_EQ(board.flash(), flashed);
}

TEST_P(BehindBootLoader, TheBootLoaderAnswersTheProgrammersSyncAfterAReset) {
  SimulatedBoard board(flash());
  board.reset();
  // Once it has blinked D13, as a programmer's retries find it.
  board.run_for(GetParam().listening_after_ms * kMs);
  board.send("0 ");  // STK_GET_SYNC, CRC_EOP
  std::string output;
  board.run_until([&] { return (output += board.take_output()).size() >= 2; }, 10 * kMs);
  EXPECT_EQ(output, "\x14\x10");  // STK_INSYNC, STK_OK
}

// A host streaming random LED values without a pause, and the board reset at random instants of
// the stream (in a frame, between bytes, while the boot loader listens): the boot loader takes
// none of the bytes for a command, the flash stays as it was, and the firmware says hello and
// shows the next value.
TEST_P(BehindBootLoader, ResetsAtRandomPointsOfAStreamNeverChangeTheFlash) {
  SimulatedBoard board(flash());
  const std::vector<std::uint8_t> flashed = board.flash();
  std::mt19937 random(20260101);
  std::string output;
  const auto collect = [&] { return output += board.take_output(); };
  const auto frame_of = [](std::uint8_t value) {
    const boards::LedModuleFrame frame = boards::led_write_frame(value);
    return std::string(frame.begin(), frame.end());
  };
  // Keeps a few frames queued, as a host writing as fast as the line goes.
  const auto stream = [&](std::int64_t ns) {
    const std::int64_t end = board.now_ns() + ns;
    while (board.now_ns() < end) {
      if (board.queued() < 8) board.send(frame_of(static_cast<std::uint8_t>(random())));
      board.step();
    }
  };
  ASSERT_TRUE(board.run_until([&] { return collect().ends_with('\n'); }, 3000 * kMs));
  for (int reset = 0, resets = reset_count(); reset < resets; ++reset) {
    stream(std::uniform_int_distribution<std::int64_t>(0, 3 * kMs)(random));
    board.reset();
    output.clear();
    // The stream goes on until the firmware's hello: the boot loader gets it all.
    const std::int64_t give_up = board.now_ns() + 3000 * kMs;
    while (collect().find('\n') == std::string::npos && board.now_ns() < give_up) stream(kMs);
    ASSERT_NE(output.find("pelimora-leds 2 "), std::string::npos)
        << "reset " << reset << ": " << ::testing::PrintToString(output);
    // What the firmware had taken before the line went quiet is obeyed first.
    board.clear_line();
    board.run_for(10 * kMs);
    const auto next = static_cast<std::uint8_t>(random());
    board.take_output();
    output.clear();
    board.send(frame_of(next));
    ASSERT_TRUE(board.run_until([&] { return collect().ends_with('\x06'); }, 10 * kMs))
        << "reset " << reset << ": " << ::testing::PrintToString(output) << " pc " << board.pc();
    ASSERT_EQ(board.pins(), next) << "reset " << reset;
    ASSERT_TRUE(board.flash() == flashed) << "reset " << reset << " changed the flash";
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, BehindBootLoader, ::testing::ValuesIn(kBootLoaders),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pelimora::serial_test
